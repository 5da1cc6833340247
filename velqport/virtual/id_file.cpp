#include "velqport/virtual/id_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system/file_descriptor.h"

namespace velqport {

namespace {

constexpr std::string_view kIdFileName = "id";
// "vvvv:pppp\n"
constexpr std::size_t kIdLineLength = 10;

std::optional<std::uint16_t> ParseHexWord(std::string_view digits) {
    std::uint16_t value = 0;
    for (const char digit : digits) {
        int nibble = 0;
        if (digit >= '0' && digit <= '9') {
            nibble = digit - '0';
        } else if (digit >= 'a' && digit <= 'f') {
            nibble = digit - 'a' + 10;
        } else {
            return std::nullopt;
        }
        value = static_cast<std::uint16_t>(value * 16 + nibble);
    }
    return value;
}

}  // namespace

std::optional<DeviceId> ParseDeviceId(std::string_view content) {
    if (content.size() != kIdLineLength || content[4] != ':' || content[9] != '\n') {
        return std::nullopt;
    }
    const auto vendor = ParseHexWord(content.substr(0, 4));
    const auto product = ParseHexWord(content.substr(5, 4));
    if (!vendor || !product) {
        return std::nullopt;
    }
    return DeviceId{*vendor, *product};
}

std::optional<DeviceId> ReadDeviceId(int deviceDirectory) {
    // Non-blocking, so that a FIFO in place of the file cannot hold the caller up; not through a
    // symbolic link, which could name a file anywhere.
    const FileDescriptor file(openat(deviceDirectory, kIdFileName.data(),
                                     O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    struct stat status {};
    if (!file.Valid() || fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    // One byte more than a well-formed line, so that trailing content shows.
    char content[kIdLineLength + 1];
    std::size_t length = 0;
    while (length < sizeof(content)) {
        const ssize_t got = read(file.Get(), content + length, sizeof(content) - length);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        length += static_cast<std::size_t>(got);
    }
    return ParseDeviceId(std::string_view(content, length));
}

}  // namespace velqport
