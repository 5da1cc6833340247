#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "platform/display_check.h"
#include "tests/support/scoped_environment.h"

namespace {

struct SocketRow {
    const char* display;
    std::optional<std::string> socket;
};

class X11DisplayName : public ::testing::TestWithParam<SocketRow> {};

TEST_P(X11DisplayName, NamesTheLocalSocketOrNone) {
    EXPECT_EQ(LocalX11Socket(GetParam().display), GetParam().socket);
}

INSTANTIATE_TEST_SUITE_P(Rows, X11DisplayName,
                         ::testing::Values(SocketRow{":0", "/tmp/.X11-unix/X0"},
                                           SocketRow{":12.1", "/tmp/.X11-unix/X12"},
                                           SocketRow{"unix:3", "/tmp/.X11-unix/X3"},
                                           SocketRow{"remote.example:10", std::nullopt},
                                           SocketRow{"", std::nullopt},
                                           SocketRow{":", std::nullopt},
                                           SocketRow{":x/../../etc", std::nullopt}),
                         [](const auto& info) { return "row" + std::to_string(info.index); });

class DisplayCheck : public ::testing::Test {
  protected:
    void SetUp() override {
        environment.Set("QT_QPA_PLATFORM", std::nullopt);
        environment.Set("WAYLAND_DISPLAY", std::nullopt);
        environment.Set("DISPLAY", std::nullopt);
    }
    ScopedEnvironment environment;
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
    EXPECT_EQ(DisplayProblem(), "");
    environment.Set("DISPLAY", std::nullopt);
    environment.Set("QT_QPA_PLATFORM", std::string("offscreen"));
    EXPECT_EQ(DisplayProblem(), "");
}

TEST_F(DisplayCheck, ListeningWaylandSocketIsReachable) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("lut-wayland-" + std::to_string(getpid()));
    std::filesystem::remove(path);
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 1), 0);

    environment.Set("WAYLAND_DISPLAY", path.string());
    EXPECT_EQ(DisplayProblem(), "");
    close(listener);
    std::filesystem::remove(path);
    EXPECT_NE(DisplayProblem(), "");
}

}  // namespace
