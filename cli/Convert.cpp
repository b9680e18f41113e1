#include "cli/Convert.h"

#include <unistd.h>

#include "cli/Inputs.h"
#include "cli/Progress.h"
#include "cli/Report.h"
#include "cli/Stdout.h"
#include "cli/Text.h"

namespace cli {

namespace {

const char* NameOf(bformat::Convention c) {
    return c == bformat::Convention::Ambix ? "AmbiX" : "FuMa";
}

// What the file's header says: its channels, and whether it is marked B-format.
struct Header {
    std::uint16_t channels = 0;
    bool bFormat = false;
};

std::optional<Header> ReadHeader(const std::string& file) {
    DrelWaveFile wave;
    if (Failed(wave.Open(file.c_str(), nullptr, DrelWaveFile::kModeRead))) {
        Diagnose(file, InputProblem(wave));
        return std::nullopt;
    }
    const Header h{wave.Format()->Header().nChannels, wave.IsBFormat()};
    wave.Close();
    return h;
}

// The input's convention: the B-format mark says FuMa; nothing in a file says AmbiX, so
// for any other file the user must. None, said as a usage error, otherwise.
std::optional<std::optional<bformat::Convention>> ConventionOf(
    const std::string& file, const Header& h, std::optional<bformat::Convention> from,
    const std::string& command, bool required) {
    const std::string help = "\nRun 'ambimux " + command + " --help' for more information.";
    if (h.bFormat && from == bformat::Convention::Ambix) {
        Diagnose(file, "it is marked B-format, which is FuMa, not AmbiX" + help);
        return std::nullopt;
    }
    if (h.bFormat) return bformat::Convention::Fuma;
    if (!from && required) {
        Diagnose(file,
                 "it is not marked B-format, and nothing in a wave file marks AmbiX: say which "
                 "it is with --from ambix or --from fuma" +
                     help);
        return std::nullopt;
    }
    return std::optional<bformat::Convention>(from);
}

std::vector<std::string> Repeated(std::size_t n, const std::string& name) {
    return std::vector<std::string>(n, name);
}

}  // namespace

int Convert(const ConvertOptions& options) {
    const auto header = ReadHeader(options.input);
    if (!header) return kFailed;
    const auto from = ConventionOf(options.input, *header, options.from, "convert", true);
    if (!from) return kUsage;
    if (**from == options.to) {
        Diagnose(options.input, std::string("it is ") + NameOf(options.to) +
                                    " already; there is nothing to convert");
        return kUsage;
    }
    const auto reorder = bformat::Converting(header->channels, options.to);
    if (!reorder) {
        Diagnose(options.input, "it has " + std::to_string(header->channels) +
                                    " channels: only the full-sphere sets of 4, 9 or 16 "
                                    "channels have both a FuMa and an AmbiX form");
        return kFailed;
    }
    InputFiles in;
    in.AddChannelsOf(options.input, header->channels, reorder->from);
    Progress progress(ShowProgress(options.quiet));
    Report report(progress);
    report.SetOutputName(options.output);
    report.SetSlotNames(Repeated(header->channels, "input"));

    bformat::ConvertJob job;
    job.inputs = in.channels;
    for (std::size_t c = 0; c < header->channels; ++c) {
        job.gains.push_back(reorder->gain[c] * FactorOf(options.gain));
        job.channelNames.push_back(options.to == bformat::Convention::Ambix
                                       ? "ACN" + std::to_string(c)
                                       : std::string(1, bformat::kFumaLetters[c]));
    }
    DrelWaveFile out;
    out.SetSync(options.sync);
    job.output = &out;
    job.outputName = options.output;
    job.subFormat = options.to == bformat::Convention::Ambix ? bformat::SubFormat::Plain
                                                             : bformat::SubFormat::BFormat;
    job.samples = options.samples;
    job.dither = options.dither;
    job.blockBytes = kBlockBytes;
    if (const auto status = RefuseClipping(job, options.output, report)) return *status;
    report.SetPass("convert");
    return Write(job, report, options.to == bformat::Convention::Ambix ? "AmbiX" : "B-format",
                 options.quiet);
}

namespace {

// Each channel's mark in the split files' names: FuMa letters where the set is known, ACN
// numbers for AmbiX, and the channels' numbers otherwise.
std::vector<std::string> Marks(std::size_t channels, std::optional<bformat::Convention> c) {
    std::vector<std::string> marks;
    const auto set = bformat::FumaSet(channels);
    for (std::size_t k = 0; k < channels; ++k) {
        if (c == bformat::Convention::Ambix)
            marks.push_back("ACN" + std::to_string(k));
        else if (c == bformat::Convention::Fuma && set)
            marks.push_back(std::string(1, (*set)[k]));
        else
            marks.push_back(std::to_string(k + 1));
    }
    return marks;
}

}  // namespace

int Split(const SplitOptions& options) {
    const auto header = ReadHeader(options.input);
    if (!header) return kFailed;
    const auto from = ConventionOf(options.input, *header, options.from, "split", false);
    if (!from) return kUsage;
    const std::vector<std::string> marks = Marks(header->channels, *from);
    std::vector<std::string> written;
    int result = 0;
    for (std::size_t k = 0; k < header->channels; ++k) {
        InputFiles in;
        in.AddChannelsOf(options.input, header->channels, {k});
        Progress progress(ShowProgress(options.quiet));
        Report report(progress);
        bformat::ConvertJob job;
        job.inputs = in.channels;
        job.outputName = options.prefix + "_" + marks[k] + ".wav";
        report.SetOutputName(job.outputName);
        report.SetSlotNames({"input"});
        DrelWaveFile out;
        out.SetSync(options.sync);
        job.output = &out;
        job.subFormat = bformat::SubFormat::Mono;
        // A mono file's recorder chunks would describe another file than this.
        job.metadata = false;
        job.blockBytes = kBlockBytes;
        report.SetPass("split " + marks[k]);
        const int status = Write(job, report, "mono", options.quiet);
        if (status != 0 && status != kNotDurable) {
            if (!written.empty()) {
                std::string files;
                for (const std::string& f : written) files += (files.empty() ? "" : ", ") + f;
                Diagnose("", "the files before it were written: " + files);
            }
            return status;
        }
        if (status == kNotDurable) result = status;
        written.push_back(job.outputName);
    }
    return result;
}

}  // namespace cli
