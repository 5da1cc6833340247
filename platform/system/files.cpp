/*
 * Moves bytes through handles by calling the operations each handle carries, and adds a complete
 * write for plain descriptors and a name test. ReadFile and WriteFile share Transfer, which does
 * the checks and the count reporting, and pass it only the call to make.
 */
#include "platform/system/files.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace {

PlatformHandle* Usable(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    return static_cast<PlatformHandle*>(handle);
}

// One transfer through the handle's own operation; the count moved is reported even when
// the operation fails part way.
template <typename Operation>
BOOL Transfer(HANDLE handle, DWORD* transferred, void* overlapped, Operation operation) {
    // Cleared before the checks, so a refused call reports 0 bytes and not the caller's old value.
    if (transferred != nullptr) {
        *transferred = 0;
    }
    PlatformHandle* object = Usable(handle);
    if (object == nullptr || overlapped != nullptr) {
        return FALSE;
    }
    DWORD moved = 0;
    const bool ok = operation(object, &moved);
    if (transferred != nullptr) {
        *transferred = moved;
    }
    return ok ? TRUE : FALSE;
}

}  // namespace

BOOL WriteFile(HANDLE handle, const void* buffer, DWORD count, DWORD* transferred,
               void* overlapped) {
    return Transfer(handle, transferred, overlapped, [&](PlatformHandle* object, DWORD* moved) {
        // A handle without this operation fails with a count of 0.
        return object->ops->write != nullptr &&
               object->ops->write(object, buffer, count, moved) != 0;
    });
}

BOOL ReadFile(HANDLE handle, void* buffer, DWORD count, DWORD* transferred, void* overlapped) {
    return Transfer(handle, transferred, overlapped, [&](PlatformHandle* object, DWORD* moved) {
        return object->ops->read != nullptr && object->ops->read(object, buffer, count, moved) != 0;
    });
}

BOOL CloseHandle(HANDLE handle) {
    PlatformHandle* object = Usable(handle);
    if (object == nullptr) {
        return FALSE;
    }
    // The operation releases the object itself too, so the handle must not be used again.
    object->ops->close(object);
    return TRUE;
}

bool FileExists(const std::string& name) {
    // Taking an error code keeps this from throwing; a name that cannot be examined counts as not
    // existing.
    std::error_code error;
    // symlink_status: a dangling link is still an entry of that name.
    return std::filesystem::exists(std::filesystem::symlink_status(name, error));
}

bool WriteAll(int descriptor, std::string_view text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // Goes on where the last write stopped: if 4 of 10 bytes went out, the next call offers
        // the 6 from offset 4.
        const ssize_t written = ::write(descriptor, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            if (written == 0) {
                // A write that returns 0 does not set errno, so without this the caller would read
                // a stale reason.
                errno = EIO;
            }
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}
