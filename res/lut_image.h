// Where the program keeps the LUT package among its binary resources.
#pragma once

#include "platform/system/types.h"

constexpr const char* kLutImageResourceType = "BINARY";
constexpr WORD kLutImageResourceId = 129;
