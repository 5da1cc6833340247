// Times the start-up of the window program against a bare Qt dialog of the same size, with
// the window's first label and its button: from the start of a fresh process until its window
// is first painted on the screen. The program's side runs the program's own start-up (the
// single-instance guard, the binding of the device library, the main window and its modal loop,
// whatever it prepares on the way); the bare side only brings up Qt and shows the dialog. Both are
// this same program, so that loading it costs them alike; the runs alternate, and the medians and
// their ratio are reported, of the wall time and of the CPU time the process has spent by then
// (which a loaded machine leaves as it is). A third kind of run prepares the first press before the
// main window is shown, as the start-up once did, to show what preparing it later saves. Under X,
// as a desktop user runs it, the window system's round trips make most of the wall time.
//
// Run by hand:  QT_QPA_PLATFORM=offscreen bin/startup_benchmark [RUNS]   (default 15 of each)
// or under X:   QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" bin/startup_benchmark
//               [--window-manager PROGRAM] [RUNS]
// (--window-manager starts PROGRAM, such as openbox, on the display for the run, as a desktop
// has one, and ends it after).
#include <sys/wait.h>
#include <time.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/lut_update_app.h"
#include "platform/system/resources.h"
#include "res/built_in_resources.h"
#include "tests/benchmark/window_manager.h"
#include "tests/support/child_process.h"
#include "tests/support/temporary_directory.h"

namespace {

constexpr double kGoal = 1.15;
constexpr const char* kProcessFlag = "--one-process";

double MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double ProcessCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// On the first painting of a window that is on the screen (not one painted off the screen,
// nor one never shown), prints "painted MS CPU_MS WIDTH HEIGHT", MS on the monotonic clock,
// which the starting process shares; then closes the window, after whatever the program had
// queued before, so that the process ends.
class FirstPaintReporter : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (reported || event->type() != QEvent::Paint || widget == nullptr ||
            !widget->isWindow() || !widget->isVisible() ||
            widget->testAttribute(Qt::WA_DontShowOnScreen) || widget->windowHandle() == nullptr ||
            !widget->windowHandle()->isExposed()) {
            return false;
        }
        reported = true;
        std::printf("painted %.3f %.3f %d %d\n", MonotonicMs(), ProcessCpuMs(), widget->width(),
                    widget->height());
        std::fflush(stdout);
        QMetaObject::invokeMethod(
            widget, [widget] { widget->close(); }, Qt::QueuedConnection);
        return false;
    }

  private:
    bool reported = false;
};

void ReportFirstPaint() {
    qApp->installEventFilter(new FirstPaintReporter(qApp));
}

// The start-up's preparation of the first press where it used to be: before the main window
// is shown (here just before, once it is built, where the event system is complete).
class PreparationBeforeTheWindow : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!done && event->type() == QEvent::Show && widget != nullptr && widget->isWindow() &&
            !widget->testAttribute(Qt::WA_DontShowOnScreen)) {
            done = true;
            PrepareFirstPress();
        }
        return false;
    }

  private:
    bool done = false;
};

void PrepareBeforeTheWindow() {
    qApp->installEventFilter(new PreparationBeforeTheWindow(qApp));
}

int RunProgram(int argc, char** argv, bool prepareBeforeTheWindow) {
    CLutUpdateApp app;
    UseProgramResources(BuiltInResources());
    qAddPreRoutine(ReportFirstPaint);
    if (prepareBeforeTheWindow) {
        qAddPreRoutine(PrepareBeforeTheWindow);
    }
    return RunApplication(argc, argv);
}

int RunBareDialog(int argc, char** argv, int width, int height) {
    qAddPreRoutine(ReportFirstPaint);
    QApplication application(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("KORVANDELL HLR7300 LUT Update Tool"));
    dialog.setFixedSize(width, height);
    // The main window's first label and its button, where the window has them (its 258 by 83
    // dialog units scaled to the size it had), so that the bare dialog draws text and a button
    // as the window does, and only the program's own start-up is the difference.
    const auto place = [width, height](QWidget& widget, int x, int y, int w, int h) {
        widget.setGeometry(x * width / 258, y * height / 83, w * width / 258, h * height / 83);
    };
    QLabel label(QStringLiteral("Download Ver.1.00"), &dialog);
    place(label, 14, 11, 129, 8);
    QPushButton button(QStringLiteral("Download"), &dialog);
    button.setDefault(true);
    place(button, 102, 48, 52, 23);
    dialog.exec();
    return 0;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Run {
    bool ok = false;
    double ms = 0;
    double cpuMs = 0;
    int width = 0;
    int height = 0;
};

Run StartOne(const std::filesystem::path& scratch, const std::string& runtimeDirectory,
             const std::vector<std::string>& mode) {
    static int count = 0;
    const std::string output = (scratch / ("run-" + std::to_string(++count))).string();
    ChildOptions options;
    options.arguments = {std::filesystem::read_symlink("/proc/self/exe").string(), kProcessFlag};
    options.arguments.insert(options.arguments.end(), mode.begin(), mode.end());
    options.environment["XDG_RUNTIME_DIR"] = runtimeDirectory;
    options.outputFile = output;
    const double start = MonotonicMs();
    ChildProcess process(options, output + ".err");
    Run run;
    const bool ended = process.WaitForExit(std::chrono::seconds(60));
    double paintedAt = 0;
    std::istringstream lines(ReadWholeFile(output));
    for (std::string line; std::getline(lines, line);) {
        if (std::sscanf(line.c_str(), "painted %lf %lf %d %d", &paintedAt, &run.cpuMs, &run.width,
                        &run.height) == 4) {
            run.ok = true;
        }
    }
    run.ok = run.ok && ended && WIFEXITED(process.Status()) && WEXITSTATUS(process.Status()) == 0;
    run.ms = paintedAt - start;
    if (!run.ok) {
        std::fprintf(stderr, "startup_benchmark: a %s run failed\n%s", mode[0].c_str(),
                     ReadWholeFile(output + ".err").c_str());
    }
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], kProcessFlag) == 0) {
        if (std::strcmp(argv[2], "bare") == 0 && argc > 4) {
            return RunBareDialog(argc, argv, std::atoi(argv[3]), std::atoi(argv[4]));
        }
        return RunProgram(argc, argv, std::strcmp(argv[2], "program-prepared-first") == 0);
    }
    int next = 1;
    std::string windowManagerProgram;
    if (argc > next + 1 && std::strcmp(argv[next], "--window-manager") == 0) {
        windowManagerProgram = argv[next + 1];
        next += 2;
    }
    const int runs = argc > next ? std::max(1, std::atoi(argv[next])) : 15;
    const WindowManager windowManager(windowManagerProgram);
    if (windowManager.Failed()) {
        std::fprintf(stderr, "startup_benchmark: the window manager %s did not start\n",
                     windowManagerProgram.c_str());
        return 1;
    }
    const TemporaryDirectory scratch("lut-startup-benchmark-");
    const TemporaryDirectory runtime("lut-startup-runtime-");

    // The first run of each fills the caches; it only tells the size of the window.
    const Run first = StartOne(scratch.Path(), runtime.Path().string(), {"program"});
    if (!first.ok) {
        return 1;
    }
    const std::vector<std::string> bare = {"bare", std::to_string(first.width),
                                           std::to_string(first.height)};
    if (!StartOne(scratch.Path(), runtime.Path().string(), bare).ok) {
        return 1;
    }
    struct Figures {
        std::vector<double> wallMs;
        std::vector<double> cpuMs;
        void Add(const Run& run) {
            wallMs.push_back(run.ms);
            cpuMs.push_back(run.cpuMs);
        }
    };
    Figures program;
    Figures dialog;
    Figures preparedFirst;
    for (int i = 0; i < runs; ++i) {
        const Run ours = StartOne(scratch.Path(), runtime.Path().string(), {"program"});
        const Run theirs = StartOne(scratch.Path(), runtime.Path().string(), bare);
        const Run before =
            StartOne(scratch.Path(), runtime.Path().string(), {"program-prepared-first"});
        if (!ours.ok || !theirs.ok || !before.ok) {
            return 1;
        }
        std::printf(
            "run %d: program %.1f ms (%.1f CPU), bare dialog %.1f ms (%.1f CPU), prepared "
            "first %.1f ms (%.1f CPU)\n",
            i + 1, ours.ms, ours.cpuMs, theirs.ms, theirs.cpuMs, before.ms, before.cpuMs);
        program.Add(ours);
        dialog.Add(theirs);
        preparedFirst.Add(before);
    }
    std::printf("to the window painted, medians of %d; bare dialog of %dx%d\n", runs, first.width,
                first.height);
    for (const auto& [what, of] :
         {std::pair{"wall", &Figures::wallMs}, std::pair{"CPU", &Figures::cpuMs}}) {
        const double bareMs = Median(dialog.*of);
        const double ratio = Median(program.*of) / bareMs;
        std::printf(
            "  %s: program %.1f ms, bare dialog %.1f ms, %.3f times (goal <= %.2f: %s); "
            "prepared before the window %.1f ms, %.3f times\n",
            what, Median(program.*of), bareMs, ratio, kGoal, ratio <= kGoal ? "met" : "MISSED",
            Median(preparedFirst.*of), Median(preparedFirst.*of) / bareMs);
    }
    return 0;
}
