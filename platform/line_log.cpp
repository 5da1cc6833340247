#include "platform/line_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/file_descriptor.h"

namespace {

std::string Reason(const std::string& what, const std::string& path, int errorNumber) {
    return what + " " + path + ": " + std::strerror(errorNumber);
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

bool ReadAll(int fd, std::string& text) {
    char buffer[65536];
    for (;;) {
        const ssize_t count = read(fd, buffer, sizeof(buffer));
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

bool LockFile(int fd, int operation) {
    while (flock(fd, operation) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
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

// Rewrites the log with its newest lines once it has grown past maxBytes; called with the
// lock held exclusively, so no writer is between opening the log and writing to it.
bool TrimLog(const std::string& path, std::uintmax_t maxBytes, std::string& error) {
    const FileDescriptor log(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!log.Valid()) {
        error = Reason("cannot open", path, errno);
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
    std::string content;
    if (!ReadAll(log.Get(), content)) {
        error = Reason("cannot read", path, errno);
        return false;
    }
    const std::string kept = NewestLines(content, maxBytes / 2);
    const std::string temporary = path + ".new";
    {
        const FileDescriptor fresh(
            open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!fresh.Valid()) {
            error = Reason("cannot create", temporary, errno);
            return false;
        }
        if (!WriteAll(fresh.Get(), kept) || fsync(fresh.Get()) != 0) {
            error = Reason("cannot write", temporary, errno);
            unlink(temporary.c_str());
            return false;
        }
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        error = Reason("cannot replace", path, errno);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool AppendLogLine(const std::string& path, const std::string& line, std::uintmax_t maxBytes,
                   std::string& error) {
    const std::filesystem::path file(path);
    std::error_code made;
    if (file.has_parent_path() && !std::filesystem::exists(file.parent_path(), made)) {
        std::filesystem::create_directories(file.parent_path(), made);
        if (made) {
            error = "cannot create " + file.parent_path().string() + ": " + made.message();
            return false;
        }
        std::filesystem::permissions(file.parent_path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, made);
    }
    // Writers share the lock; the one that trims takes it alone. A writer opens the log only
    // once it holds the lock, so it never writes into a file that a trim has just replaced.
    const std::string lockPath = path + ".lock";
    const FileDescriptor lock(
        open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock.Valid()) {
        error = Reason("cannot open", lockPath, errno);
        return false;
    }
    if (!LockFile(lock.Get(), LOCK_SH)) {
        error = Reason("cannot lock", lockPath, errno);
        return false;
    }
    std::uintmax_t size = 0;
    {
        const FileDescriptor log(
            open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!log.Valid()) {
            error = Reason("cannot open", path, errno);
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
        struct stat info {};
        if (fstat(log.Get(), &info) == 0) {
            size = static_cast<std::uintmax_t>(info.st_size);
        }
    }
    if (size <= maxBytes) {
        return true;
    }
    // Converting the lock lets other holders go first; the trim looks at the size again.
    if (!LockFile(lock.Get(), LOCK_EX)) {
        error = Reason("cannot lock", lockPath, errno);
        return false;
    }
    return TrimLog(path, maxBytes, error);
}

bool ReadLogLines(const std::string& path, std::vector<std::string>& lines, std::string& error) {
    lines.clear();
    const FileDescriptor log(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!log.Valid()) {
        if (errno == ENOENT) {
            return true;
        }
        error = Reason("cannot open", path, errno);
        return false;
    }
    std::string content;
    if (!ReadAll(log.Get(), content)) {
        error = Reason("cannot read", path, errno);
        return false;
    }
    std::size_t begin = 0;
    while (begin < content.size()) {
        std::size_t end = content.find('\n', begin);
        if (end == std::string::npos) {
            end = content.size();
        }
        // An empty line is the break a writer put before its own line when it found the log
        // ending inside one, which it may find while another writer's line is going in.
        if (end > begin) {
            lines.push_back(content.substr(begin, end - begin));
        }
        begin = end + 1;
    }
    return true;
}
