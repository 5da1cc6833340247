// Binding the device library at start-up, against stand-in libraries that lack one entry
// point each.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/lut_update_app.h"
#include "platform/system/library.h"
#include "platform/system/single_instance.h"
#include "platform/window/message_box.h"
#include "tests/support/scoped_current_directory.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temporary_directory.h"
#include "usb/usb_library.h"

namespace {

// The lambda captures this, so an instance must stay where it was constructed. Declaring boxes
// before handler means the vector exists before the lambda can run and is destroyed after it.
struct RecordedBoxes {
    std::vector<MessageBoxRequest> boxes;
    ScopedMessageBoxHandler handler{[this](const MessageBoxRequest& request) {
        boxes.push_back(request);
        return IDOK_RESULT;
    }};
};

// The missing string is both searched for in the captured output and used as the test name's
// suffix, so each must be unique and hold only letters, digits and underscores.
struct MissingEntryRow {
    const char* missing;
    const char* libraryName;
};

class MissingEntryPoint : public ::testing::TestWithParam<MissingEntryRow> {};

TEST_P(MissingEntryPoint, GivesTheNotFoundMessageAndKeepsTheLibraryLoaded) {
    RecordedBoxes recorded;
    UsbLibrary binding;
    // The capture has to begin before the bind, which writes the text, and end with
    // GetCapturedStderr before another capture can start.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(BindUsbLibraryOrWarn(binding, GetParam().libraryName));
    const std::string said = testing::internal::GetCapturedStderr();
    // The terminal hears which file was loaded and which entry point it lacks.
    EXPECT_NE(said.find("hlr7300-lut-update: Velqport.dll Not Found.\n"), std::string::npos)
        << said;
    // The trailing comma ends the match at the full name, so a longer name that merely begins with
    // this one would not pass.
    EXPECT_NE(said.find(std::string("lacks the entry point ") + GetParam().missing + ","),
              std::string::npos)
        << said;
    // The slash demands an absolute path in the report, not the bare name that was asked for.
    EXPECT_NE(said.find("was loaded from /"), std::string::npos) << said;
    // An assertion rather than an expectation, since the lines below index boxes[0].
    ASSERT_EQ(recorded.boxes.size(), 1u);
    EXPECT_EQ(recorded.boxes[0].text, "Velqport.dll Not Found.");
    EXPECT_EQ(recorded.boxes[0].caption, "Error");
    EXPECT_EQ(recorded.boxes[0].style, MB_ICONWARNING);
    EXPECT_EQ(recorded.boxes[0].owner, nullptr);
    // The library loaded and stays recorded, so that it is released at exit.
    EXPECT_NE(binding.module, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    EachOfTheFive, MissingEntryPoint,
    ::testing::Values(MissingEntryRow{"SetVenderID", "FakeVelqport_Without_SetVenderID.dll"},
                      MissingEntryRow{"SetProductID", "FakeVelqport_Without_SetProductID.dll"},
                      MissingEntryRow{"UsbOpenCont", "FakeVelqport_Without_UsbOpenCont.dll"},
                      MissingEntryRow{"UsbOpenBulk", "FakeVelqport_Without_UsbOpenBulk.dll"},
                      MissingEntryRow{"UsbDeviceIoControl",
                                      "FakeVelqport_Without_UsbDeviceIoControl.dll"}),
    [](const auto& info) { return std::string(info.param.missing); });

TEST(UsbBinding, CompleteLibraryBindsAllFiveSilently) {
    RecordedBoxes recorded;
    UsbLibrary binding;
    EXPECT_TRUE(BindUsbLibraryOrWarn(binding, "FakeVelqport_Complete.dll"));
    EXPECT_TRUE(recorded.boxes.empty());
    EXPECT_NE(binding.setVenderID, nullptr);
    EXPECT_NE(binding.setProductID, nullptr);
    EXPECT_NE(binding.usbOpenCont, nullptr);
    EXPECT_NE(binding.usbOpenBulk, nullptr);
    EXPECT_NE(binding.usbDeviceIoControl, nullptr);
    // Calling through the pointer shows that it leads to a working function, which a non-null
    // check alone does not.
    EXPECT_EQ(binding.setVenderID(0x1234), 1u);
}

TEST(UsbBinding, MissingLibraryGivesTheMessageAndHoldsNothing) {
    RecordedBoxes recorded;
    UsbLibrary binding;
    EXPECT_FALSE(BindUsbLibraryOrWarn(binding, "NoSuchLibrary.dll"));
    ASSERT_EQ(recorded.boxes.size(), 1u);
    EXPECT_EQ(recorded.boxes[0].text, "Velqport.dll Not Found.");
    // Unlike a library that lacks an entry point, one that cannot be loaded leaves no handle to
    // release.
    EXPECT_EQ(binding.module, nullptr);
}

// The binding releases its library exactly once: with one reference of the test's own, the
// library must still be loaded after the binding has gone, and gone after the test lets go.
TEST(UsbBinding, ReleasesTheLibraryExactlyOnce) {
    // This is the platform form of the name bound below: lower case, with a lib prefix and .so in
    // place of .dll. The two must be changed together, or the dlopen probes look for a different
    // library.
    const char* fileName = "libfakevelqport_without_usbopenbulk.so";
    RecordedBoxes recorded;
    // The optional lets reset() run the destructor in mid-test, between the probes.
    std::optional<UsbLibrary> binding;
    binding.emplace();
    BindUsbLibraryOrWarn(*binding, "FakeVelqport_Without_UsbOpenBulk.dll");
    ASSERT_NE(binding->module, nullptr);
    // With RTLD_NOLOAD, dlopen loads nothing: it returns a handle only if the library is already
    // resident, and then adds a reference. The count here goes from the binding's 1 to 2; reset()
    // should bring it to 1, whereas a double release would bring it to 0 and make the next probe
    // null.
    void* ownReference = dlopen(fileName, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(ownReference, nullptr);

    binding.reset();
    void* stillLoaded = dlopen(fileName, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(stillLoaded, nullptr) << "released more than once";
    // The successful probe took a reference too. Without giving it back, the count would stay at 1
    // after the last dlclose and the final check would fail.
    if (stillLoaded != nullptr) {
        dlclose(stillLoaded);
    }
    dlclose(ownReference);
    EXPECT_EQ(dlopen(fileName, RTLD_NOW | RTLD_NOLOAD), nullptr) << "never released";
}

struct NameRow {
    const char* given;
    const char* expected;
};

class LibraryName : public ::testing::TestWithParam<NameRow> {};

// A .dll name is matched whatever its case, a name already in .so form passes unchanged, and a
// name containing a slash yields an empty string.
TEST_P(LibraryName, MapsToThePlatformFileName) {
    EXPECT_EQ(PlatformLibraryName(GetParam().given), GetParam().expected);
}

// The given names contain dots and slashes, which test names may not, so the rows are named by
// index, row0 to row5.
INSTANTIATE_TEST_SUITE_P(Names, LibraryName,
                         ::testing::Values(NameRow{"Velqport.dll", "libvelqport.so"},
                                           NameRow{"VELQPORT.DLL", "libvelqport.so"},
                                           NameRow{"libother.so", "libother.so"},
                                           NameRow{"./Velqport.dll", ""},
                                           NameRow{"../lib/Velqport.dll", ""},
                                           NameRow{"/usr/lib/libvelqport.so", ""}),
                         [](const auto& info) { return "row" + std::to_string(info.index); });

// A library that exists only in the current directory is never loaded by bare name.
TEST(LibraryLoading, IgnoresTheCurrentDirectory) {
    Dl_info info{};
    const HMODULE complete = LoadLibraryA("FakeVelqport_Complete.dll");
    ASSERT_NE(complete, nullptr);
    // The address of a symbol inside the library lets dladdr report which file it was loaded from,
    // so the test needs no build path of its own.
    void* symbol = dlsym(complete, "SetVenderID");
    ASSERT_NE(dladdr(symbol, &info), 0);
    // Copied into a path before FreeLibrary, because dli_fname points to memory that may go when
    // the library is unloaded.
    const std::filesystem::path built = info.dli_fname;
    FreeLibrary(complete);
    HMODULE fromCurrentDirectory = nullptr;
    {
        const ScopedCurrentDirectory current;
        std::filesystem::copy_file(built, current.Path() / "libcwdonly.so");
        // CwdOnly.dll maps to libcwdonly.so, the copy just made. The load must happen inside this
        // block, while that directory is current, for a null result to mean anything.
        fromCurrentDirectory = LoadLibraryA("CwdOnly.dll");
    }

    EXPECT_EQ(fromCurrentDirectory, nullptr);
    if (fromCurrentDirectory != nullptr) {
        FreeLibrary(fromCurrentDirectory);
    }
}

}  // namespace

namespace {

// Points the device root and the cache directory (where the single-instance lock lives) at
// folders of this test's own, and the desktop at one of its own, so that parallel test
// programs do not meet.
class PrivateSession {
  public:
    PrivateSession() {
        for (const char* folder : {"run", "devices", "cache"}) {
            std::filesystem::create_directory(root / folder);
            // Replacing the permissions gives exactly owner-only access, whatever the umask left
            // on the new folder.
            std::filesystem::permissions(root / folder, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace);
        }
        environment.Set("XDG_RUNTIME_DIR", (root / "run").string());
        environment.Set("XDG_CACHE_HOME", (root / "cache").string());
        environment.Set("VELQPORT_DEVICE_DIR", (root / "devices").string());
        environment.Set("VELQPORT_BACKEND", "virtual");
        // The process id differs between programs running at the same time, so each gets its own
        // display name.
        environment.Set("DISPLAY", ":" + std::to_string(getpid()));
        environment.Set("WAYLAND_DISPLAY", std::nullopt);
    }

  private:
    // Members are initialised in declaration order: root needs scratch to exist. In reverse,
    // environment is destroyed before the directories its variables name.
    TemporaryDirectory scratch{"lut-session"};
    const std::filesystem::path root = scratch.Path();
    ScopedEnvironment environment;
};

}  // namespace

TEST(Startup, RunsTheMainWindowModallyAsTheMainWindowAndReturnsFalse) {
    PrivateSession session;
    RecordedBoxes recorded;
    CLutUpdateApp app;
    QString titleWhileRunning;
    bool modal = false;
    // Queued before InitInstance because that call returns only once the window has closed. The
    // timer fires when the event loop first runs, records what it sees and closes the window,
    // which lets the call return.
    QTimer::singleShot(0, [&] {
        QWidget* main = AfxGetMainWnd();
        if (main != nullptr) {
            titleWhileRunning = main->windowTitle();
            modal = QApplication::activeModalWidget() == main;
            main->close();
        }
    });
    // A bound on the test: whatever is modal then is closed.
    QTimer::singleShot(5000, [] {
        if (QWidget* modalWindow = QApplication::activeModalWidget()) {
            modalWindow->close();
        }
    });
    // False is the expected result of a normal run here: the whole session takes place inside the
    // call, and no further message loop is wanted.
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(titleWhileRunning, "KORVANDELL HLR7300 LUT Update Tool");
    EXPECT_TRUE(modal);
    EXPECT_EQ(AfxGetMainWnd(), nullptr);
    EXPECT_TRUE(recorded.boxes.empty());
    // The global binding made during start-up outlasts the main window.
    EXPECT_NE(usbLibrary.module, nullptr);
}
