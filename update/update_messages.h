// The catalogue texts of the update's messages and progress window, and the captions that
// the table of outcomes gives the messages.
#pragma once

#include "platform/system/types.h"

constexpr UINT kMessageNoPrinter = 2000;
constexpr UINT kMessageTwoOrMorePrinters = 2001;
constexpr UINT kMessagePrinting = 2002;
constexpr UINT kMessagePrinterError = 2003;
constexpr UINT kMessageVersionReadFailed = 2004;
constexpr UINT kMessageAlreadyUpToDate = 2005;
constexpr UINT kMessageTimeOut = 2007;
constexpr UINT kMessageFailed = 2008;
constexpr UINT kMessageMenuShown = 2011;
constexpr UINT kMessageSuccess = 2024;
constexpr UINT kMessageUpdating = 2025;
constexpr UINT kMessageInUse = 2026;

// The progress window's title.
constexpr UINT kProgressTitleId = 1000;

inline constexpr const char* kCaptionError = "Error";
inline constexpr const char* kCaptionVersionCheck = "Version Check";
inline constexpr const char* kCaptionSuccess = "Success!";
