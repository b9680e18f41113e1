/*
 * Runs one join, or one peak scan, from the names on the command line to an exit status. Both
 * expand the names into inputs, build a plan, ask it for its refusals, look for the files and only
 * then run it. Join adds progress and a summary around JoinWith, which a batch can call with a
 * report of its own.
 */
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
    // Nine significant digits are enough to tell any two 32-bit floats apart; an integer peak
    // prints without a fraction, as 32767.
    char text[32];
    std::snprintf(text, sizeof text, format.encoding == wave::Encoding::Float ? "%.9g" : "%.0f",
                  peak);
    return text;
}

// The plan's refusals of a join, all usage errors: what the set can be written as.
std::string UnplannableText(bformat::Unplannable why, std::size_t count, std::string_view set) {
    // JoinWith words `NoSet` itself, so it does not reach the default here, which takes the
    // remaining refusals as a missing AmbiX form.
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

}  // namespace

// Job starts from this by its member initialiser. Peak builds its request without it, as it writes
// no output that could go past full scale.
bformat::Request CommandRequest() {
    bformat::Request request;
    request.checks.headroom = true;
    request.blockBytes = kBlockBytes;
    return request;
}

int Join(const JoinJob& job) {
    Progress progress(ShowProgress(job.quiet));
    Report report(progress);
    report.SetOutputName(job.request.output);
    Written joined;
    const int status = JoinWith(job, report, joined);
    return Summarised(status, job.request.output, joined, joined.layout, job.quiet);
}

int JoinWith(const JoinJob& job, Report& report, Written& joined) {
    bformat::Request request = job.request;
    // Counted after the names are expanded, since one name can give several inputs: four files
    // joined by `+` that mark four channels count as four. It must also come before the move,
    // which takes the request away.
    request.inputs = InputsNamed(job.inputs);
    const std::size_t count = request.inputs.size();
    bformat::Plan plan(std::move(request));
    if (const auto why = plan.Problem())
        return report.Misused(*why == bformat::Unplannable::NoSet
                                  ? NoSetText(count)
                                  : UnplannableText(*why, count, plan.Set()),
                              "join");
    if (!AllFound(job.inputs)) return kFailed;
    report.NameInputs(plan);
    report.NameFirstParts(InputsNamed(job.inputs));
    report.SetWriteLabel(Say<Text::BarJoin>());
    // `job.request` is still whole here, as only the copy was moved into the plan.
    report.SetChosenSamples(job.request.samples);
    // Memory running out fails this join alone: its files, unwound, leave no output
    // behind, and a batch goes on with its other takes.
    try {
        const int status = StatusOf(plan.Run(report), report, joined);
        // Must follow StatusOf, which assigns the whole of `joined` and would wipe a layout set
        // earlier.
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
    // MisusedCount throws, so nothing below runs with a plan that has a problem.
    if (plan.Problem()) MisusedCount(inputs.size(), "peak");
    if (!AllFound(inputs)) return kFailed;
    Progress progress(ShowProgress(quiet));
    Report report(progress);
    report.NameInputs(plan);
    report.NameFirstParts(InputsNamed(inputs));

    const bformat::PeakResult result = plan.MeasurePeak(report);
    if (result.outcome == bformat::Outcome::Cancelled) return Stopped("", Say<Text::Interrupted>());
    if (result.outcome != bformat::Outcome::Done) return kFailed;
    // With no number among the samples there is no peak to print, so this ends before any output.
    if (result.onlyNaN) {
        Diagnose("", Say<Text::PeakNoNumbers>());
        return kFailed;
    }
    std::fputs(Say<Text::PeakIs>(PeakText(result.peak, result.format)).c_str(), stdout);
    const auto normVal = bformat::NormValFor(result.peak, result.format);
    // A silent input has a peak but no factor that could raise it, so the peak line stands and the
    // command still fails. The flush puts that line ahead of the message.
    if (!normVal) {
        FlushOutput();
        Diagnose("", Say<Text::PeakSilent>());
        return Finished(kFailed);
    }
    std::fputs(Say<Text::NormValIs>(std::to_string(*normVal)).c_str(), stdout);
    return Finished(kDone);
}

}  // namespace cli
