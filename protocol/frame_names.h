// What a frame on the printer's pipes is, in words, for a trace of the exchange.
#pragma once

#include <span>
#include <string>

#include "platform/system/types.h"

// A request by what it begins with: its command code and, for the fixed requests, which of
// them it is ("EWU command", "GD0 status request", "ST1 data frame, segment 0x02"); bytes
// that are none of the printer's requests are named by their length alone.
std::string RequestName(std::span<const BYTE> frame);

// A reply by the length the host reads ("status reply", "version reply").
std::string ReplyName(DWORD length);
