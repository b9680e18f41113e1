#include "cli/Inputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "bformat/Layout.h"
#include "cli/Signals.h"
#include "cli/Stdout.h"
#include "cli/Text.h"
#include "wave/Reason.h"

namespace cli {

namespace {

bool Exists(const std::string& name) {
    struct stat st {};
    return stat(name.c_str(), &st) == 0;
}

}  // namespace

std::string SetText(std::string_view set) {
    std::string spaced;
    for (const char c : set) {
        if (!spaced.empty()) spaced += ' ';
        spaced += c;
    }
    return spaced;
}

std::optional<std::vector<std::string>> PartsOf(const std::string& name) {
    if (Exists(name) || name.find('+') == std::string::npos) return std::vector<std::string>{name};
    std::vector<std::string> parts;
    for (std::size_t from = 0;;) {
        const std::size_t plus = name.find('+', from);
        parts.push_back(name.substr(from, plus - from));
        if (plus == std::string::npos) break;
        from = plus + 1;
    }
    for (const std::string& part : parts) {
        if (Exists(part)) continue;
        Diagnose(name, "no file has this name, and as parts joined by '+' it names " +
                           (part.empty() ? std::string("an empty part")
                                         : "'" + part + "', which does not exist"));
        return std::nullopt;
    }
    return parts;
}

bool InputFiles::AddSlots(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        const auto parts = PartsOf(name);
        if (!parts) return false;
        std::vector<bformat::Part> continuing;
        for (const std::string& part : *parts)
            continuing.push_back({&waves.emplace_back(), part, 0});
        channels.emplace_back(std::move(continuing), 1);
    }
    return true;
}

void InputFiles::AddChannelsOf(const std::string& name, std::uint16_t count,
                               const std::vector<std::size_t>& order) {
    DrelWaveFile* wave = &waves.emplace_back();
    for (std::size_t c = 0; c < (order.empty() ? count : order.size()); ++c) {
        const auto channel = static_cast<std::uint16_t>(order.empty() ? c : order[c]);
        channels.emplace_back(std::vector<bformat::Part>{{wave, name, channel}}, count);
    }
}

std::optional<std::string_view> SetOf(std::size_t count, const std::string& command) {
    if (const auto set = bformat::FumaSet(count)) return set;
    std::string table;
    for (const std::string_view set : bformat::FumaSets())
        table += "\n  " + std::string(set.size() < 10 ? " " : "") + std::to_string(set.size()) +
                 "  " + SetText(set);
    Diagnose("", std::to_string(count) + (count == 1 ? " input names" : " inputs name") +
                     " no channel set; the inputs are mono files in FuMa order, their count "
                     "saying which set they are:" +
                     table + "\nRun 'ambimux " + command + " --help' for more information.");
    return std::nullopt;
}

double FactorOf(double db) { return std::pow(10.0, db / 20); }

std::optional<int> RefuseClipping(const bformat::ConvertJob& job, const std::string& output,
                                  Report& report) {
    const double norm = job.normalise ? static_cast<double>(job.normVal) / 32768 : 1.0;
    std::vector<double> gains;
    for (const double g : job.gains) gains.push_back(g * norm);
    if (std::none_of(gains.begin(), gains.end(), [](double g) { return g > 1; })) return {};
    if (job.samples && job.samples->encoding == wave::Encoding::Float) return {};

    report.SetPass("measure");
    report.SetInputWarnings(false);
    const bformat::RangeResult range = bformat::MeasureRange(job.inputs, kBlockBytes, report);
    report.SetInputWarnings(true);
    if (range.outcome == bformat::Outcome::Cancelled)
        return Stopped(output, "interrupted; nothing was written");
    if (range.outcome != bformat::Outcome::Done) return kFailed;
    const wave::SampleFormat samples = bformat::AsRead(job.samples.value_or(range.format));
    const auto over = bformat::Overshoot(range.channels, range.format, gains, samples);
    if (!over) return {};
    // Rounded up, so that the gain offered is enough.
    const double db = std::ceil(*over * 100) / 100;
    char text[320];
    std::snprintf(text, sizeof text,
                  "the gains would take samples up to %.2f dB past the full scale of %s "
                  "output; nothing was written. Write float samples (--bits float), or lower "
                  "the level (--gain -%.2f, or lower)",
                  db, SampleText(samples).c_str(), db);
    Diagnose(output, text);
    return kFailed;
}

int Run(const bformat::ConvertJob& job, Report& report, Written& written) {
    const std::string& output = job.outputName;
    const bformat::ConvertResult result = bformat::Convert(job, report);
    switch (result.outcome) {
        case bformat::Outcome::Done:
            break;
        case bformat::Outcome::Cancelled:
            return Stopped(output, "interrupted; nothing was written");
        case bformat::Outcome::Failed:
            return kFailed;
    }
    written = {result.frames, result.format.Format.nSamplesPerSec, result.samples};
    // The file is there and its data on the disk, but a script must not take it for safe
    // (and delete the recordings) when the disk would not say so.
    if (job.output->SyncFailed()) {
        Diagnose(output, wave::WithReason(*job.output) +
                             "; after a machine crash or power cut the name may lead to the "
                             "old file, or to none");
        return kNotDurable;
    }
    return 0;
}

int Summarised(int status, const std::string& output, const Written& written, const char* kind,
               bool quiet) {
    if (status != 0 && status != kNotDurable) return status;
    if (!quiet) {
        std::printf("%s: %" PRIu64 " frames, %s, %s, %s\n", output.c_str(), written.frames,
                    Duration(written.frames, written.rate).c_str(), kind,
                    SampleText(written.samples).c_str());
    }
    return Finished(status, output);
}

int Write(const bformat::ConvertJob& job, Report& report, const char* kind, bool quiet) {
    Written written;
    const int status = Run(job, report, written);
    return Summarised(status, job.outputName, written, kind, quiet);
}

bool ShowProgress(bool quiet) { return !quiet && isatty(STDERR_FILENO) == 1; }

int Stopped(const std::string& file, const std::string& what) {
    Diagnose(file, what);
    return 128 + StopSignal();
}

}  // namespace cli
