#include "cli/Commands.h"

#include <unistd.h>

#include <cinttypes>
#include <cstdio>

#include "bformat/Plan.h"
#include "cli/Inputs.h"
#include "cli/Progress.h"
#include "cli/Report.h"
#include "cli/Signals.h"
#include "cli/Stdout.h"
#include "cli/Text.h"

namespace cli {

namespace {

// An integer format's peak is a whole number of steps; a float one a fraction of full scale.
std::string PeakText(double peak, wave::SampleFormat format) {
    char text[32];
    std::snprintf(text, sizeof text, format.encoding == wave::Encoding::Float ? "%.9g" : "%.0f",
                  peak);
    return text;
}

constexpr const char* kJoinHelp = "\nRun 'ambimux join --help' for more information.";

// The plan's refusals of a join, all usage errors: what the set can be written as.
void SayUnplannable(bformat::Unplannable why, std::size_t count, std::string_view set) {
    switch (why) {
        case bformat::Unplannable::NoSet:
            return SayNoSet(count, "join");
        case bformat::Unplannable::CapsulesNotFour:
            return Diagnose("", "--from a-format takes 4 inputs, one for each capsule, not " +
                                    std::to_string(count) + kJoinHelp);
        case bformat::Unplannable::CapsulesToBFormat:
            return Diagnose("", std::string("--from a-format writes B-format (FuMa, or AmbiX "
                                            "with --ambix), not quad") +
                                    kJoinHelp);
        case bformat::Unplannable::QuadNeedsFour:
            return Diagnose("",
                            "--quad takes 4 inputs (front left, front right, back left, back "
                            "right), not " +
                                std::to_string(count) + kJoinHelp);
        default:
            return Diagnose("", std::to_string(count) + " inputs are the set " + SetText(set) +
                                    ", which has no AmbiX form: AmbiX holds the full-sphere "
                                    "sets of the first, second and third order only (4, 9 or "
                                    "16 inputs)" +
                                    kJoinHelp);
    }
}

bformat::Request RequestOf(const JoinOptions& options) {
    bformat::Request request;
    request.inputs = InputsNamed(options.inputs);
    request.form = options.quad    ? bformat::Form::Quad
                   : options.ambix ? bformat::Form::Ambix
                                   : bformat::Form::Fuma;
    request.output = options.output;
    request.gainDb = options.gain;
    request.samples = options.samples;
    request.dither = options.dither;
    request.metadata = options.metadata;
    request.sync = options.sync;
    request.normalise = options.normalise;
    request.checks.headroom = true;
    request.blockBytes = kBlockBytes;
    request.aformat = options.aformat;
    return request;
}

}  // namespace

int Join(const JoinOptions& options) {
    Progress progress(ShowProgress(options.quiet));
    Report report(progress);
    report.SetOutputName(options.output);
    Written joined;
    const int status = JoinWith(options, report, joined);
    return Summarised(status, options.output, joined,
                      options.quad    ? "quad"
                      : options.ambix ? "AmbiX"
                                      : "B-format",
                      options.quiet);
}

int JoinWith(const JoinOptions& options, Report& report, Written& joined) {
    bformat::Plan plan(RequestOf(options));
    if (const auto why = plan.Problem()) {
        SayUnplannable(*why, options.inputs.size(), plan.Set());
        return kUsage;
    }
    if (!AllFound(options.inputs)) return kFailed;
    report.NameInputs(plan);
    report.SetWriteLabel("join");
    return StatusOf(plan.Run(report), report, joined);
}

int Peak(const InputNames& inputs, bool quiet) {
    bformat::Request request;
    request.inputs = InputsNamed(inputs);
    request.blockBytes = kBlockBytes;
    bformat::Plan plan(std::move(request));
    if (plan.Problem()) {
        SayNoSet(inputs.size(), "peak");
        return kUsage;
    }
    if (!AllFound(inputs)) return kFailed;
    Progress progress(ShowProgress(quiet));
    Report report(progress);
    report.NameInputs(plan);

    const bformat::PeakResult result = plan.MeasurePeak(report);
    if (result.outcome == bformat::Outcome::Cancelled) return Stopped("", "interrupted");
    if (result.outcome != bformat::Outcome::Done) return kFailed;
    std::printf("peak: %s\n", PeakText(result.peak, result.format).c_str());
    const auto normVal = bformat::NormValFor(result.peak, result.format);
    if (!normVal) {
        FlushOutput();
        Diagnose("", "the inputs are silent (peak 0): no gain can bring them up");
        return Finished(kFailed);
    }
    std::printf("NormVal = %" PRId64 "\n", *normVal);
    return Finished(0);
}

}  // namespace cli
