#include "cli/on_plug_retry.h"

bool IsWorthAnotherTry(const RunReport& report) {
    // A printer busy past the poll's limit ends with a time-out before any data frame; the
    // same ending after one has gone out is a transfer cut short, which is not waited out.
    if (report.written != Written::No) {
        return false;
    }
    return report.ending == RunEnding::Printing || report.ending == RunEnding::TimeOut ||
           report.ending == RunEnding::InUse;
}

OnPlugVerdict JudgeOnPlugTry(const RunReport& report, int tryNumber) {
    if (report.ok &&
        (report.ending == RunEnding::Updated || report.ending == RunEnding::UpToDate)) {
        return OnPlugVerdict::Done;
    }
    if (!IsWorthAnotherTry(report)) {
        return OnPlugVerdict::Failed;
    }
    return tryNumber < kOnPlugTries ? OnPlugVerdict::TryAgain : OnPlugVerdict::GivenUp;
}

int OnPlugExitStatus(OnPlugVerdict verdict) {
    switch (verdict) {
        case OnPlugVerdict::Done:
            return 0;
        case OnPlugVerdict::TryAgain:
            return 75;
        case OnPlugVerdict::GivenUp:
        case OnPlugVerdict::Failed:
            break;
    }
    return 1;
}
