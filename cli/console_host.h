// The console as the update's host: each message and the reason for it, the Before and After
// names once known, what the update waits for, and how far the transfer has got, on standard
// error. Every call of the update into it runs under the interruption gate's hold.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "update/update_host.h"

class CLutUpdate;
class ConsoleOutput;
class InterruptionGate;
class RunHistory;

class ConsoleHost : public UpdateHost {
  public:
    ConsoleHost(ConsoleOutput& output, InterruptionGate& gate,
                std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now())
        : output(output), gate(gate), start(start) {}

    // The update whose versions this host shows (After only once that update has read it
    // back); set before its press.
    void ShowVersionsOf(const CLutUpdate& shown) { update = &shown; }
    // The run's lines in the history, where the start of writing is recorded.
    void RecordStartIn(RunHistory& runLines) { lines = &runLines; }
    // Told, besides the history, that writing begins, with the report as it reads then.
    void AnnounceStartTo(std::function<void(const UpdateReport&)> listener) {
        startListener = std::move(listener);
    }

    void ShowMessage(UINT id) override;
    void ShowVersions(const std::string& before, const std::string& after) override;
    void PressStarted() override;
    void PressEnded() override;
    std::unique_ptr<UpdateProgress> OpenProgress(UINT titleId) override;
    // Just before the first data frame: from here on the printer is being written and
    // interruptions are held off, unless one came first.
    bool BeginWriting() override;
    void WaitingForPrinter(DWORD elapsedMs, DWORD limitMs) override;
    void PrinterStateNotChecked(const char* markerName) override;
    void ShowReason(const std::string& reason) override;
    void FrameMoved(const FrameTrace& trace) override;
    void WritingBegins(const UpdateReport& report) override;

    // The line for a message: its caption and text, the caption left out when the text
    // begins with it already ("Success!" and "Success!\n...").
    static std::string MessageLine(const char* caption, const std::string& text);
    // The waiting line: how long the printer has been busy of the longest wait for it.
    static std::string WaitingLine(DWORD elapsedMs, DWORD limitMs);
    // The trace line of one transfer, with the time since the start of the run.
    static std::string TraceLine(const FrameTrace& trace, std::chrono::milliseconds sinceStart);

    // Where lines are not rewritten, the waiting line is written again once this much more
    // of the wait has passed.
    static constexpr DWORD kWaitingLineStepMs = 5000;

  private:
    // A waiting line shown on the status line stays on screen as it last was.
    void EndWaiting();

    ConsoleOutput& output;
    InterruptionGate& gate;
    std::chrono::steady_clock::time_point start;
    const CLutUpdate* update = nullptr;
    RunHistory* lines = nullptr;
    std::function<void(const UpdateReport&)> startListener;
    std::string pendingReason;
    // The names already on the screen.
    std::string shownBefore;
    bool afterShown = false;
    bool waiting = false;
    std::optional<DWORD> waitingLineShownAt;
};

// The progress of one transfer, as the data really goes: the share of the image sent, then
// the wait for the printer's versions, then the versions read back and the end. On a
// terminal that rewrites lines one line with a bar and the percentage; elsewhere a plain line
// each time the percentage has moved by ten or more since the last one, and when it reaches
// 100. The clock that moves the window's bar moves nothing here.
class ConsoleProgress : public UpdateProgress {
  public:
    ConsoleProgress(ConsoleOutput& output, InterruptionGate& gate, std::string title)
        : output(output), gate(gate), title(std::move(title)) {}
    ~ConsoleProgress() override;

    void SetRange(int lowerBound, int upperBound) override;
    void SetPos(int pos) override;
    void SetMessage(UINT textId) override;
    void StartClock(DWORD start, DWORD duration) override;
    void AdvanceByTime() override;
    void DataSent(DWORD sent, DWORD total) override;
    void VerificationWaited(DWORD elapsedMs, DWORD waitMs) override;

    // The status line for a percentage in at most width columns: the title, a bar and the
    // percentage; a shorter bar, or none, where the full one does not fit.
    static std::string BarLine(const std::string& title, int percent, int width);
    // Bar cells for the whole range, where they fit; never fewer than the least.
    static constexpr int kBarWidth = 30;
    static constexpr int kLeastBarWidth = 10;
    // The least change of the percentage that a plain line reports.
    static constexpr int kLineStep = 10;
    // The share of the bar that the data frames fill; the verification fills the rest up to
    // 99, and 100 comes with the end.
    static constexpr int kTransferShare = 90;
    static constexpr int kVerifiedPercent = 99;

  private:
    void Show(int percent);

    ConsoleOutput& output;
    InterruptionGate& gate;
    std::string title;
    int lower = 0;
    int upper = 100;
    std::optional<int> shownPercent;
};
