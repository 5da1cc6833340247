// The styles of a message box: what the update asks for, whoever shows the box.
#pragma once

#include "platform/system/types.h"

constexpr UINT MB_OK = 0x00;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
