/*
 * Checks what DisplayProblem says about displays that are absent, unreachable, refusing or usable,
 * where an empty string means no problem. The fixture clears the variables that choose a display,
 * then each test sets its own and, where needed, plays the server with a local socket. The
 * refusing X server answers on a thread of its own, which shares a stop flag and a counter with
 * the test and must end before its socket is closed.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <fcntl.h>
#include <poll.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/window/display_check.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temporary_directory.h"

namespace {

// A stream socket bound to path, not yet listening; -1 when it cannot be made.
int BoundSocket(const std::filesystem::path& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies one byte less than the field holds, so the zeroed address keeps its terminator; a
    // longer path would be cut.
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    if (fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    // The caller owns the descriptor. A failed socket call also arrives here, as -1.
    return fd;
}

class DisplayCheck : public ::testing::Test {
  protected:
    // Without this the session in which the tests run would decide their outcome.
    void SetUp() override {
        environment.Set("QT_QPA_PLATFORM", std::nullopt);
        environment.Set("WAYLAND_DISPLAY", std::nullopt);
        environment.Set("DISPLAY", std::nullopt);
    }
    ScopedEnvironment environment;
    TemporaryDirectory scratch{"lut-display"};
};

TEST_F(DisplayCheck, NoDisplayAtAllIsSaid) {
    EXPECT_NE(DisplayProblem().find("DISPLAY is not set"), std::string::npos);
}

TEST_F(DisplayCheck, DisplayWithoutAServerIsSaid) {
    environment.Set("DISPLAY", std::string(":987654"));
    EXPECT_NE(DisplayProblem().find(":987654 cannot be reached"), std::string::npos);
}

TEST_F(DisplayCheck, ChosenPlatformAndRemoteDisplaysAreTakenAsTheyAre) {
    environment.Set("DISPLAY", std::string("remote.example:10"));
    // No server stands behind this name: a display with a host part gives no problem without one
    // being reached.
    EXPECT_EQ(DisplayProblem(), "");
    environment.Set("DISPLAY", std::nullopt);
    // DISPLAY is unset again, so only the chosen platform separates this case from the one where
    // no display is reported.
    environment.Set("QT_QPA_PLATFORM", std::string("offscreen"));
    EXPECT_EQ(DisplayProblem(), "");
}

TEST_F(DisplayCheck, ListeningWaylandSocketIsReachable) {
    const std::filesystem::path path = scratch.Path() / "wayland-0";
    const int listener = BoundSocket(path);
    ASSERT_GE(listener, 0);
    // Nothing ever accepts: a connection to a local socket succeeds as soon as it is queued, so
    // listening is enough.
    ASSERT_EQ(listen(listener, 1), 0);

    environment.Set("WAYLAND_DISPLAY", path.string());
    EXPECT_EQ(DisplayProblem(), "");
    close(listener);
    std::filesystem::remove(path);
    EXPECT_NE(DisplayProblem(), "");
}

// An X server on a display of the test's own that turns every client away, as a server does
// when the client's authorisation is wrong.
class RefusingXServer {
  public:
    RefusingXServer() {
        // Gives 40000 to 59999, far from the usual low display numbers, and keeps parallel runs
        // apart: process 12345 uses display 52345.
        number = 40000 + getpid() % 20000;
        std::error_code ignored;
        // Made as an X server makes it, and left for the next one.
        if (!std::filesystem::exists(kSocketFolder)) {
            std::filesystem::create_directory(kSocketFolder, ignored);
            // Set separately because the umask limits the mode of a new folder. Errors are ignored
            // here, as a folder that cannot be used makes bind fail.
            std::filesystem::permissions(
                kSocketFolder, std::filesystem::perms::all | std::filesystem::perms::sticky_bit,
                ignored);
        }
        path = std::string(kSocketFolder) + "/X" + std::to_string(number);
        // A socket file left by an earlier run with the same number would make bind fail.
        std::filesystem::remove(path, ignored);
        listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        // Stops at the first step that fails; the thread is started only if all three succeed, and
        // the test asks Listening before going on.
        listening =
            listener >= 0 &&
            bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
            listen(listener, 4) == 0;
        if (listening) {
            server = std::thread([this] { Serve(); });
        }
    }
    // The order matters: the flag ends the loop, the join waits for it, and only then is the
    // descriptor closed that the thread polls.
    ~RefusingXServer() {
        stop = true;
        if (server.joinable()) {
            server.join();
        }
        close(listener);
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    bool Listening() const { return listening; }
    std::string Display() const { return ":" + std::to_string(number); }
    int Refused() const { return refused; }

  private:
    static constexpr const char* kSocketFolder = "/tmp/.X11-unix";

    void Serve() {
        while (!stop) {
            pollfd entry{listener, POLLIN, 0};
            // The wait of 50 ms bounds how long an idle server takes to notice the stop flag.
            if (poll(&entry, 1, 50) != 1) {
                continue;
            }
            const int client = accept(listener, nullptr, nullptr);
            if (client < 0) {
                continue;
            }
            // The setup request: byte order, protocol version, lengths of the authorisation.
            unsigned char request[512];
            // Gives the client up to 2 seconds to send its request. It is read before the answer
            // because closing a socket with unread data can reset the connection and lose the
            // reply.
            pollfd readable{client, POLLIN, 0};
            if (poll(&readable, 1, 2000) == 1) {
                (void)!read(client, request, sizeof(request));
            }
            // Failed, a reason of 4 bytes, protocol 11.0, one word of additional data.
            const unsigned char reply[] = {0, 4, 11, 0, 0, 0, 1, 0, 'N', 'o', 'p', 'e'};
            // Counted before the client can see the refusal.
            ++refused;
            (void)!write(client, reply, sizeof(reply));
            close(client);
        }
    }

    int number = 0;
    std::string path;
    int listener = -1;
    bool listening = false;
    // Atomic, because the test's thread and the server's thread both use these two while the
    // server runs.
    std::atomic<bool> stop{false};
    std::atomic<int> refused{0};
    std::thread server;
};

TEST_F(DisplayCheck, ServerThatRefusesTheConnectionIsSaid) {
    RefusingXServer server;
    ASSERT_TRUE(server.Listening());
    environment.Set("DISPLAY", server.Display());
    // Nothing but the one line that the caller prints may reach standard error.
    const std::filesystem::path errors = scratch.Path() / "errors";
    // Works on the descriptor and not on a stream object, so output written by libraries is caught
    // as well.
    const int saved = dup(STDERR_FILENO);
    const int file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    dup2(file, STDERR_FILENO);
    close(file);
    const std::string problem = DisplayProblem();
    // Restored before the expectations, so that their messages reach the real standard error and
    // not the file being measured.
    dup2(saved, STDERR_FILENO);
    close(saved);
    EXPECT_EQ(problem, "the display " + server.Display() + " cannot be reached");
    // Shows that the message came from an actual refusal and not from a failure to connect.
    EXPECT_GE(server.Refused(), 1);
    EXPECT_EQ(std::filesystem::file_size(errors), 0u);
}

TEST_F(DisplayCheck, WaylandSocketWithoutAListenerIsSaid) {
    const std::filesystem::path path = scratch.Path() / "wayland-0";
    const int listener = BoundSocket(path);
    ASSERT_GE(listener, 0);
    // Closing leaves the socket file in place, so the path exists but connecting to it is refused,
    // unlike the removed path in the test above.
    close(listener);
    environment.Set("WAYLAND_DISPLAY", path.string());
    EXPECT_EQ(DisplayProblem(), "the Wayland display " + path.string() + " cannot be reached");
    std::filesystem::remove(path);
}

}  // namespace
