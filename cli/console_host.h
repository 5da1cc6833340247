// The console as the update's host: each message as its caption and text, the Before and
// After names once known, and the progress of the transfer on standard error. Every call
// of the update into it is a point where an interruption may end the run.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "update/update_host.h"

class ConsoleOutput;
class InterruptionGate;

class ConsoleHost : public UpdateHost {
  public:
    ConsoleHost(ConsoleOutput& output, InterruptionGate& gate) : output(output), gate(gate) {}

    void ShowMessage(UINT id) override;
    void ShowVersions(const std::string& before, const std::string& after) override;
    void PressStarted() override;
    void PressEnded() override;
    // Opening the progress display is the last point before the first data frame: from
    // here on the printer is being written and interruptions are held off.
    std::unique_ptr<UpdateProgress> OpenProgress(UINT titleId) override;

    // The message that ended the run, 0 when none.
    UINT MessageId() const { return messageId; }
    // The printer's first name as read before the transfer, and as read after it.
    const std::optional<std::string>& Before() const { return before; }
    const std::optional<std::string>& After() const { return after; }

  private:
    ConsoleOutput& output;
    InterruptionGate& gate;
    UINT messageId = 0;
    std::optional<std::string> before;
    std::optional<std::string> after;
};

// The progress of one transfer: on a terminal one line with a bar and the percentage,
// rewritten in place; elsewhere a plain line each time the percentage has moved by ten or
// more since the last one, and when it reaches 100.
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

    // The status line for a percentage: the title, a bar and the percentage.
    static std::string BarLine(const std::string& title, int percent);
    // Bar cells for the whole range.
    static constexpr int kBarWidth = 30;
    // The least change of the percentage that a plain line reports.
    static constexpr int kLineStep = 10;

  private:
    void Show(int percent);

    ConsoleOutput& output;
    InterruptionGate& gate;
    std::string title;
    int lower = 0;
    int upper = 100;
    DWORD clockStart = 0;
    DWORD clockDuration = 0;
    std::optional<int> shownPercent;
};
