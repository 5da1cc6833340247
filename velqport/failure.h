// Why an open came up short: the kind of reason the tool tells apart, and one line of text
// that says which device or path and what went wrong.
#pragma once

#include <string>

#include "velqport/velqport.h"

namespace velqport {

struct Failure {
    VelqportReason kind = VELQPORT_REASON_NONE;
    std::string text;
};

inline Failure Failed(VelqportReason kind, std::string text) {
    return Failure{kind, std::move(text)};
}

}  // namespace velqport
