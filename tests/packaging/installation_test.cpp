// The installation in a staging root, as a user's system would hold it: every file in
// place, the installed programs run and find the installed device library, their run paths
// hold no empty or relative entry, and the icon at each size is the window's icon scaled.
#include <fnmatch.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <QString>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "lut_version.h"
#include "res/icon128_16.xpm"
#include "res/icon128_32.xpm"
#include "tests/support/child_process.h"
#include "tests/support/temporary_directory.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const fs::path kRoot = LUT_INSTALL_ROOT;
// The prefix loses its leading slash first, because joining an absolute path with / would drop
// kRoot: a root of /tmp/stage and a prefix of /usr give /tmp/stage/usr.
const fs::path kPrefix = kRoot / fs::path(LUT_INSTALL_PREFIX).relative_path();
const fs::path kLibraryDirectory = kPrefix / LUT_PRIVATE_LIBDIR;
constexpr std::array kIconSizes{LUT_ICON_SIZES};

// Lines of the list of expected files: relative to the prefix, or absolute (under the
// root), possibly with a wildcard in the file name.
std::vector<std::string> ExpectedFiles() {
    // A list that cannot be opened reads as no lines, so the caller has to reject an empty result.
    std::ifstream list(LUT_EXPECTED_FILES);
    std::vector<std::string> files;
    for (std::string line; std::getline(list, line);) {
        // A blank line would resolve to the prefix folder itself, which is no regular file.
        if (!line.empty()) {
            files.push_back(line);
        }
    }
    return files;
}

// Both kinds of line end up inside the staging root: /etc/a becomes kRoot/etc/a, while bin/a
// becomes kPrefix/bin/a.
fs::path InstalledPath(const std::string& expected) {
    const fs::path path(expected);
    return path.is_absolute() ? kRoot / path.relative_path() : kPrefix / path;
}

// Only a * in the last component starts a pattern search; other names, and the folder part in
// either case, are taken literally. One matching regular file is enough.
bool Installed(const std::string& expected) {
    const fs::path path = InstalledPath(expected);
    if (path.filename().string().find('*') == std::string::npos) {
        return fs::is_regular_file(path);
    }
    // With the error code a missing folder gives an empty iteration, and so a plain false instead
    // of an exception.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(path.parent_path(), error)) {
        // fnmatch returns 0 for a match.
        if (entry.is_regular_file() &&
            fnmatch(path.filename().c_str(), entry.path().filename().c_str(), 0) == 0) {
            return true;
        }
    }
    return false;
}

// Runs the command through the shell and collects its standard output. The exit status is dropped
// and a failed popen gives an empty string, so callers must look for text that proves the command
// worked.
std::string CommandOutput(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string output;
    if (pipe == nullptr) {
        return output;
    }
    std::array<char, 4096> chunk{};
    // A line longer than 4095 characters arrives in several chunks, which the appending joins
    // again.
    while (fgets(chunk.data(), chunk.size(), pipe.get()) != nullptr) {
        output += chunk.data();
    }
    return output;
}

TEST(Installation, HoldsEveryExpectedFile) {
    const std::vector<std::string> expected = ExpectedFiles();
    // With an empty list the loop below would pass without checking anything.
    ASSERT_FALSE(expected.empty()) << LUT_EXPECTED_FILES;
    for (const std::string& file : expected) {
        EXPECT_TRUE(Installed(file)) << InstalledPath(file);
    }
    // The device library stays out of the system's own library directories.
    for (const char* directory : {"lib", "lib64", "lib/x86_64-linux-gnu"}) {
        EXPECT_FALSE(fs::exists(kPrefix / directory / "libvelqport.so")) << directory;
    }
}

// Starts installed programs with folders and an environment of the test's own. Start leaves a
// program running and Run waits for its end; both point output at the file of the program started
// last.
class InstalledProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* folder : {"run", "devices"}) {
            fs::create_directories(scratch / folder);
            // Permissions are replaced outright, whatever the umask left, since Qt expects a
            // runtime directory that only its owner can use.
            fs::permissions(scratch / folder, fs::perms::owner_all, fs::perm_options::replace);
        }
    }
    // The children go first, while the scratch directory that they write to still exists.
    void TearDown() override { children.clear(); }

    // The reference stays valid when more programs are started, because the vector holds pointers
    // and not the processes themselves.
    ChildProcess& Start(const std::string& program, std::vector<std::string> arguments = {}) {
        ChildOptions options;
        options.arguments = {(kPrefix / "bin" / program).string()};
        options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
        // Names with nullopt carry no value. An inherited display could change how a program
        // starts, and an inherited LD_LIBRARY_PATH could supply the device library and hide a run
        // path that does not lead to it.
        options.environment = {
            {"QT_QPA_PLATFORM", std::string("offscreen")},
            {"XDG_RUNTIME_DIR", (scratch / "run").string()},
            {"XDG_CACHE_HOME", (scratch / "cache").string()},
            // The lock against a second copy goes with the scratch directory, which the test
            // removes, though the program is killed before it can remove the lock itself.
            {"HLR7300_RUN_USER_BASE", (scratch / "run-user").string()},
            {"VELQPORT_DEVICE_DIR", (scratch / "devices").string()},
            {"DISPLAY", std::nullopt},
            {"WAYLAND_DISPLAY", std::nullopt},
            {"LD_LIBRARY_PATH", std::nullopt},
        };
        // Numbered by the children started so far, so a second program in the same test writes to
        // output-1 and leaves output-0 as it was.
        options.outputFile = (scratch / ("output-" + std::to_string(children.size()))).string();
        output = options.outputFile;
        children.push_back(std::make_unique<ChildProcess>(options));
        return *children.back();
    }

    // Runs a program that ends by itself; its exit status, -1 if it did not end normally.
    int Run(const std::string& program, std::vector<std::string> arguments) {
        ChildProcess& child = Start(program, std::move(arguments));
        // WEXITSTATUS has a meaning only after WIFEXITED, so a timeout and a death by signal both
        // become -1, a value no real exit status (0 to 255) can take.
        if (!child.WaitForExit(kProcessPatience) || !WIFEXITED(child.Status())) {
            return -1;
        }
        return WEXITSTATUS(child.Status());
    }

    // Declared before scratch, which is initialised from it.
    TemporaryDirectory scratchDirectory{"lut-installed"};
    const fs::path scratch = scratchDirectory.Path();
    std::string output;
    std::vector<std::unique_ptr<ChildProcess>> children;
};

TEST_F(InstalledProgram, ToolBindsTheInstalledLibraryAndKeepsRunning) {
    // The kernel lists mapped files by their real path, so symbolic links are resolved before the
    // search.
    const fs::path library = fs::canonical(kLibraryDirectory / "libvelqport.so");
    ChildProcess& tool = Start("hlr7300-lut-update");
    const std::string maps = "/proc/" + std::to_string(tool.Pid()) + "/maps";
    // Read afresh at each call, since the library appears in the map only once the loader or the
    // program has opened it.
    auto mapped = [&] { return ReadWholeFile(maps).find(library.string()) != std::string::npos; };
    EXPECT_TRUE(WaitUntil(kProcessPatience, mapped)) << library << " not loaded\n"
                                                     << ReadWholeFile(output);
    // Checked after the wait, so a program that loaded the library and then gave up is caught too.
    EXPECT_FALSE(tool.HasExited()) << ReadWholeFile(output);
    EXPECT_EQ(ReadWholeFile(output).find("Velqport.dll Not Found."), std::string::npos);
}

TEST_F(InstalledProgram, EmulatorShowsItsHelp) {
    EXPECT_EQ(Run("hlr7300-emulator", {"--help"}), 0);
    // rfind with position 0 tests for a prefix: the usage line must be the very first output, with
    // no warning ahead of it.
    EXPECT_EQ(ReadWholeFile(output).rfind("Usage: hlr7300-emulator", 0), 0u)
        << ReadWholeFile(output);
}

TEST_F(InstalledProgram, ConsoleProgramShowsItsHelpAndVersion) {
    EXPECT_EQ(Run("hlr7300-lut-update-cli", {"--help"}), 0);
    EXPECT_NE(ReadWholeFile(output).find("hlr7300-lut-update-cli"), std::string::npos)
        << ReadWholeFile(output);
    EXPECT_EQ(Run("hlr7300-lut-update-cli", {"--version"}), 0);
    const std::string version = ReadWholeFile(output);
    // Only the first line counts, so a version number further down does not satisfy the check.
    EXPECT_NE(version.substr(0, version.find('\n')).find(LUT_VERSION), std::string::npos)
        << version;
}

// The run path entries of every installed program and library: each an absolute path or
// one relative to $ORIGIN, never empty; and a program's run path leads to the device library.
TEST(InstalledRunPath, HasNoEmptyOrRelativeEntryAndFindsTheLibrary) {
    std::vector<fs::path> binaries;
    for (const fs::path& directory : {kPrefix / "bin", kLibraryDirectory}) {
        // Every entry is taken, without a filter; a missing folder throws and fails the test.
        for (const auto& entry : fs::directory_iterator(directory)) {
            binaries.push_back(entry.path());
        }
    }
    ASSERT_GE(binaries.size(), 3u);
    for (const fs::path& binary : binaries) {
        const std::string dynamic = CommandOutput("readelf -d '" + binary.string() + "'");
        // Shows that readelf ran and found a dynamic section. Without this, empty output would
        // pass the check for DT_RUNPATH below.
        ASSERT_NE(dynamic.find("(NEEDED)"), std::string::npos) << binary << "\n" << dynamic;
        // The loader searches DT_RUNPATH after LD_LIBRARY_PATH and ignores DT_RPATH when both are
        // present, so only DT_RPATH puts the installed library first.
        EXPECT_EQ(dynamic.find("(RUNPATH)"), std::string::npos) << binary << " has DT_RUNPATH";
        const bool program = binary.parent_path() == kPrefix / "bin";
        bool findsLibrary = false;
        std::istringstream lines(dynamic);
        int runPaths = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.find("(RPATH)") == std::string::npos) {
                continue;
            }
            ++runPaths;
            // readelf prints the value in brackets, as in "Library rpath: [$ORIGIN/../lib]"; the
            // text between the first [ and the last ] is kept.
            const auto open = line.find('[');
            const auto close = line.rfind(']');
            ASSERT_TRUE(open != std::string::npos && close > open) << line;
            const std::string value = line.substr(open + 1, close - open - 1);
            // Tested on the whole value, because the split below would miss a trailing empty
            // entry: "/a:" yields just "/a". The loader takes an empty entry as the current
            // directory.
            EXPECT_FALSE(value.empty() || value.front() == ':' || value.back() == ':' ||
                         value.find("::") != std::string::npos)
                << binary << ": empty entry in " << value;
            std::stringstream entries(value);
            for (std::string entry; std::getline(entries, entry, ':');) {
                // The slash is part of the test, so a name such as $ORIGINAL does not pass as
                // $ORIGIN.
                const bool fromOrigin = entry == "$ORIGIN" || entry.rfind("$ORIGIN/", 0) == 0;
                EXPECT_TRUE(fromOrigin || entry.rfind('/', 0) == 0) << binary << ": " << entry;
                if (fromOrigin) {
                    // Does the loader's substitution by hand: for a program in bin,
                    // $ORIGIN/../lib/x leaves /../lib/x, which without its slash is joined to give
                    // bin/../lib/x.
                    const fs::path resolved =
                        binary.parent_path() /
                        fs::path(entry.substr(std::string("$ORIGIN").size())).relative_path();
                    // Only $ORIGIN entries can count as finding the library; an absolute one is
                    // checked for its form alone.
                    findsLibrary = findsLibrary || fs::exists(resolved / "libvelqport.so");
                }
            }
        }
        // Libraries may do without a run path, but a program needs exactly one that reaches the
        // device library.
        if (program) {
            EXPECT_EQ(runPaths, 1) << binary << "\n" << dynamic;
            EXPECT_TRUE(findsLibrary) << binary << " does not lead to " << kLibraryDirectory;
        }
    }
}

// Uses the same pixel format that IsScaledFrom gives the picture, so colours compare as plain ARGB
// values.
QImage Source(const char* const* xpm) {
    return QImage(xpm).convertToFormat(QImage::Format_ARGB32);
}

// Whether the picture is the source scaled by whole or fractional steps, nearest-neighbour:
// every pixel the colour of the source pixel it covers.
::testing::AssertionResult IsScaledFrom(const QImage& picture, const QImage& source, int size) {
    // A file that is missing or unreadable loads as a null image and is reported here as 0x0.
    if (picture.isNull() || picture.width() != size || picture.height() != size) {
        return ::testing::AssertionFailure()
               << "size " << picture.width() << "x" << picture.height() << ", expected " << size;
    }
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Integer division picks the covering source pixel. From 32 to 48 pixels, x = 1 reads
            // column 0, x = 2 column 1 and x = 47 column 31, so the index stays below the source's
            // width.
            const QRgb want = source.pixel(x * source.width() / size, y * source.height() / size);
            const QRgb have = argb.pixel(x, y);
            // A fully transparent pixel has no visible colour, so only its alpha is compared;
            // elsewhere all four channels must be equal.
            const bool same = qAlpha(want) == 0 ? qAlpha(have) == 0 : have == want;
            if (!same) {
                return ::testing::AssertionFailure()
                       << "pixel " << x << "," << y << " is #"
                       << QString::number(have, 16).toStdString() << ", the source's is #"
                       << QString::number(want, 16).toStdString();
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// hicolor is the theme that desktops fall back to when the chosen one lacks an icon.
fs::path IconFolder() {
    return kPrefix / "share" / "icons" / "hicolor";
}

TEST(InstalledIcon, EachSizeIsTheWindowsIconScaled) {
    const QImage small = Source(icon128_16_xpm);
    const QImage large = Source(icon128_32_xpm);
    for (const int size : kIconSizes) {
        const fs::path file = IconFolder() / (std::to_string(size) + "x" + std::to_string(size)) /
                              "apps" / (std::string(LUT_APP_ID) + ".png");
        const QImage picture(QString::fromStdString(file.string()));
        // Sizes up to 16 are compared with the small drawing and larger ones with the 32-pixel
        // one, so a 24-pixel icon is the large one reduced.
        EXPECT_TRUE(IsScaledFrom(picture, size <= 16 ? small : large, size)) << file;
    }
}

// Drawn by a renderer of its own, the scalable icon shows the same picture.
TEST(InstalledIcon, ScalableIconDrawsTheWindowsIcon) {
    const fs::path svg = IconFolder() / "scalable" / "apps" / (std::string(LUT_APP_ID) + ".svg");
    const TemporaryDirectory scratch("lut-scalable-icon");
    const fs::path png = scratch.Path() / "icon.png";
    // The result is 0 only if the shell found the renderer and it succeeded, so a machine without
    // rsvg-convert fails here.
    const int status = std::system(
        ("rsvg-convert -w 128 -h 128 -o '" + png.string() + "' '" + svg.string() + "'").c_str());
    ASSERT_EQ(status, 0) << "rsvg-convert could not draw " << svg;
    const QImage picture(QString::fromStdString(png.string()));
    // At four times the source's size each source pixel covers a block of 4 by 4, and a blurred
    // edge between blocks would fail the exact comparison.
    EXPECT_TRUE(IsScaledFrom(picture, Source(icon128_32_xpm), 128));
}

}  // namespace
