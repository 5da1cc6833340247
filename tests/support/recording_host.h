// A host for the update that records what a user would have seen, in order, on a timeline
// that the progress display it opens writes to as well: "press started", "versions
// |SLTA7180", "progress open 1000", "pos 0", "advance", "progress closed", "message 2024",
// "press ended".
#pragma once

#include <memory>
#include <string>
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

    // Whether OpenProgress succeeds.
    bool progressCreates = true;

    std::vector<std::string> timeline;
    // The catalogue ids of the messages shown.
    std::vector<UINT> messages;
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
