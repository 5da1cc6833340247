// The texts a run's reports are shown in: the segments of a check, what a check found, the
// lines of the summary of --all.
#pragma once

#include <string>
#include <vector>

#include "cli/run_report.h"

class CLutUpdate;

// Each segment's names as held and as expected, from the versions the check read.
std::vector<SegmentNames> SegmentsOf(const CLutUpdate& update);
// Those segments as a table with a header line, in columns.
std::vector<std::string> SegmentTable(const std::vector<SegmentNames>& segments);
// What a check found, in a sentence.
std::string CheckFinding(bool updateNeeded);
// The summary of --all: a header, one line per printer (its identifier, its outcome and its
// status, in columns), and the totals of the command's outcomes.
std::vector<std::string> SummaryLines(const std::string& command,
                                      const std::vector<RunReport>& results);
