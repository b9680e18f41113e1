#include "cli/Commands.h"

#include <unistd.h>

#include <cinttypes>
#include <cstdio>

#include "bformat/Ambix.h"
#include "bformat/Engine.h"
#include "cli/Inputs.h"
#include "cli/Progress.h"
#include "cli/Report.h"
#include "cli/Signals.h"
#include "cli/Stdout.h"
#include "cli/Text.h"
#include "wave/Reason.h"

namespace cli {

namespace {

// An integer format's peak is a whole number of steps; a float one a fraction of full scale.
std::string PeakText(double peak, wave::SampleFormat format) {
    char text[32];
    std::snprintf(text, sizeof text, format.encoding == wave::Encoding::Float ? "%.9g" : "%.0f",
                  peak);
    return text;
}

}  // namespace

// With --normalise the peak pass reads the inputs first; what is said about them comes from
// the join, which is what the output was made from.
std::optional<int> Normalise(const JoinOptions& options, Report& report, bformat::ConvertJob& job) {
    report.SetPass("peak");
    report.SetInputWarnings(false);
    const bformat::PeakResult peak = bformat::MeasurePeak(job.inputs, kBlockBytes, report);
    report.SetInputWarnings(true);
    if (peak.outcome == bformat::Outcome::Cancelled)
        return Stopped(options.output, "interrupted; nothing was written");
    if (peak.outcome != bformat::Outcome::Done) return kFailed;
    if (const auto normVal = bformat::NormValFor(peak.peak, peak.format)) {
        job.normalise = true;
        job.normVal = *normVal;
    } else {
        Diagnose("", "warning: the inputs are silent (peak 0); joined without gain");
    }
    return std::nullopt;
}

constexpr const char* kJoinHelp = "\nRun 'ambimux join --help' for more information.";

// What the set can be written as: quad is four speakers, AmbiX holds the full-sphere sets.
bool LayoutFits(const JoinOptions& options, std::string_view set) {
    if (options.quad && set.size() != 4) {
        Diagnose("",
                 "--quad takes 4 inputs (front left, front right, back left, back right), "
                 "not " +
                     std::to_string(set.size()) + kJoinHelp);
        return false;
    }
    if (options.ambix && !bformat::FullSphereOrder(set.size())) {
        Diagnose("", std::to_string(set.size()) + " inputs are the set " + SetText(set) +
                         ", which has no AmbiX form: AmbiX holds the full-sphere sets of the "
                         "first, second and third order only (4, 9 or 16 inputs)" +
                         kJoinHelp);
        return false;
    }
    return true;
}

// The inputs in the output's order with their gains; the report names each by its letter.
void Arrange(const JoinOptions& options, std::string_view set, const bformat::Channels& inputs,
             Report& report, bformat::ConvertJob& job) {
    std::vector<std::size_t> from(set.size());
    for (std::size_t c = 0; c < from.size(); ++c) from[c] = c;
    std::vector<double> gains(set.size(), 1.0);
    if (options.ambix) {
        const auto acn = *bformat::Converting(set.size(), bformat::Convention::Ambix);
        from = acn.from;
        gains = acn.gain;
    }
    std::vector<std::string> names;
    for (std::size_t c = 0; c < from.size(); ++c) {
        job.inputs.push_back(inputs[from[c]]);
        job.channelNames.push_back(options.ambix ? "ACN" + std::to_string(c)
                                                 : std::string(1, set[c]));
        names.push_back(std::string(1, set[from[c]]) + " input");
        gains[c] *= FactorOf(options.gain);
    }
    report.SetSlotNames(names);
    if (options.ambix || options.gain != 0) job.gains = gains;
}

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
    const auto set = SetOf(options.inputs.size(), "join");
    if (!set || !LayoutFits(options, *set)) return kUsage;
    InputFiles in;
    if (!in.AddSlots(options.inputs)) return kFailed;

    bformat::ConvertJob job;
    Arrange(options, *set, in.channels, report, job);
    DrelWaveFile out;
    out.SetSync(options.sync);
    job.output = &out;
    job.outputName = options.output;
    job.subFormat = options.quad    ? bformat::SubFormat::Quad
                    : options.ambix ? bformat::SubFormat::Plain
                                    : bformat::SubFormat::BFormat;
    job.samples = options.samples;
    job.dither = options.dither;
    job.metadata = options.metadata;
    job.blockBytes = kBlockBytes;
    if (options.normalise) {
        if (const auto status = Normalise(options, report, job)) return *status;
    }
    if (const auto status = RefuseClipping(job, options.output, report)) return *status;

    report.SetPass("join");
    return Run(job, report, joined);
}

int Peak(const InputNames& inputs, bool quiet) {
    const auto set = SetOf(inputs.size(), "peak");
    if (!set) return kUsage;
    InputFiles in;
    if (!in.AddSlots(inputs)) return kFailed;
    Progress progress(ShowProgress(quiet));
    Report report(progress);
    std::vector<std::string> names;
    for (const char letter : *set) names.push_back(std::string(1, letter) + " input");
    report.SetSlotNames(names);
    report.SetPass("peak");

    const bformat::PeakResult result = bformat::MeasurePeak(in.channels, kBlockBytes, report);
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
