// File and handle services: transfers on the handles that the device library hands out,
// and the existence test of a named file.
#pragma once

#include <string>
#include <string_view>

#include "platform/system/handle.h"
#include "platform/system/types.h"

// One synchronous transfer through the handle's own operations. The overlapped
// argument exists for the shape of the call only and must be null.
BOOL WriteFile(HANDLE handle, const void* buffer, DWORD count, DWORD* transferred,
               void* overlapped);
BOOL ReadFile(HANDLE handle, void* buffer, DWORD count, DWORD* transferred, void* overlapped);
BOOL CloseHandle(HANDLE handle);

// Writes the whole text to the descriptor, going on after short writes and interruptions.
// False when a write fails, with errno saying why (EIO for a write that took nothing).
bool WriteAll(int descriptor, std::string_view text);

// Whether an entry of that name exists; a relative name is taken relative to the current
// directory, and a directory counts as well.
bool FileExists(const std::string& name);
