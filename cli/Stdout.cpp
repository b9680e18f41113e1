#include "cli/Stdout.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/Report.h"
#include "cli/Status.h"
#include "cli/Texts.h"

namespace cli {

namespace {

bool flushFailed = false;
// errno of the first flush that failed.
int flushError = 0;

}  // namespace

void FlushOutput() {
    errno = 0;
    if (std::fflush(stdout) == 0 || flushFailed) return;
    flushFailed = true;
    flushError = errno;
}

int Finished(int status, const std::string& written) {
    FlushOutput();
    // A write the C library made on its own, its buffer being full, shows only as the
    // stream's error flag, without a reason.
    if (!flushFailed && std::ferror(stdout) == 0) return status;
    if (flushError == EPIPE) return status;
    const std::string problem = flushError != 0
                                    ? Say<Text::StdoutFailedWhy>(std::strerror(flushError))
                                    : Say<Text::StdoutFailed>();
    if (written.empty()) {
        Diagnose("", problem);
        return kFailed;
    }
    // The status says what became of the file; the lost summary is only a warning.
    Diagnose(written, Say<Text::Warning>(Worded{Say<Text::WrittenBut>(Worded{problem})}));
    return status;
}

}  // namespace cli
