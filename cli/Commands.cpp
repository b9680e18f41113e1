#include "cli/Commands.h"

#include <unistd.h>

#include <cinttypes>
#include <cstdio>

#include "bformat/Engine.h"
#include "cli/Progress.h"
#include "cli/Report.h"
#include "cli/Signals.h"
#include "cli/Stdout.h"
#include "cli/Text.h"
#include "wave/Reason.h"

namespace cli {

namespace {

// Progress is reported once per 64 KiB of W (and drawn at most once per tenth of a
// percent). How the inputs are read, and the bytes written, do not depend on it.
constexpr std::uint32_t kBlockBytes = 64 * 1024;

constexpr int kFailed = 1;
constexpr int kNotDurable = 3;

struct Inputs {
    std::vector<DrelWaveFile> waves;
    bformat::Channels channels;

    explicit Inputs(const InputNames& names) : waves(names.size()) {
        for (std::size_t i = 0; i < names.size(); ++i) channels.push_back({&waves[i], names[i]});
    }
};

bool ShowProgress(bool quiet) { return !quiet && isatty(STDERR_FILENO) == 1; }

// An integer format's peak is a whole number of steps; a float one a fraction of full scale.
std::string PeakText(double peak, wave::SampleFormat format) {
    char text[32];
    std::snprintf(text, sizeof text, format.encoding == wave::Encoding::Float ? "%.9g" : "%.0f",
                  peak);
    return text;
}

int Stopped(const std::string& file, const std::string& what) {
    Diagnose(file, what);
    return 128 + StopSignal();
}

}  // namespace

// With --normalise the peak pass reads the inputs first; what is said about them comes from
// the join, which is what the output was made from.
std::optional<int> Normalise(const JoinOptions& options, const Inputs& in, Report& report,
                             bformat::ConvertJob& job) {
    report.SetPass("peak");
    report.SetInputWarnings(false);
    const bformat::PeakResult peak = bformat::MeasurePeak(in.channels, kBlockBytes, report);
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

int Join(const JoinOptions& options) {
    Inputs in(options.inputs);
    Progress progress(ShowProgress(options.quiet));
    Report report(progress);
    report.SetOutputName(options.output);

    bformat::ConvertJob job;
    job.inputs = in.channels;
    DrelWaveFile out;
    out.SetSync(options.sync);
    job.output = &out;
    job.outputName = options.output;
    job.subFormat = options.quad ? bformat::SubFormat::Quad : bformat::SubFormat::BFormat;
    job.samples = options.samples;
    job.dither = options.dither;
    job.metadata = options.metadata;
    job.blockBytes = kBlockBytes;
    if (options.normalise) {
        if (const auto status = Normalise(options, in, report, job)) return *status;
    }

    report.SetPass("join");
    const bformat::ConvertResult result = bformat::Convert(job, report);
    switch (result.outcome) {
        case bformat::Outcome::Done:
            break;
        case bformat::Outcome::Cancelled:
            return Stopped(options.output, "interrupted; nothing was written");
        case bformat::Outcome::Failed:
            return kFailed;
    }
    if (!options.quiet) {
        std::printf("%s: %" PRIu64 " frames, %s, %s, %s\n", options.output.c_str(), result.frames,
                    Duration(result.frames, result.format.Format.nSamplesPerSec).c_str(),
                    options.quad ? "quad" : "B-format", SampleText(result.samples).c_str());
    }
    // The file is there and its data on the disk, but a script must not take it for safe
    // (and delete the recordings) when the disk would not say so.
    if (out.SyncFailed()) {
        FlushOutput();
        Diagnose(options.output, wave::WithReason(out) +
                                     "; after a machine crash or power cut the name may "
                                     "lead to the old file, or to none");
        return Finished(kNotDurable, options.output);
    }
    return Finished(0, options.output);
}

int Peak(const InputNames& inputs, bool quiet) {
    Inputs in(inputs);
    Progress progress(ShowProgress(quiet));
    Report report(progress);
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
