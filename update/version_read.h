// The printer's LUT versions as the update reads them: the version request, the printer's
// time to answer, and its reply.
#pragma once

#include <string>

#include "protocol/lut_version_record.h"

class CPrinterPort;
class UpdateProgress;

enum class VersionRead { Read, RequestNotWritten, ReplyMissing, ReplyNotUnderstood };

// With a progress display the wait moves its bar; without one it is a single sleep. The
// record is filled only when the result is Read.
VersionRead ReadPrinterVersions(CPrinterPort& port, UpdateProgress* progress,
                                LutVersionRecord& record);

// The versions the update installs: the name that segment index must report (empty for the
// segments that are not compared), and whether a record holds them all.
std::string ExpectedName(unsigned index);
bool IsUpToDate(const LutVersionRecord& record);
