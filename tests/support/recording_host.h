// A host for the update that records what a user would have seen, in order, on a timeline
// that the progress display it opens writes to as well: "press started", "versions
// |SLTA7180", "progress open 1000", "pos 0", "advance", "progress closed", "message 2024",
// "press ended". What a host may show beside that (the waits for a busy printer, the reasons,
// the marker, the data sent) is kept apart from the timeline, in lists of its own.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "update/update_host.h"

class RecordingHost : public UpdateHost {
  public:
    void ShowMessage(UINT id) override {
        messages.push_back(id);
        timeline.push_back("message " + std::to_string(id));
    }
    void ShowVersions(const std::string& before, const std::string& after) override {
        shownBefore = before;
        shownAfter = after;
        timeline.push_back("versions " + before + "|" + after);
    }
    void PressStarted() override {
        pressRunning = true;
        timeline.push_back("press started");
    }
    void PressEnded() override {
        pressRunning = false;
        timeline.push_back("press ended");
    }
    std::unique_ptr<UpdateProgress> OpenProgress(UINT titleId) override;
    void WaitingForPrinter(DWORD elapsedMs, DWORD limitMs) override {
        waits.emplace_back(elapsedMs, limitMs);
    }
    void PrinterStateNotChecked(const char* markerName) override { markers.push_back(markerName); }
    void ShowReason(const std::string& reason) override {
        // With the number of messages shown before it, to tell which message it came with.
        reasons.emplace_back(messages.size(), reason);
    }

    // Whether OpenProgress succeeds.
    bool progressCreates = true;

    std::vector<std::string> timeline;
    // The catalogue ids of the messages shown.
    std::vector<UINT> messages;
    std::vector<std::pair<DWORD, DWORD>> waits;
    std::vector<std::string> markers;
    std::vector<std::pair<std::size_t, std::string>> reasons;
    // DataSent's and VerificationWaited's arguments, in order.
    std::vector<std::pair<DWORD, DWORD>> dataSent;
    std::vector<std::pair<DWORD, DWORD>> verificationWaits;
    std::string shownBefore;
    std::string shownAfter;
    bool pressRunning = false;
    int progressWindowsOpened = 0;
    int progressWindowsAlive = 0;
};

class RecordingProgress : public UpdateProgress {
  public:
    explicit RecordingProgress(RecordingHost& host) : host(host) { ++host.progressWindowsAlive; }
    ~RecordingProgress() override {
        --host.progressWindowsAlive;
        host.timeline.push_back("progress closed");
    }

    void SetRange(int lower, int upper) override {
        host.timeline.push_back("range " + std::to_string(lower) + " " + std::to_string(upper));
    }
    void SetPos(int pos) override { host.timeline.push_back("pos " + std::to_string(pos)); }
    void SetMessage(UINT textId) override {
        host.timeline.push_back("progress message " + std::to_string(textId));
    }
    void StartClock(DWORD start, DWORD duration) override {
        host.timeline.push_back("clock " + std::to_string(start) + " " + std::to_string(duration));
    }
    void AdvanceByTime() override { host.timeline.push_back("advance"); }
    void DataSent(DWORD sent, DWORD total) override { host.dataSent.emplace_back(sent, total); }
    void VerificationWaited(DWORD elapsedMs, DWORD waitMs) override {
        host.verificationWaits.emplace_back(elapsedMs, waitMs);
    }

  private:
    RecordingHost& host;
};

inline std::unique_ptr<UpdateProgress> RecordingHost::OpenProgress(UINT titleId) {
    timeline.push_back("progress open " + std::to_string(titleId));
    if (!progressCreates) {
        return nullptr;
    }
    ++progressWindowsOpened;
    return std::make_unique<RecordingProgress>(*this);
}
