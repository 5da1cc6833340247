#include "platform/system/line_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/system/clock.h"
#include "platform/system/file_descriptor.h"
#include "platform/system/files.h"
#include "platform/system/private_directory.h"
#include "platform/system/private_directory_rule.h"

namespace {

// How long a writer waits for the lock that the others share. A writer holds it for the
// moment of one write (a trim, for one read and one write of at most the bound), so a lock
// held longer than this is held by something stuck, and the line is given up on rather than
// holding up the run.
constexpr DWORD kLockWaitMilliseconds = 2000;
constexpr DWORD kLockRetryMilliseconds = 10;

std::string Reason(const std::string& what, const std::string& path, int errorNumber) {
    return what + " " + path + ": " + std::strerror(errorNumber);
}

// Where a log lives and what it is called there.
struct LogPlace {
    std::string directory;
    std::string name;

    static LogPlace Of(const std::string& path) {
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos) {
            return {".", path};
        }
        return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
    }
    std::string PathOf(const std::string& file) const { return directory + "/" + file; }
};

// The file name in the open directory, opened without following a symbolic link and without
// waiting (a FIFO in its place can neither hold the open nor a read or write up), and used only
// when it is a regular file. Invalid, with the reason in error, otherwise.
FileDescriptor OpenRegularFile(int directory, const LogPlace& place, const std::string& name,
                               int flags, std::string& error) {
    FileDescriptor file(openat(directory, name.c_str(),
                               flags | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0600));
    if (!file.Valid()) {
        error = errno == ELOOP ? place.PathOf(name) + " is a symbolic link; it is not used"
                               : Reason("cannot open", place.PathOf(name), errno);
        return {};
    }
    struct stat info {};
    if (fstat(file.Get(), &info) != 0) {
        error = Reason("cannot examine", place.PathOf(name), errno);
        return {};
    }
    if (!S_ISREG(info.st_mode)) {
        error = place.PathOf(name) + " is not a regular file; it is not used";
        return {};
    }
    return file;
}

// Reads to the end, or to limit bytes: a file that something keeps growing is not read for
// ever.
bool ReadAll(int fd, std::string& text, std::uintmax_t limit = UINTMAX_MAX) {
    char buffer[65536];
    for (;;) {
        const std::uintmax_t left = limit - text.size();
        if (left == 0) {
            return true;
        }
        const ssize_t count = read(fd, buffer, std::min<std::uintmax_t>(sizeof(buffer), left));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return false;
        }
        if (count == 0) {
            return true;
        }
        text.append(buffer, static_cast<std::size_t>(count));
    }
}

// Takes the lock (LOCK_SH or LOCK_EX) without ever waiting in the kernel: tried again and
// again, on the process's clock, until the bound. False, with the reason in error, when it
// cannot be had within it.
bool LockWithin(int fd, int operation, const std::string& path, std::string& error) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (flock(fd, operation | LOCK_NB) == 0) {
            return true;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EWOULDBLOCK) {
            error = Reason("cannot lock", path, errno);
            return false;
        }
        if (GetTickCount() - start >= kLockWaitMilliseconds) {
            error = path + " stayed locked by another writer for " +
                    std::to_string(kLockWaitMilliseconds / 1000) + " s";
            return false;
        }
        Sleep(kLockRetryMilliseconds);
    }
}

// The newest whole lines of content that fit in budget bytes, oldest first. A torn last
// line (without its break) is left out.
std::string NewestLines(const std::string& content, std::uintmax_t budget) {
    const std::size_t lastBreak = content.rfind('\n');
    if (lastBreak == std::string::npos) {
        return {};
    }
    const std::size_t end = lastBreak + 1;
    std::size_t begin = end;
    while (begin > 0) {
        const std::size_t previousBreak =
            begin >= 2 ? content.rfind('\n', begin - 2) : std::string::npos;
        const std::size_t lineStart = previousBreak == std::string::npos ? 0 : previousBreak + 1;
        if (end - lineStart > budget) {
            break;
        }
        begin = lineStart;
    }
    return content.substr(begin, end - begin);
}

// Whether the log ends inside a line that a writer left torn.
bool EndsTorn(int fd) {
    struct stat info {};
    char last = '\n';
    return fstat(fd, &info) == 0 && info.st_size > 0 &&
           pread(fd, &last, 1, info.st_size - 1) == 1 && last != '\n';
}

// A new file for the trimmed copy, which is never an existing one: whatever is left under the
// name (a copy of a trim that failed, or a link to some other file) is unlinked, which leaves
// what it named untouched, and the file is then made afresh, exclusively.
FileDescriptor FreshFile(int directory, const LogPlace& place, const std::string& name,
                         std::string& error) {
    if (unlinkat(directory, name.c_str(), 0) != 0 && errno != ENOENT) {
        error = Reason("cannot remove", place.PathOf(name), errno);
        return {};
    }
    return OpenRegularFile(directory, place, name, O_WRONLY | O_CREAT | O_EXCL, error);
}

// Rewrites the log with its newest lines once it has grown past maxBytes; called with the
// lock held exclusively, so no writer is between opening the log and writing to it.
bool TrimLog(int directory, const LogPlace& place, std::uintmax_t maxBytes, std::string& error) {
    const std::string path = place.PathOf(place.name);
    const FileDescriptor log = OpenRegularFile(directory, place, place.name, O_RDONLY, error);
    if (!log.Valid()) {
        return false;
    }
    struct stat info {};
    if (fstat(log.Get(), &info) != 0) {
        error = Reason("cannot examine", path, errno);
        return false;
    }
    if (static_cast<std::uintmax_t>(info.st_size) <= maxBytes) {
        // Another writer has trimmed it meanwhile.
        return true;
    }
    // Only the end that can be kept is read, and the byte before it, which tells whether it
    // begins with a whole line: a log that something has made huge costs no more than one
    // within its bound.
    const std::uintmax_t budget = maxBytes / 2;
    const std::uintmax_t size = static_cast<std::uintmax_t>(info.st_size);
    const std::uintmax_t from = size > budget + 1 ? size - budget - 1 : 0;
    std::string content;
    if (lseek(log.Get(), static_cast<off_t>(from), SEEK_SET) < 0 ||
        !ReadAll(log.Get(), content, size - from)) {
        error = Reason("cannot read", path, errno);
        return false;
    }
    if (from > 0) {
        const std::size_t firstBreak = content.find('\n');
        content.erase(0, firstBreak == std::string::npos ? content.size() : firstBreak + 1);
    }
    const std::string kept = NewestLines(content, budget);
    const std::string temporary = place.name + ".new";
    {
        const FileDescriptor fresh = FreshFile(directory, place, temporary, error);
        if (!fresh.Valid()) {
            return false;
        }
        if (!WriteAll(fresh.Get(), kept) || fsync(fresh.Get()) != 0) {
            error = Reason("cannot write", place.PathOf(temporary), errno);
            unlinkat(directory, temporary.c_str(), 0);
            return false;
        }
    }
    if (renameat(directory, temporary.c_str(), directory, place.name.c_str()) != 0) {
        error = Reason("cannot replace", path, errno);
        unlinkat(directory, temporary.c_str(), 0);
        return false;
    }
    return true;
}

// Whether the open log at path has no name but its own, with its status in info; otherwise the
// reason in error. A second name (a hard link) would be a second file that the lines go into,
// or one that someone else may have made the log into.
bool HasOneName(int log, const std::string& path, struct stat& info, std::string& error) {
    if (fstat(log, &info) != 0) {
        error = Reason("cannot examine", path, errno);
        return false;
    }
    if (info.st_nlink != 1) {
        error = path + " has another name (a hard link); it is not used";
        return false;
    }
    return true;
}

}  // namespace

bool AppendLogLine(const std::string& path, const std::string& line, std::uintmax_t maxBytes,
                   std::string& error) {
    const LogPlace place = LogPlace::Of(path);
    if (!MakePrivateDirectories(place.directory, error)) {
        return false;
    }
    // Everything below goes through this one descriptor of the checked directory, so that the
    // directory cannot be swapped for another between the check and the use.
    const FileDescriptor directory = OpenPrivateDirectory(place.directory, getuid(), error);
    if (!directory.Valid()) {
        return false;
    }
    // Writers share the lock; the one that trims takes it alone. A writer opens the log only
    // once it holds the lock, so it never writes into a file that a trim has just replaced.
    const std::string lockName = place.name + ".lock";
    const FileDescriptor lock =
        OpenRegularFile(directory.Get(), place, lockName, O_RDWR | O_CREAT, error);
    if (!lock.Valid() || !LockWithin(lock.Get(), LOCK_SH, place.PathOf(lockName), error)) {
        return false;
    }
    std::uintmax_t size = 0;
    {
        const FileDescriptor log =
            OpenRegularFile(directory.Get(), place, place.name, O_RDWR | O_APPEND | O_CREAT, error);
        if (!log.Valid()) {
            return false;
        }
        struct stat info {};
        if (!HasOneName(log.Get(), path, info, error)) {
            return false;
        }
        // A line torn by a writer that failed part way is ended first, so that it does not
        // swallow this one. One write, so that the line goes in whole beside other writers.
        const std::string text = EndsTorn(log.Get()) ? '\n' + line : line;
        const ssize_t written = write(log.Get(), text.data(), text.size());
        if (written != static_cast<ssize_t>(text.size())) {
            error = written < 0 ? Reason("cannot write", path, errno)
                                : "cannot write " + path + ": the line went in short";
            return false;
        }
        if (fstat(log.Get(), &info) == 0) {
            size = static_cast<std::uintmax_t>(info.st_size);
        }
    }
    if (size <= maxBytes) {
        return true;
    }
    // Converting the lock lets other holders go first; the trim looks at the size again.
    if (!LockWithin(lock.Get(), LOCK_EX, place.PathOf(lockName), error)) {
        return false;
    }
    return TrimLog(directory.Get(), place, maxBytes, error);
}

namespace {

std::string Refused(const std::string& path, const std::string& why) {
    return path + " " + why + "; it is not used";
}

// Why a log that the caller named is not one to read: it must belong to the user of its
// directory and be writable by nobody else. Empty when it is.
std::string WhyNotItsUsers(const struct stat& info, uid_t user, const std::string& path) {
    const PrivacyFault fault = FaultOfOwnership(info, user);
    if (fault == PrivacyFault::None) {
        return {};
    }
    if (fault == PrivacyFault::OtherOwner) {
        return Refused(
            path, "belongs to user " + std::to_string(info.st_uid) + ", not to its directory's");
    }
    return Refused(path, std::string("is ") + FaultWords(fault));
}

}  // namespace

bool LogReader::Open(const std::string& logPath, LogOwner ownerWanted, std::string& error) {
    path = logPath;
    file.Reset();
    begin = end = 0;
    offset = 0;
    limit = UINTMAX_MAX;
    ended = false;
    lineNumber = 0;
    const LogPlace place = LogPlace::Of(path);
    owner = getuid();
    if (ownerWanted == LogOwner::ItsDirectorysUser) {
        // The directory is looked at again on what is opened; this only tells whose it is.
        struct stat status {};
        if (lstat(place.directory.c_str(), &status) == 0) {
            owner = status.st_uid;
        }
    }
    bool missing = false;
    const FileDescriptor directory = OpenPrivateDirectory(place.directory, owner, error, &missing);
    if (!directory.Valid()) {
        // No directory: nothing has been written yet.
        if (missing) {
            error.clear();
            return true;
        }
        return false;
    }
    FileDescriptor log = OpenRegularFile(directory.Get(), place, place.name, O_RDONLY, error);
    if (!log.Valid()) {
        struct stat info {};
        if (fstatat(directory.Get(), place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 &&
            errno == ENOENT) {
            error.clear();
            return true;
        }
        return false;
    }
    struct stat info {};
    if (!HasOneName(log.Get(), path, info, error)) {
        return false;
    }
    if (ownerWanted == LogOwner::ItsDirectorysUser) {
        error = WhyNotItsUsers(info, owner, path);
        if (!error.empty()) {
            return false;
        }
    }
    file = std::move(log);
    return true;
}

bool LogReader::Fill(std::string& error) {
    if (begin > 0) {
        std::memmove(buffer, buffer + begin, end - begin);
        end -= begin;
        begin = 0;
    }
    while (end < sizeof(buffer) && offset < limit) {
        const std::uintmax_t wanted =
            std::min<std::uintmax_t>(sizeof(buffer) - end, limit - offset);
        const ssize_t count = pread(file.Get(), buffer + end, static_cast<std::size_t>(wanted),
                                    static_cast<off_t>(offset));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            error = Reason("cannot read", path, errno);
            return false;
        }
        if (count == 0) {
            break;
        }
        end += static_cast<std::size_t>(count);
        offset += static_cast<std::uintmax_t>(count);
        return true;
    }
    ended = true;
    if (limit == UINTMAX_MAX) {
        limit = offset;
    }
    return true;
}

LogReader::Result LogReader::Next(std::string& line, std::string& error) {
    if (!file.Valid()) {
        return Result::End;
    }
    bool tooLong = false;
    line.clear();
    for (;;) {
        const char* found =
            static_cast<const char*>(std::memchr(buffer + begin, '\n', end - begin));
        const std::size_t stop = found != nullptr ? static_cast<std::size_t>(found - buffer) : end;
        if (!tooLong) {
            line.append(buffer + begin, stop - begin);
            if (line.size() > kLongestLine) {
                tooLong = true;
                line.clear();
            }
        }
        begin = stop;
        if (found != nullptr) {
            ++begin;
        } else if (!ended) {
            if (!Fill(error)) {
                return Result::Failed;
            }
            if (!ended || begin < end) {
                continue;
            }
        }
        const bool nothing = found == nullptr && line.empty() && !tooLong;
        if (nothing) {
            return Result::End;
        }
        ++lineNumber;
        if (tooLong) {
            return Result::TooLong;
        }
        // An empty line is the break a writer put before its own line when it found the log
        // ending inside one, which it may find while another writer's line is going in.
        if (!line.empty()) {
            return Result::Line;
        }
    }
}

void LogReader::Rewind() {
    begin = end = 0;
    offset = 0;
    ended = false;
    lineNumber = 0;
}

bool ReadLogLines(const std::string& path, std::vector<std::string>& lines, std::string& error) {
    lines.clear();
    LogReader reader;
    if (!reader.Open(path, LogOwner::Caller, error)) {
        return false;
    }
    std::string line;
    for (;;) {
        switch (reader.Next(line, error)) {
            case LogReader::Result::Line:
            case LogReader::Result::TooLong:
                lines.push_back(line);
                break;
            case LogReader::Result::End:
                return true;
            case LogReader::Result::Failed:
                return false;
        }
    }
}
