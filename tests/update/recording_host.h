// A host for the update that records what a user would have seen, in order, on a timeline
// that the progress display it opens writes to as well: "download off", "versions |SLTA7180",
// "progress open 1000", "pos 0", "advance", "progress closed", "message 2024 Success! 48".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "update/update_host.h"

// Stands in for the window during an update: each call is written to the timeline as one line of
// text, and the latest state is kept in plain fields for direct checks. OpenProgress hands out a
// RecordingProgress that holds a reference back to this host, so its lines fall between the host's
// own in the order of the calls. The host must therefore outlive every display it has opened.
class RecordingHost : public UpdateHost {
  public:
    struct Message {
        UINT id;
        std::string caption;
        UINT style;
    };

    void ShowMessage(UINT id, const char* caption, UINT style) override {
        messages.push_back({id, caption, style});
        timeline.push_back("message " + std::to_string(id) + " " + caption + " " +
                           std::to_string(style));
    }
    void ShowVersions(const std::string& before, const std::string& after) override {
        shownBefore = before;
        shownAfter = after;
        timeline.push_back("versions " + before + "|" + after);
    }
    void EnableDownload(bool enable) override {
        downloadEnabled = enable;
        // Either way the focus is dropped, so FocusDownload has to come after EnableDownload for
        // downloadFocused to end up true.
        downloadFocused = false;
        timeline.push_back(enable ? "download on" : "download off");
    }
    void FocusDownload() override {
        downloadFocused = true;
        timeline.push_back("focus");
    }
    // Defined below RecordingProgress, because std::make_unique needs that class complete.
    std::unique_ptr<UpdateProgress> OpenProgress(UINT titleId) override;

    // Whether OpenProgress succeeds.
    bool progressCreates = true;

    std::vector<std::string> timeline;
    std::vector<Message> messages;
    std::string shownBefore;
    std::string shownAfter;
    bool downloadEnabled = true;
    bool downloadFocused = false;
    // Counts successful opens and never goes down, while progressWindowsAlive falls again as
    // displays are destroyed, so 1 and 0 mean one was opened and closed.
    int progressWindowsOpened = 0;
    int progressWindowsAlive = 0;
};

class RecordingProgress : public UpdateProgress {
  public:
    explicit RecordingProgress(RecordingHost& host) : host(host) { ++host.progressWindowsAlive; }
    // Destruction is what closes a display, so the moment the update lets go of its pointer fixes
    // where this line stands in the timeline.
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
    // The attempt is recorded before it can fail. With progressCreates false the timeline shows
    // the opening line, the caller gets null and no closing line follows.
    timeline.push_back("progress open " + std::to_string(titleId));
    if (!progressCreates) {
        return nullptr;
    }
    ++progressWindowsOpened;
    return std::make_unique<RecordingProgress>(*this);
}
