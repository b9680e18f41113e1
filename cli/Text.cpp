/*
 * Words input failures and counts for messages; a wave file's failure is first taken from it by
 * bformat::FailureOf.
 */
#include "cli/Text.h"

#include <cerrno>

#include "wave/DrelWaveFile.h"
#include "wave/Reason.h"

namespace cli {

std::string InputProblem(const DrelWaveFile& wave) {
    return InputProblem(bformat::FailureOf(wave));
}

std::string InputProblem(const bformat::FileFailure& failure) {
    // Seeking in a pipe fails with ESPIPE, whose system message would not tell the user what to
    // do.
    if (failure.system == ESPIPE)
        return "ambimux needs a file it can seek in, not a pipe or FIFO; save the stream to a "
               "file first";
    return wave::WithReason(failure.text, failure.system);
}

std::string Plural(std::size_t n, const char* one) {
    std::string text = std::to_string(n);
    text += ' ';
    text += one;
    if (n != 1) text += 's';
    return text;
}

}  // namespace cli
