/*
 * Carries out Win32-style file calls through the table of operations that each handle's object
 * brings along. The handle is checked first, and a refused call returns FALSE without reaching the
 * object.
 */
#include "platform/files.h"

#include <filesystem>
#include <system_error>

namespace {

PlatformHandle* Usable(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    return static_cast<PlatformHandle*>(handle);
}

}  // namespace

BOOL WriteFile(HANDLE handle, const void* buffer, DWORD count, DWORD* transferred,
               void* overlapped) {
    if (transferred != nullptr) {
        *transferred = 0;
    }
    PlatformHandle* object = Usable(handle);
    // Overlapped requests are refused, and a null table entry marks an object that cannot be
    // written to.
    if (object == nullptr || overlapped != nullptr || object->ops->write == nullptr) {
        return FALSE;
    }
    std::uint32_t moved = 0;
    const int ok = object->ops->write(object, buffer, count, &moved);
    // Stored even on failure: if the operation moves 3 of 8 bytes and then fails, the caller gets
    // FALSE and 3.
    if (transferred != nullptr) {
        *transferred = moved;
    }
    return ok != 0 ? TRUE : FALSE;
}

BOOL ReadFile(HANDLE handle, void* buffer, DWORD count, DWORD* transferred, void* overlapped) {
    if (transferred != nullptr) {
        *transferred = 0;
    }
    PlatformHandle* object = Usable(handle);
    if (object == nullptr || overlapped != nullptr || object->ops->read == nullptr) {
        return FALSE;
    }
    std::uint32_t moved = 0;
    const int ok = object->ops->read(object, buffer, count, &moved);
    if (transferred != nullptr) {
        *transferred = moved;
    }
    return ok != 0 ? TRUE : FALSE;
}

BOOL CloseHandle(HANDLE handle) {
    PlatformHandle* object = Usable(handle);
    if (object == nullptr) {
        return FALSE;
    }
    // Called without a null check, so every table must supply close, unlike read and write.
    object->ops->close(object);
    return TRUE;
}

bool FileExists(const std::string& name) {
    // Passing an error code keeps a failed lookup from throwing.
    std::error_code error;
    // symlink_status: a dangling link is still an entry of that name.
    return std::filesystem::exists(std::filesystem::symlink_status(name, error));
}
