#include "velqport/virtual/device_catalog.h"

#include <sys/stat.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/text/printer_identifier.h"
#include "velqport/device_absence.h"
#include "velqport/virtual/device_root.h"
#include "velqport/virtual/id_file.h"
#include "velqport/virtual/socket_handle.h"

namespace velqport {

namespace {

// What one look into a device directory found.
struct Probe {
    // A trusted directory with a well-formed id file, and the identifiers it names.
    bool identified = false;
    DeviceId id;
    // Whether a printer listens there; asked only once the device matches.
    std::optional<bool> listening;
};

// The device directory name under root, opened when it is trusted and its id file names
// identifiers that the selection matches. Nothing connects to a device's sockets but through
// a directory opened here: the identifiers are read from the very directory that is then
// used, so that a device of another product is never connected to, whatever was seen of it
// before. otherProduct tells a trusted device that names other identifiers (or none).
FileDescriptor OpenMatchingDirectory(int root, const std::string& name,
                                     const DeviceSelection& selection, bool& otherProduct) {
    otherProduct = false;
    FileDescriptor device = OpenDeviceDirectory(root, name, DeviceUser());
    if (!device.Valid()) {
        return device;
    }
    const auto id = ReadDeviceId(device.Get());
    if (!id || !selection.Matches(*id)) {
        otherProduct = true;
        return {};
    }
    return device;
}

// Which root a listing is of: another directory, or one whose entries changed, is listed
// again.
struct RootState {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};

    static RootState Of(const struct stat& status) {
        return {status.st_dev, status.st_ino, status.st_mtim};
    }
    bool operator==(const RootState& other) const {
        return device == other.device && inode == other.inode &&
               modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};

// What the current series has seen of the device root.
class SeriesView {
  public:
    // Makes the view one of the root in this state, listing it when it is another one.
    void Follow(int root, const RootState& state) {
        if (listed && state == rootState) {
            return;
        }
        entries = ListDeviceEntries(root);
        probes.assign(entries.size(), std::nullopt);
        rootState = state;
        listed = true;
        matches.clear();
        scanned = 0;
    }

    // The name of the index-th device that the selection matches; null when there is none.
    const std::string* MatchingAt(int root, const DeviceSelection& selection, std::size_t index) {
        if (!(selection == matchedFor)) {
            matchedFor = selection;
            matches.clear();
            scanned = 0;
        }
        while (matches.size() <= index && scanned < entries.size()) {
            if (Matches(root, selection, scanned)) {
                matches.push_back(scanned);
            }
            ++scanned;
        }
        return index < matches.size() ? &entries[matches[index]].name : nullptr;
    }

    std::size_t CountMatching(int root, const DeviceSelection& selection) {
        MatchingAt(root, selection, entries.size());
        return matches.size();
    }

    void Forget() { *this = SeriesView(); }

  private:
    bool Matches(int root, const DeviceSelection& selection, std::size_t position) {
        const std::string& name = entries[position].name;
        const auto& chosen = selection.Chosen();
        if (chosen) {
            DeviceName here;
            here.directory = name;
            if (!NameTheSameDevice(*chosen, here)) {
                return false;
            }
        }
        if (!probes[position]) {
            probes[position] = Look(root, name);
        }
        Probe& probe = *probes[position];
        if (!probe.identified || !selection.Matches(probe.id)) {
            return false;
        }
        if (!probe.listening) {
            bool otherProduct = false;
            const FileDescriptor device =
                OpenMatchingDirectory(root, name, selection, otherProduct);
            probe.listening = device.Valid() && IsListening(device.Get());
        }
        return *probe.listening;
    }

    // Reads the device's identifiers, and connects to nothing.
    static Probe Look(int root, const std::string& name) {
        Probe probe;
        const FileDescriptor device = OpenDeviceDirectory(root, name, DeviceUser());
        if (!device.Valid()) {
            return probe;
        }
        const auto id = ReadDeviceId(device.Get());
        probe.identified = id.has_value();
        probe.id = id.value_or(DeviceId{});
        return probe;
    }

    bool listed = false;
    RootState rootState;
    std::vector<RootEntry> entries;
    std::vector<std::optional<Probe>> probes;
    // The positions in entries of the devices that matchedFor matches, as far as scanned.
    DeviceSelection matchedFor;
    std::vector<std::size_t> matches;
    std::size_t scanned = 0;
};

std::mutex seriesLock;
SeriesView& Series() {
    static SeriesView series;
    return series;
}

// The device root, opened and checked, with the series' view following it; invalid, with
// the reason in failure, when it is not there or not to be trusted. With seriesLock held.
FileDescriptor OpenRootForSeries(Failure& failure) {
    FileDescriptor root = OpenDeviceRoot(DeviceRootOfProcess(), DeviceUser(), failure);
    struct stat status {};
    if (!root.Valid()) {
        return root;
    }
    if (fstat(root.Get(), &status) != 0) {
        failure = Failed(VELQPORT_REASON_DEVICE_ROOT,
                         "the device root " + DeviceRootOfProcess() + " cannot be examined");
        return {};
    }
    Series().Follow(root.Get(), RootState::Of(status));
    return root;
}

}  // namespace

std::uint32_t CountMatchingDevices(const DeviceSelection& selection) {
    const std::lock_guard<std::mutex> lock(seriesLock);
    Failure ignored;
    const FileDescriptor root = OpenRootForSeries(ignored);
    return root.Valid() ? static_cast<std::uint32_t>(Series().CountMatching(root.Get(), selection))
                        : 0;
}

FoundDevice FindMatchingDevice(const DeviceSelection& selection, std::uint32_t index,
                               Failure& failure) {
    const std::lock_guard<std::mutex> lock(seriesLock);
    FoundDevice found;
    const FileDescriptor root = OpenRootForSeries(failure);
    if (!root.Valid()) {
        return found;
    }
    const std::string* name = Series().MatchingAt(root.Get(), selection, index);
    if (name == nullptr) {
        failure = NoDeviceAt(selection, index, "printer", " under " + DeviceRootOfProcess());
        return found;
    }
    found.name = *name;
    // Opened and checked again: what is used is what is checked, now.
    bool otherProduct = false;
    found.directory = OpenMatchingDirectory(root.Get(), found.name, selection, otherProduct);
    if (!found.directory.Valid()) {
        failure = Failed(VELQPORT_REASON_UNPLUGGED,
                         VirtualIdentifier(found.name) +
                             (otherProduct ? " no longer names a printer of the model"
                                           : " went away while being opened"));
    }
    return found;
}

std::string IdentifyMatchingDevice(const DeviceSelection& selection, std::uint32_t index) {
    const std::lock_guard<std::mutex> lock(seriesLock);
    Failure ignored;
    const FileDescriptor root = OpenRootForSeries(ignored);
    if (!root.Valid()) {
        return {};
    }
    const std::string* name = Series().MatchingAt(root.Get(), selection, index);
    return name != nullptr ? VirtualIdentifier(*name) : std::string();
}

void ForgetDevices() {
    const std::lock_guard<std::mutex> lock(seriesLock);
    Series().Forget();
}

}  // namespace velqport
