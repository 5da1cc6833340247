#include "cli/on_plug_retry.h"

bool IsWorthAnotherTry(const RunReport& report) {
    // A printer busy past the status poll's limit ends as failed (message 2008) before any
    // data frame, as does a status reply that could not be read: the printer is untouched
    // and worth waiting for. The same ending once writing began is a transfer cut short,
    // which is not waited out.
    if (report.written != Written::No) {
        return false;
    }
    return report.ending == RunEnding::Printing || report.ending == RunEnding::Failed ||
           report.ending == RunEnding::TimeOut || report.ending == RunEnding::InUse;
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
