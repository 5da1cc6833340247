#include "platform/system/process_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/system/private_directory.h"

namespace {

constexpr const char* kSuffix = ".lock";

std::string FileNameOf(const std::string& name) {
    return name + kSuffix;
}

// Whether the name in the directory still names the file that descriptor holds: a lock taken
// on a file that someone took away just before is no lock that anyone else can find.
bool StillNamed(int directory, const std::string& fileName, int descriptor) {
    struct stat named {};
    struct stat held {};
    return fstatat(directory, fileName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           fstat(descriptor, &held) == 0 && named.st_dev == held.st_dev &&
           named.st_ino == held.st_ino;
}

// Opens the lock file of that name without following a link and without waiting, and only
// when it is a regular file.
FileDescriptor OpenLockFile(int directory, const std::string& fileName, int flags) {
    FileDescriptor file(openat(directory, fileName.c_str(),
                               flags | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0600));
    struct stat info {};
    if (!file.Valid() || fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return {};
    }
    return file;
}

// Locks the file when its holder has gone and then takes it away; true when it was free.
bool RemoveWhenFree(int directory, const std::string& fileName, const FileDescriptor& file) {
    if (flock(file.Get(), LOCK_EX | LOCK_NB) != 0) {
        return false;
    }
    // Taken away only while it is still this file: another prober may have been first.
    if (StillNamed(directory, fileName, file.Get())) {
        unlinkat(directory, fileName.c_str(), 0);
    }
    return true;
}

}  // namespace

bool IsProcessLockName(const std::string& name) {
    if (name.empty() || name.size() > 64) {
        return false;
    }
    for (const char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

ProcessLock& ProcessLock::operator=(ProcessLock&& other) noexcept {
    if (this != &other) {
        Release();
        path = std::move(other.path);
        file = std::move(other.file);
    }
    return *this;
}

bool ProcessLock::Take(const std::string& directory, const std::string& name, std::string& error) {
    Release();
    if (!IsProcessLockName(name)) {
        error = "'" + name + "' cannot name a lock file";
        return false;
    }
    if (!MakePrivateDirectories(directory, error)) {
        return false;
    }
    const FileDescriptor place = OpenPrivateDirectory(directory, getuid(), error);
    if (!place.Valid()) {
        return false;
    }
    const std::string fileName = FileNameOf(name);
    // A prober that found the file free in the moment between its making and its locking may
    // have taken it away: then it is made again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        FileDescriptor held = OpenLockFile(place.Get(), fileName, O_RDWR | O_CREAT);
        if (!held.Valid()) {
            error = "cannot make " + directory + "/" + fileName + ": " + std::strerror(errno);
            return false;
        }
        if (flock(held.Get(), LOCK_EX | LOCK_NB) != 0) {
            error = directory + "/" + fileName + " is held by another process";
            return false;
        }
        if (StillNamed(place.Get(), fileName, held.Get())) {
            path = directory + "/" + fileName;
            file = std::move(held);
            return true;
        }
    }
    error = "cannot keep " + directory + "/" + fileName + ": it is taken away as it is made";
    return false;
}

void ProcessLock::Release() {
    if (!file.Valid()) {
        return;
    }
    // Taken away while still held, so that nobody finds it free in between.
    unlink(path.c_str());
    file.Reset();
    path.clear();
}

ProcessLockState ProbeProcessLock(const std::string& directory, const std::string& name,
                                  bool removeWhenFree) {
    if (!IsProcessLockName(name)) {
        return ProcessLockState::Unknown;
    }
    const FileDescriptor place(
        open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    if (!place.Valid()) {
        return errno == ENOENT ? ProcessLockState::Free : ProcessLockState::Unknown;
    }
    const std::string fileName = FileNameOf(name);
    const FileDescriptor file = OpenLockFile(place.Get(), fileName, O_RDONLY);
    if (!file.Valid()) {
        struct stat info {};
        return fstatat(place.Get(), fileName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 &&
                       errno == ENOENT
                   ? ProcessLockState::Free
                   : ProcessLockState::Unknown;
    }
    if (removeWhenFree) {
        return RemoveWhenFree(place.Get(), fileName, file) ? ProcessLockState::Free
                                                           : ProcessLockState::Held;
    }
    // A shared lock is enough to tell, and leaves the file as it is.
    if (flock(file.Get(), LOCK_SH | LOCK_NB) != 0) {
        return errno == EWOULDBLOCK ? ProcessLockState::Held : ProcessLockState::Unknown;
    }
    return ProcessLockState::Free;
}

void RemoveFreeProcessLocks(const std::string& directory) {
    std::string problem;
    const FileDescriptor place = OpenPrivateDirectory(directory, getuid(), problem);
    if (!place.Valid()) {
        return;
    }
    // The listing has a descriptor of its own, so that closing it leaves place open.
    DIR* listing = fdopendir(dup(place.Get()));
    if (listing == nullptr) {
        return;
    }
    while (const dirent* entry = readdir(listing)) {
        const std::string fileName = entry->d_name;
        const std::size_t suffix = fileName.size() - std::strlen(kSuffix);
        if (fileName.size() <= std::strlen(kSuffix) ||
            fileName.compare(suffix, std::string::npos, kSuffix) != 0 ||
            !IsProcessLockName(fileName.substr(0, suffix))) {
            continue;
        }
        if (const FileDescriptor file = OpenLockFile(place.Get(), fileName, O_RDONLY);
            file.Valid()) {
            RemoveWhenFree(place.Get(), fileName, file);
        }
    }
    closedir(listing);
}
