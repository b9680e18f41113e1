#include "cli/Commands.h"

#include <unistd.h>

#include <cstdio>
#include <new>

#include "bformat/Plan.h"
#include "cli/Inputs.h"
#include "cli/Progress.h"
#include "cli/Report.h"
#include "cli/Signals.h"
#include "cli/Stdout.h"
#include "cli/Texts.h"

namespace cli {

namespace {

// An integer format's peak is a whole number of steps; a float one a fraction of full scale.
std::string PeakText(double peak, wave::SampleFormat format) {
    char text[32];
    std::snprintf(text, sizeof text, format.encoding == wave::Encoding::Float ? "%.9g" : "%.0f",
                  peak);
    return text;
}

// The plan's refusals of a join, all usage errors: what the set can be written as.
std::string UnplannableText(bformat::Unplannable why, std::size_t count, std::string_view set) {
    const std::string n = std::to_string(count);
    switch (why) {
        case bformat::Unplannable::CapsulesNotFour:
            return Say<Text::CapsulesNotFour>(n);
        case bformat::Unplannable::CapsulesToBFormat:
            return Say<Text::CapsulesNotQuad>();
        case bformat::Unplannable::QuadNeedsFour:
            return Say<Text::QuadNotFour>(n);
        default:
            return Say<Text::NoAmbixForm>(n, SetText(set));
    }
}

bformat::Request RequestOf(const JoinOptions& options) {
    bformat::Request request;
    Ask(request, options);
    request.inputs = InputsNamed(options.inputs);
    request.form = FormOf(options);
    request.metadata = options.metadata;
    request.normalise = options.normalise;
    request.checks.names = !options.asGiven;
    return request;
}

}  // namespace

void Ask(bformat::Request& request, const WriteOptions& options) {
    request.output = options.output;
    request.gainDb = options.gain;
    request.samples = options.samples;
    request.dither = options.dither;
    request.sync = options.sync;
    request.from = options.from;
    request.aformat = options.aformat;
    request.checks.headroom = true;
    request.blockBytes = kBlockBytes;
}

bformat::Form FormOf(const JoinOptions& options) {
    return options.quad    ? bformat::Form::Quad
           : options.ambix ? bformat::Form::Ambix
                           : bformat::Form::Fuma;
}

int Join(const JoinOptions& options) {
    Progress progress(ShowProgress(options.quiet));
    Report report(progress);
    report.SetOutputName(options.output);
    Written joined;
    const int status = JoinWith(options, report, joined);
    return Summarised(status, options.output, joined, joined.layout, options.quiet);
}

int JoinWith(const JoinOptions& options, Report& report, Written& joined) {
    bformat::Request request = RequestOf(options);
    const std::size_t count = request.inputs.size();
    bformat::Plan plan(std::move(request));
    if (const auto why = plan.Problem())
        return report.Misused(*why == bformat::Unplannable::NoSet
                                  ? NoSetText(count)
                                  : UnplannableText(*why, count, plan.Set()),
                              "join");
    if (!AllFound(options.inputs)) return kFailed;
    report.NameInputs(plan);
    report.NameFirstParts(InputsNamed(options.inputs));
    report.SetWriteLabel(Say<Text::BarJoin>());
    report.SetChosenSamples(options.samples);
    // Memory running out fails this join alone: its files, unwound, leave no output
    // behind, and a batch goes on with its other takes.
    try {
        const int status = StatusOf(plan.Run(report), report, joined);
        joined.layout = LayoutOf(plan);
        return status;
    } catch (const std::bad_alloc&) {
        report.OutOfMemory();
        return kFailed;
    }
}

int Peak(const InputNames& inputs, bool quiet) {
    bformat::Request request;
    request.inputs = InputsNamed(inputs);
    request.blockBytes = kBlockBytes;
    bformat::Plan plan(std::move(request));
    if (plan.Problem()) return SayNoSet(inputs.size(), "peak");
    if (!AllFound(inputs)) return kFailed;
    Progress progress(ShowProgress(quiet));
    Report report(progress);
    report.NameInputs(plan);
    report.NameFirstParts(InputsNamed(inputs));

    const bformat::PeakResult result = plan.MeasurePeak(report);
    if (result.outcome == bformat::Outcome::Cancelled) return Stopped("", Say<Text::Interrupted>());
    if (result.outcome != bformat::Outcome::Done) return kFailed;
    if (result.onlyNaN) {
        Diagnose("", Say<Text::PeakNoNumbers>());
        return kFailed;
    }
    std::fputs(Say<Text::PeakIs>(PeakText(result.peak, result.format)).c_str(), stdout);
    const auto normVal = bformat::NormValFor(result.peak, result.format);
    if (!normVal) {
        FlushOutput();
        Diagnose("", Say<Text::PeakSilent>());
        return Finished(kFailed);
    }
    std::fputs(Say<Text::NormValIs>(std::to_string(*normVal)).c_str(), stdout);
    return Finished(kDone);
}

}  // namespace cli
