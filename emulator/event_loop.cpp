#include "emulator/event_loop.h"

#include <algorithm>
#include <cerrno>

namespace emulator {

namespace {

// A host sends its next frame soon after it has read a reply. Waking from sleep costs more
// than anything else in a round trip, so after some work the loop stays awake this long,
// looking without sleeping.
constexpr auto kStayAwake = std::chrono::microseconds(200);

// How often the loop looks whether somebody has removed a device directory, which detaches
// that printer.
constexpr auto kPresenceCheck = std::chrono::milliseconds(250);

int TimeoutUntil(const std::vector<std::unique_ptr<DeviceServer>>& servers, Clock::time_point now,
                 Clock::time_point presenceCheck) {
    Clock::time_point earliest = presenceCheck;
    for (const auto& server : servers) {
        const auto wake = server->WakeTime();
        if (wake && *wake < earliest) {
            earliest = *wake;
        }
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(earliest - now).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60000));
}

}  // namespace

int Serve(std::vector<std::unique_ptr<DeviceServer>>& servers, InterruptionSignals& signals,
          const DeviceServer::Report& report) {
    std::vector<pollfd> entries;
    Clock::time_point awakeUntil;
    Clock::time_point presenceCheck = Clock::now() + kPresenceCheck;
    while (!servers.empty()) {
        entries.assign(1 + servers.size() * DeviceServer::kPollEntries, pollfd{-1, 0, 0});
        entries[0] = {signals.Fd(), POLLIN, 0};
        for (std::size_t i = 0; i < servers.size(); ++i) {
            servers[i]->FillPollEntries(std::span(entries).subspan(
                1 + i * DeviceServer::kPollEntries, DeviceServer::kPollEntries));
        }
        const auto before = Clock::now();
        const int timeout = before < awakeUntil ? 0 : TimeoutUntil(servers, before, presenceCheck);
        const int ready = poll(entries.data(), entries.size(), timeout);
        if (ready < 0 && errno != EINTR) {
            return 0;
        }
        if (ready > 0 && (entries[0].revents & POLLIN)) {
            const int signal = signals.Take();
            if (signal != 0) {
                return signal;
            }
        }
        const auto now = Clock::now();
        bool worked = false;
        for (std::size_t i = 0; i < servers.size(); ++i) {
            worked |= servers[i]->Service(
                std::span<const pollfd>(entries).subspan(1 + i * DeviceServer::kPollEntries,
                                                         DeviceServer::kPollEntries),
                now);
        }
        if (worked) {
            awakeUntil = now + kStayAwake;
        }
        const bool checkPresence = now >= presenceCheck;
        if (checkPresence) {
            presenceCheck = now + kPresenceCheck;
        }
        for (auto server = servers.begin(); server != servers.end();) {
            if ((*server)->HasLeft()) {
                report((*server)->Device().Name() + ": left, detached " +
                       (*server)->Device().Path());
                server = servers.erase(server);
            } else if (checkPresence && !(*server)->Device().StillInPlace()) {
                // Its connections close with it, so the host's open pipes fail as they do
                // when a printer is unplugged.
                report((*server)->Device().Name() + ": device directory removed, detached");
                server = servers.erase(server);
            } else {
                ++server;
            }
        }
    }
    return 0;
}

}  // namespace emulator
