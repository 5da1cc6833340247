// The emulator program over its sockets, seen from a host that speaks to them directly:
// attaching and detaching, the printer's side of the connections, its faults, and frames
// that it must survive.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "lut_version.h"
#include "tests/support/emulated_printer.h"

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using namespace printer_bytes;

namespace {

// Runs the emulator as a child process on a device root of its own for each test, then talks to it
// through raw socket connections and reads its log. Requests go out on PIPE00 and replies come
// back on PIPE01, while log lines tell a test that a frame has been taken, which a successful send
// alone does not prove. Start has to come before Socket, EndsCleanly or any other use of the
// emulator pointer, which is null until then. Tests that expect a refusal, or need other options,
// build their own process beside the fixture's.
class EmulatorProgram : public ::testing::Test {
  protected:
    // The check is an EXPECT because an ASSERT cannot be used in a function that returns a value;
    // a failed attach is recorded with the log and the test goes on. Call it once per test: a
    // second call would build the new process while the old one still holds the name "printer".
    EmulatorProcess& Start(std::vector<std::string> options = {}, int devices = 1) {
        emulator = std::make_unique<EmulatorProcess>(root, "printer", std::move(options));
        EXPECT_TRUE(emulator->WaitAttached(devices)) << emulator->Output();
        return *emulator;
    }
    // Serves tests with a single device. With two devices the directories are printer-00 and
    // printer-01, and those tests build their paths from the root.
    fs::path Socket(const std::string& name) const { return emulator->DevicePath() / name; }

    // The status is read only after the wait has succeeded. An emulator killed by a signal counts
    // as not clean, since WEXITSTATUS means something only when WIFEXITED holds.
    bool EndsCleanly() {
        if (!emulator->Process().WaitForExit(kProcessPatience)) {
            return false;
        }
        const int status = emulator->Process().Status();
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // Declared before the emulator so that it is destroyed after it: the process goes first, then
    // the directory it works in.
    TestDeviceRoot root;
    std::unique_ptr<EmulatorProcess> emulator;
};

// ---- attaching and detaching ----

TEST_F(EmulatorProgram, AttachesAPrivateDeviceWithItsIdAndThreeSockets) {
    Start();
    const fs::path device = emulator->DevicePath();
    EXPECT_EQ(Entries(root.Root()), std::vector<std::string>{"printer"});
    // The expected names are in byte order, where capitals come before small letters, so the pipes
    // stand before "control".
    EXPECT_EQ(Entries(device), (std::vector<std::string>{"PIPE00", "PIPE01", "control", "id"}));
    EXPECT_EQ(ReadWholeFile((device / "id").string()), "3a7c:7300\n");
    struct stat status {};
    ASSERT_EQ(stat(device.c_str(), &status), 0);
    // The mask 077 picks out all group and other bits, so 0700 gives 0 and even a single read bit,
    // as in 0740, fails.
    EXPECT_EQ(status.st_mode & 077, 0u);
    EXPECT_EQ(status.st_uid, geteuid());
    for (const char* name : {"control", "PIPE00", "PIPE01"}) {
        ASSERT_EQ(stat((device / name).c_str(), &status), 0);
        EXPECT_TRUE(S_ISSOCK(status.st_mode)) << name;
        EXPECT_TRUE(RawConnection(device / name).Connected()) << name;
    }
}

// Takes the fixture's scratch space and a signal number as parameter. Start is not called here, so
// the fixture's emulator stays null and the test handles its own child.
class StopSignals : public EmulatorProgram, public ::testing::WithParamInterface<int> {};

TEST_P(StopSignals, DetachRemovingEverythingItCreated) {
    // A root that does not exist yet: the emulator creates it, and removes it again.
    const fs::path ownRoot = root.Scratch() / "created";
    ChildOptions child;
    child.arguments = {EmulatorPath(), "--name", "printer", "--devices", "2"};
    // The fixture's own root exists already, so the child is started directly with a path that
    // nothing has created yet.
    child.environment["VELQPORT_DEVICE_DIR"] = ownRoot.string();
    child.outputFile = (root.Scratch() / "log").string();
    ChildProcess process(child);
    // Waits for the second device's line, because a signal sent earlier could arrive before there
    // are two devices to remove.
    ASSERT_TRUE(WaitUntil(kProcessPatience, [&] {
        return ReadWholeFile(child.outputFile).find("printer-01: attached") != std::string::npos;
    })) << ReadWholeFile(child.outputFile);
    struct stat status {};
    ASSERT_EQ(stat(ownRoot.c_str(), &status), 0);
    // Compares all nine permission bits, so the created root must be exactly 0700, neither wider
    // nor narrower.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(Entries(ownRoot), (std::vector<std::string>{"printer-00", "printer-01"}));

    process.Signal(GetParam());
    ASSERT_TRUE(process.WaitForExit(kProcessPatience));
    EXPECT_TRUE(WIFEXITED(process.Status()) && WEXITSTATUS(process.Status()) == 0);
    EXPECT_FALSE(fs::exists(ownRoot)) << "the root it created is gone";
    // sigabbrev_np returns the name without its prefix, "TERM" for SIGTERM, so the text looked for
    // is "stopped by SIGTERM".
    EXPECT_NE(ReadWholeFile(child.outputFile)
                  .find("stopped by SIG" + std::string(sigabbrev_np(GetParam()))),
              std::string::npos)
        << ReadWholeFile(child.outputFile);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignals, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST_F(EmulatorProgram, LeavesAnExistingRootInPlace) {
    Start();
    emulator->Process().Signal(SIGTERM);
    EXPECT_TRUE(EndsCleanly());
    EXPECT_TRUE(fs::exists(root.Root()));
    // The counterpart of the created root: this one was there before the emulator, so only the
    // device directory inside it may go.
    EXPECT_TRUE(Entries(root.Root()).empty());
}

TEST_F(EmulatorProgram, RefusesARootThatOthersCanWrite) {
    // Adds just the write bit for others; that alone must be enough for the refusal, and nothing
    // may have been created by then.
    fs::permissions(root.Root(), fs::perms::others_write, fs::perm_options::add);
    EmulatorProcess refused(root, "printer");
    ASSERT_TRUE(refused.Process().WaitForExit(kProcessPatience));
    EXPECT_EQ(WEXITSTATUS(refused.Process().Status()), 1);
    EXPECT_NE(refused.Output().find("writable by group or others"), std::string::npos);
    EXPECT_TRUE(Entries(root.Root()).empty());
}

TEST_F(EmulatorProgram, RefusesADeviceNameInUse) {
    Start();
    // Same root and same name while the first emulator is alive, so the second must give up with
    // status 1 and leave the directory to its owner.
    EmulatorProcess second(root, "printer");
    ASSERT_TRUE(second.Process().WaitForExit(kProcessPatience));
    EXPECT_EQ(WEXITSTATUS(second.Process().Status()), 1);
    // The first one is untouched and still answers.
    RawConnection toPrinter(Socket("PIPE00"));
    RawConnection fromPrinter(Socket("PIPE01"));
    ASSERT_TRUE(toPrinter.Send(kVersionRequest));
    EXPECT_TRUE(fromPrinter.Receive().has_value());
    EXPECT_EQ(Entries(root.Root()), std::vector<std::string>{"printer"});
}

TEST_F(EmulatorProgram, OneStartedAgainUnderTheSameNameWaitsForItsOwnDevice) {
    Start();
    emulator->Process().Signal(SIGTERM);
    ASSERT_TRUE(EndsCleanly());
    // Something else's directory under the name, which the next one may not take: the earlier
    // emulator's lines must not make it look attached.
    fs::create_directory(root.Root() / "printer");
    // The file makes the directory something other than a dead device, so the emulator may neither
    // clear it away nor attach over it.
    std::ofstream(root.Root() / "printer" / "notes") << "not a device\n";
    EmulatorProcess again(root, "printer");
    EXPECT_FALSE(again.WaitAttached());
    EXPECT_EQ(Occurrences(again.Output(), ": attached "), 0u) << again.Output();
    EXPECT_NE(again.Output().find("cannot attach"), std::string::npos) << again.Output();
}

TEST_F(EmulatorProgram, CommandLineErrorsHelpAndVersion) {
    ChildOptions child;
    child.outputFile = (root.Scratch() / "help").string();
    child.arguments = {EmulatorPath(), "--help"};
    {
        // The inner scope ends this child before the options are changed and used for the next
        // one.
        ChildProcess help(child);
        ASSERT_TRUE(help.WaitForExit(kProcessPatience));
        EXPECT_EQ(WEXITSTATUS(help.Status()), 0);
    }
    EXPECT_NE(ReadWholeFile(child.outputFile).find("--leave-after SEL"), std::string::npos);
    // --version takes no value: it prints the emulator's own version and attaches nothing.
    child.arguments = {EmulatorPath(), "--version"};
    // A separate output file keeps the help text out of the version check, which looks at the very
    // start of the file.
    child.outputFile = (root.Scratch() / "version").string();
    {
        ChildProcess version(child);
        ASSERT_TRUE(version.WaitForExit(5s));
        EXPECT_EQ(WEXITSTATUS(version.Status()), 0);
    }
    // Searching backwards from position 0 can match only there, so this is a test for a prefix:
    // the version line must come first, and more text may follow it.
    EXPECT_EQ(ReadWholeFile(child.outputFile)
                  .rfind(std::string("hlr7300-emulator (KORVANDELL HLR7300 LUT Update Tool) ") +
                             LUT_VERSION + "\n",
                         0),
              0u)
        << ReadWholeFile(child.outputFile);
    EXPECT_TRUE(Entries(root.Root()).empty()) << "nothing attached for --version";
    child.arguments = {EmulatorPath(), "--no-such-option"};
    ChildProcess bad(child);
    ASSERT_TRUE(bad.WaitForExit(kProcessPatience));
    // A bad command line ends with 2, unlike the 1 of an emulator that understood its options but
    // could not attach.
    EXPECT_EQ(WEXITSTATUS(bad.Status()), 2);
    EXPECT_TRUE(Entries(root.Root()).empty()) << "nothing attached on a bad command line";
}

// ---- the printer's side of the connections ----

TEST_F(EmulatorProgram, KeepsRepliesInOrderUntilAReadPipeIsOpened) {
    Start();
    RawConnection toPrinter(Socket("PIPE00"));
    ASSERT_TRUE(toPrinter.Send(kVersionRequest));
    ASSERT_TRUE(toPrinter.Send(kStatusRequest));
    // Once the later request is logged, both have been taken with no read pipe open, so both
    // replies must have been kept. Their sizes, 124 for the version and 19 for the status, show
    // the order.
    ASSERT_TRUE(emulator->WaitForOutput("status request"));
    RawConnection fromPrinter(Socket("PIPE01"));
    const auto first = fromPrinter.Receive();
    const auto second = fromPrinter.Receive();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->size(), 124u);
    EXPECT_EQ(second->size(), 19u);
}

TEST_F(EmulatorProgram, NewConnectionOnAPipeReplacesTheOldOne) {
    Start();
    RawConnection oldRead(Socket("PIPE01"));
    RawConnection newRead(Socket("PIPE01"));
    RawConnection oldWrite(Socket("PIPE00"));
    RawConnection newWrite(Socket("PIPE00"));
    // Both old connections must be seen closed before the new pair is used; the round trip below
    // then shows that the new write and read connections belong together.
    EXPECT_TRUE(oldRead.PeerClosed()) << "the printer let go of the old read connection";
    EXPECT_TRUE(oldWrite.PeerClosed()) << "the printer let go of the old write connection";
    ASSERT_TRUE(newWrite.Send(kVersionRequest));
    const auto reply = newRead.Receive();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->size(), 124u);
}

TEST_F(EmulatorProgram, ReplyToAHostThatClosedItsReadPipeWaitsForTheNext) {
    Start();
    RawConnection toPrinter(Socket("PIPE00"));
    { RawConnection fromPrinter(Socket("PIPE01")); }
    ASSERT_TRUE(toPrinter.Send(kVersionRequest));
    // The read pipe is opened again only after the request has been taken, so the reply falls due
    // while no host is reading. It must not be lost with the closed connection.
    ASSERT_TRUE(emulator->WaitForOutput("version request"));
    RawConnection fromPrinter(Socket("PIPE01"));
    const auto reply = fromPrinter.Receive();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->size(), 124u);
}

TEST_F(EmulatorProgram, SeveralDevicesAreSeparatePrinters) {
    Start({"--devices", "2"}, 2);
    const fs::path second = root.Root() / "printer-01";
    RawConnection toFirst(root.Root() / "printer-00" / "PIPE00");
    RawConnection toSecond(second / "PIPE00");
    RawConnection fromSecond(second / "PIPE01");
    ASSERT_TRUE(toFirst.Send(DataFrameWithName(0x00, 800, "SLTA7180")));
    // Waits until the first printer has taken the new name. Asking the second one earlier could
    // get the old name even if the two shared their state.
    ASSERT_TRUE(emulator->WaitForOutput("printer-00: data frame"));
    ASSERT_TRUE(toSecond.Send(kVersionRequest));
    const auto reply = fromSecond.Receive();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(NameInVersionReply(*reply, 0), "SLTA7170");
}

// ---- one line per frame ----

TEST_F(EmulatorProgram, PrintsOneLinePerFrame) {
    Start({"--busy", "1"});
    RawConnection toPrinter(Socket("PIPE00"));
    RawConnection fromPrinter(Socket("PIPE01"));
    for (const Bytes& frame : {kEwuCommand, kStatusRequest, kVersionRequest,
                               DataFrameWithName(0x12, 1552, "SLTCX272"), Bytes{'?'}}) {
        ASSERT_TRUE(toPrinter.Send(frame));
    }
    // The lone '?' is sent last and frames are handled in order, so its line means that the lines
    // of the four before it are there too.
    ASSERT_TRUE(emulator->WaitForOutput("not understood"));
    const std::string output = emulator->Output();
    // Each text is looked for on its own, so their order is not checked. The status entry stops at
    // the closing bracket and leaves the rest of that line open.
    for (const char* line :
         {"printer: EWU command\n", "printer: status request (error 0, printing 0, menu 0, busy 1)",
          "printer: version request (first name SLTA7170): answered with 124 bytes\n",
          "printer: data frame for segment 9 (code 0x12, 1552 bytes of data): version now "
          "SLTCX272\n",
          "printer: not understood, ignored: a frame that does not begin with ESC (1 bytes: "
          "3f)\n"}) {
        EXPECT_NE(output.find(line), std::string::npos) << line << "\nin:\n" << output;
    }
}

// ---- faults ----

TEST_F(EmulatorProgram, FailingFrameDropsTheConnections) {
    Start({"--fail-frame", "data:2"});
    {
        RawConnection toPrinter(Socket("PIPE00"));
        RawConnection fromPrinter(Socket("PIPE01"));
        ASSERT_TRUE(toPrinter.Send(DataFrameWithName(0x00, 800, "SLTA7180")));
        // The send itself succeeds, because the frame only has to reach the socket; the fault
        // shows afterwards as both connections being closed.
        ASSERT_TRUE(toPrinter.Send(DataFrameWithName(0x02, 1552, "SLTBX272")));
        EXPECT_TRUE(toPrinter.PeerClosed());
        EXPECT_TRUE(fromPrinter.PeerClosed());
    }
    // It stays attached: a host that opens the pipes again finds the first frame applied.
    RawConnection toPrinter(Socket("PIPE00"));
    RawConnection fromPrinter(Socket("PIPE01"));
    ASSERT_TRUE(toPrinter.Send(kVersionRequest));
    const auto reply = fromPrinter.Receive();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(NameInVersionReply(*reply, 0), "SLTA7180");
    // The failed second frame carried SLTBX272, so finding SLTBX262 here shows that it was not
    // applied, while the first frame's SLTA7180 was kept.
    EXPECT_EQ(NameInVersionReply(*reply, 2), "SLTBX262");
}

TEST_F(EmulatorProgram, SlowFrameHoldsItsReplyBackForTheDelay) {
    Start({"--slow-frame", "version", "--delay", "300"});
    RawConnection toPrinter(Socket("PIPE00"));
    RawConnection fromPrinter(Socket("PIPE01"));
    // Taken before the send so that the whole delay falls inside the measured time. Only a lower
    // bound is checked, since a loaded machine can lengthen the wait but not shorten it.
    const auto start = Clock::now();
    ASSERT_TRUE(toPrinter.Send(kVersionRequest));
    // Sent while the version request is held: its reply is not delayed by itself, but must not
    // overtake the one before it.
    ASSERT_TRUE(toPrinter.Send(kStatusRequest));
    const auto first = fromPrinter.Receive();
    const auto waited = Clock::now() - start;
    const auto second = fromPrinter.Receive();
    ASSERT_TRUE(first && second);
    EXPECT_GE(waited, 300ms);
    EXPECT_EQ(first->size(), 124u) << "the replies keep their order";
    EXPECT_EQ(second->size(), 19u);
}

// CPU time (user and system) that a process has used so far, in clock ticks.
long CpuTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name stands in brackets and may itself hold spaces or brackets, so the split
    // starts after the last ')'. Adding 2 skips the bracket and the space: "42 (a b) S 1" leaves
    // "S 1". The process must still have its entry in /proc, because on an empty text the position
    // wraps round to 1 and substr throws.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    // Counting starts at 3 because the process number and the name were cut off, which makes the
    // state the third field. Fields 14 and 15 are then the user and system time.
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) {
            utime = std::stol(field);
        } else if (i == 15) {
            stime = std::stol(field);
            break;
        }
    }
    return utime + stime;
}

TEST_F(EmulatorProgram, SlowFrameSendsNothingMeanwhileAndDoesNotSpin) {
    Start({"--slow-frame", "version", "--delay", "600"});
    // Held by pointer so that the test can close this connection midway, while the others stay
    // open.
    auto toPrinter = std::make_unique<RawConnection>(Socket("PIPE00"));
    // A status reply waits, with no read pipe open, while the version request is held.
    ASSERT_TRUE(toPrinter->Send(kStatusRequest));
    ASSERT_TRUE(toPrinter->Send(kVersionRequest));
    ASSERT_TRUE(emulator->WaitForOutput("version request"));
    // The host hangs up its write pipe while the printer is busy with the frame.
    toPrinter.reset();
    const long ticksBefore = CpuTicks(emulator->Process().Pid());
    RawConnection fromPrinter(Socket("PIPE01"));
    // The 200 ms end well inside the 600 ms hold, so even the status reply that was ready earlier
    // must not appear yet.
    EXPECT_FALSE(fromPrinter.Receive(200ms).has_value()) << "sent while holding a frame";
    const auto first = fromPrinter.Receive();
    const auto second = fromPrinter.Receive();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->size(), 19u);
    EXPECT_EQ(second->size(), 124u);
    const long ticks = CpuTicks(emulator->Process().Pid()) - ticksBefore;
    // The limit is a fifth of a second of CPU time. At 100 ticks a second that is 20 ticks, where
    // spinning through the 600 ms hold would take about 60.
    EXPECT_LT(ticks, sysconf(_SC_CLK_TCK) / 5) << "busy while it waited out the delay";
}

TEST_F(EmulatorProgram, RemovingTheDeviceDirectoryDetachesThePrinter) {
    Start();
    RawConnection toPrinter(Socket("PIPE00"));
    RawConnection fromPrinter(Socket("PIPE01"));
    ASSERT_TRUE(toPrinter.Send(kVersionRequest));
    // A full round trip first shows that both connections were accepted, so the later close comes
    // from the removal. Deleting a socket's path does not by itself close connections already made
    // through it.
    ASSERT_TRUE(fromPrinter.Receive().has_value());

    fs::remove_all(emulator->DevicePath());
    EXPECT_TRUE(fromPrinter.PeerClosed()) << "the host's open pipe still reaches the printer";
    EXPECT_TRUE(emulator->WaitForOutput("device directory removed"));
    EXPECT_TRUE(EndsCleanly()) << "no device is left to serve";
}

TEST_F(EmulatorProgram, LeavesAfterTheSelectedFrameWithItsReplySent) {
    Start({"--leave-after", "version:2"});
    RawConnection toPrinter(Socket("PIPE00"));
    RawConnection fromPrinter(Socket("PIPE01"));
    ASSERT_TRUE(toPrinter.Send(kVersionRequest));
    ASSERT_TRUE(fromPrinter.Receive().has_value());
    // The selector counts version requests, so the first one must leave the printer attached.
    EXPECT_FALSE(emulator->Process().HasExited());
    ASSERT_TRUE(toPrinter.Send(kVersionRequest));
    EXPECT_TRUE(EndsCleanly());
    // Read only after the process has ended: a reply sent before the exit stays in the host's
    // socket and can still be collected.
    const auto last = fromPrinter.Receive();
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->size(), 124u);
    EXPECT_TRUE(Entries(root.Root()).empty()) << "it detached";
}

TEST_F(EmulatorProgram, DroppedPipeFailsTheHostsNextWriteButTheReplyComes) {
    Start({"--drop-pipe", "version:1"});
    RawConnection toPrinter(Socket("PIPE00"));
    RawConnection fromPrinter(Socket("PIPE01"));
    ASSERT_TRUE(toPrinter.Send(kVersionRequest));
    const auto reply = fromPrinter.Receive();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->size(), 124u);
    // The close has to be seen before the next send, which could otherwise slip in ahead of it and
    // succeed.
    EXPECT_TRUE(toPrinter.PeerClosed());
    EXPECT_FALSE(toPrinter.Send(DataFrameWithName(0x00, 800, "SLTA7180")));
    // A new connection is taken as before.
    RawConnection again(Socket("PIPE00"));
    ASSERT_TRUE(again.Send(kVersionRequest));
    // The read connection is still the first one: the fault dropped the write pipe alone.
    EXPECT_TRUE(fromPrinter.Receive().has_value());
}

// ---- malformed input ----

TEST_F(EmulatorProgram, SurvivesMalformedFramesOfAnyLength) {
    Start();
    RawConnection toPrinter(Socket("PIPE00"));
    RawConnection fromPrinter(Socket("PIPE01"));
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(7300);
    std::vector<Bytes> frames = {Bytes{}, Bytes{0x1B}, Bytes(65536, 0x1B), Bytes(200000, 0)};
    // The groups of three sit one below, at and one above 512, 1312 and 2064. With five prefixes
    // for each of the 18 lengths and the four frames above, 94 frames are sent.
    const std::vector<std::size_t> lengths = {1,   3,   4,    5,    6,    8,    9,    10,   511,
                                              512, 513, 1311, 1312, 1313, 2063, 2064, 2065, 4096};
    for (const std::size_t length : lengths) {
        for (const Bytes& prefix : {kVersionRequest, kStatusRequest, kEwuCommand,
                                    Bytes{0x1B, 0x53, 0x54, 0x31, 0x01, 0x00},
                                    Bytes{0x1B, 0x53, 0x54, 0x31, 0x01, 0x17}}) {
            Bytes frame(length);
            for (auto& byte : frame) {
                byte = static_cast<std::uint8_t>(random());
            }
            // The prefix goes over the random bytes and is cut to the frame when that is shorter,
            // so a length of 3 gives the first three bytes of a command and nothing else.
            std::copy_n(prefix.begin(), std::min(prefix.size(), length), frame.begin());
            frames.push_back(frame);
        }
    }
    for (const Bytes& frame : frames) {
        ASSERT_TRUE(toPrinter.Send(frame)) << frame.size();
        // Take them at the printer's pace: a host's socket holds only so much.
        if (frame.size() > 10000) {
            // Only the frames of 65536 and 200000 bytes get here; the log line giving that size
            // shows that the frame has left the socket.
            ASSERT_TRUE(WaitUntil(kProcessPatience, [&] {
                return emulator->Output().find("(" + std::to_string(frame.size()) + " bytes") !=
                       std::string::npos;
            }));
        }
    }
    ASSERT_TRUE(toPrinter.Send(kVersionRequest));
    // Some of the frames were good requests: the last reply is the one to the last request.
    std::optional<Bytes> last;
    // The first reply may take the full patience; after that, three seconds of silence end the
    // loop. With no reply at all, last stays empty and the check below fails.
    while (auto reply = fromPrinter.Receive(last ? 3s : kProcessPatience)) {
        last = reply;
    }
    ASSERT_TRUE(last.has_value()) << "it still answers";
    EXPECT_EQ(last->size(), 124u);
    EXPECT_FALSE(emulator->Process().HasExited());
    EXPECT_NE(emulator->Output().find("not understood, ignored: an empty frame"),
              std::string::npos);
}

TEST_F(EmulatorProgram, SurvivesInputOnTheControlChannelAndTheReadPipe) {
    Start();
    RawConnection control(Socket("control"));
    RawConnection fromPrinter(Socket("PIPE01"));
    ASSERT_TRUE(control.Send(kVersionRequest));
    ASSERT_TRUE(fromPrinter.Send(kVersionRequest));
    ASSERT_TRUE(control.Send(Bytes(5000, 0xFF)));
    // Neither is a frame: nothing is answered, and the printer goes on as before.
    EXPECT_FALSE(fromPrinter.Receive(300ms).has_value());
    // The write pipe is opened only now, so the status request is the first real frame. A 19-byte
    // reply also shows that neither stray version request was answered late, as that would give
    // 124 bytes.
    RawConnection toPrinter(Socket("PIPE00"));
    ASSERT_TRUE(toPrinter.Send(kStatusRequest));
    const auto reply = fromPrinter.Receive();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->size(), 19u);
}

}  // namespace
