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

namespace cli {

namespace {

// Progress is reported once per 64 KiB of W (and drawn at most once per tenth of a
// percent). How the inputs are read, and the bytes written, do not depend on it.
constexpr std::uint32_t kBlockBytes = 64 * 1024;

constexpr int kFailed = 1;

struct Inputs {
    std::array<DrelWaveFile, 4> waves;
    bformat::Channels channels;

    explicit Inputs(const InputNames& names) {
        for (std::size_t i = 0; i < names.size(); ++i) channels[i] = {&waves[i], names[i]};
    }
};

bool ShowProgress(bool quiet) { return !quiet && isatty(STDERR_FILENO) == 1; }

int Stopped(const std::string& file, const std::string& what) {
    Diagnose(file, what);
    return 128 + StopSignal();
}

}  // namespace

int Join(const JoinOptions& options) {
    Inputs in(options.inputs);
    Progress progress(ShowProgress(options.quiet));
    Report report(progress);
    report.SetOutputName(options.output);

    bformat::ConvertJob job;
    job.inputs = in.channels;
    DrelWaveFile out;
    job.output = &out;
    job.outputName = options.output;
    job.subFormat = options.quad ? bformat::SubFormat::Quad : bformat::SubFormat::BFormat;
    job.blockBytes = kBlockBytes;

    if (options.normalise) {
        report.SetPass("peak");
        const bformat::PeakResult peak = bformat::MeasurePeak(in.channels, kBlockBytes, report);
        if (peak.outcome == bformat::Outcome::Cancelled)
            return Stopped(options.output, "interrupted; nothing was written");
        if (peak.outcome != bformat::Outcome::Done) return kFailed;
        if (const auto normVal = bformat::NormValFor(peak.peak)) {
            job.normalise = true;
            job.normVal = *normVal;
        } else {
            Diagnose("", "warning: the inputs are silent (peak 0); joined without gain");
        }
        // The join reads the same inputs again; a short one has been told about already.
        report.SetReportShort(false);
    }

    report.SetPass("join");
    WAVEFORMATEXTENSIBLE format{};
    switch (bformat::Convert(job, format, report)) {
        case bformat::Outcome::Done:
            break;
        case bformat::Outcome::Cancelled:
            return Stopped(options.output, "interrupted; nothing was written");
        case bformat::Outcome::Failed:
            return kFailed;
    }
    if (!options.quiet) {
        const std::uint64_t frames = in.waves[0].DataSize() / 2;
        std::printf("%s: %" PRIu64 " frames, %s, %s\n", options.output.c_str(), frames,
                    Duration(frames, format.Format.nSamplesPerSec).c_str(),
                    options.quad ? "quad" : "B-format");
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
    std::printf("peak: %d\n", static_cast<int>(result.peak));
    const auto normVal = bformat::NormValFor(result.peak);
    if (!normVal) {
        FlushOutput();
        Diagnose("", "the inputs are silent (peak 0): no gain can bring them up");
        return Finished(kFailed);
    }
    std::printf("NormVal = %" PRId32 "\n", *normVal);
    return Finished(0);
}

}  // namespace cli
