#include "cli/run_report_text.h"

#include "cli/console_output.h"
#include "cli/text_columns.h"
#include "update/lut_segments.h"
#include "update/lut_update.h"
#include "update/run_endings.h"

std::vector<SegmentNames> SegmentsOf(const CLutUpdate& update) {
    std::vector<SegmentNames> segments;
    for (int index = 0; index < kLutSegmentCount; ++index) {
        const bool compared = kLutSegments[static_cast<std::size_t>(index)].updated;
        segments.push_back({index, update.InstalledVersions().Name(index),
                            update.GetExpectedName(static_cast<UINT>(index)), compared});
    }
    return segments;
}

std::vector<std::string> SegmentTable(const std::vector<SegmentNames>& segments) {
    std::vector<std::vector<std::string>> rows = {{"Segment", "Held", "Expected"}};
    for (const SegmentNames& names : segments) {
        // The heading has 7 characters, so segment 3 gets 6 spaces before it. A number must not be
        // longer than the heading, as the unsigned subtraction would wrap.
        std::string number = std::to_string(names.segment);
        // Numbers stand right under their heading.
        number.insert(0, std::string("Segment").size() - number.size(), ' ');
        std::string expected = "(not compared)";
        if (names.compared) {
            // The names are compared as they were read; only the held name's shown form goes
            // through PrintableText.
            expected = names.expected + (names.held == names.expected ? "" : "  differs");
        }
        rows.push_back({number, PrintableText(names.held), expected});
    }
    return AlignColumns(rows);
}

std::string CheckFinding(bool updateNeeded) {
    return updateNeeded ? "An update is needed: the printer does not hold the expected versions."
                        : "No update is needed: the printer holds the expected versions.";
}

std::vector<std::string> SummaryLines(const std::string& command,
                                      const std::vector<RunReport>& results) {
    std::vector<std::vector<std::string>> rows;
    int updated = 0;
    int upToDate = 0;
    int updateNeeded = 0;
    int failed = 0;
    int notBegun = 0;
    for (const RunReport& report : results) {
        const bool begun = report.ending != RunEnding::NotBegun;
        rows.push_back({"", EscapedText(report.id.value_or("?")), report.outcome,
                        report.exitStatus == kNoExitStatus
                            ? "(no status)"
                            : "(status " + std::to_string(report.exitStatus) + ")"});
        updated += report.ending == RunEnding::Updated ? 1 : 0;
        upToDate += report.ending == RunEnding::UpToDate ? 1 : 0;
        updateNeeded += report.ending == RunEnding::UpdateNeeded ? 1 : 0;
        failed += begun && !RowOf(report.ending).success ? 1 : 0;
        notBegun += begun ? 0 : 1;
    }
    std::vector<std::string> lines = {"Summary:"};
    for (std::string& line : AlignColumns(rows)) {
        lines.push_back(std::move(line));
    }
    const std::string counted =
        command == "check"
            ? std::to_string(upToDate) + " up to date, " + std::to_string(updateNeeded) +
                  " update needed"
            : std::to_string(updated) + " updated, " + std::to_string(upToDate) + " up to date";
    std::string total = "Total: " + counted + ", " + std::to_string(failed) + " failed";
    if (notBegun > 0) {
        total += ", " + std::to_string(notBegun) + " not begun";
    }
    lines.push_back(total);
    return lines;
}
