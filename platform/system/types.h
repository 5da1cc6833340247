// The few scalar types that the tool's Windows-shaped interfaces are written in.
#pragma once

#include <cstdint>

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;

constexpr BOOL FALSE = 0;
constexpr BOOL TRUE = 1;
