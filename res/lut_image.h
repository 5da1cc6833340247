// Where the program keeps the LUT package among its binary resources.
#pragma once

#include "platform/types.h"

constexpr const char* kLutImageResourceType = "BINARY";
constexpr WORD kLutImageResourceId = 129;
