#include "cli/Convert.h"

#include <unistd.h>

#include "cli/Inputs.h"
#include "cli/Progress.h"
#include "cli/Report.h"
#include "cli/Stdout.h"
#include "cli/Text.h"

namespace cli {

namespace {

// "AmbiX", or what FuMa is called where it is said.
const char* NameOf(bformat::Convention c, const char* fuma = "FuMa") {
    return c == bformat::Convention::Ambix ? "AmbiX" : fuma;
}

std::string HelpOf(const std::string& command) {
    return "\nRun 'ambimux " + command + " --help' for more information.";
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

// The source's convention: the B-format mark says FuMa; nothing in a file says AmbiX, so
// for any other file the user must. None, said as a usage error, when the mark and the
// user disagree.
std::optional<std::optional<bformat::Convention>> ConventionOf(
    const std::string& file, const Header& h, std::optional<bformat::Convention> from,
    const std::string& command) {
    if (h.bFormat && from == bformat::Convention::Ambix) {
        Diagnose(file, "it is marked B-format, which is FuMa, not AmbiX" + HelpOf(command));
        return std::nullopt;
    }
    if (h.bFormat) return bformat::Convention::Fuma;
    return std::optional<bformat::Convention>(from);
}

// The plan's refusals of a conversion, and their exit statuses.
int SayUnplannable(bformat::Unplannable why, const ConvertOptions& options,
                   std::uint16_t channels) {
    switch (why) {
        case bformat::Unplannable::ConventionUnknown:
            Diagnose(options.input,
                     "it is not marked B-format, and nothing in a wave file marks AmbiX: say "
                     "which it is with --from ambix or --from fuma" +
                         HelpOf("convert"));
            return kUsage;
        case bformat::Unplannable::CapsulesNotFour:
            Diagnose(options.input, "it has " + std::to_string(channels) +
                                        " channels; A-format is 4, one for each capsule");
            return kFailed;
        case bformat::Unplannable::NothingToConvert:
            Diagnose(options.input, std::string("it is ") + NameOf(options.to) +
                                        " already; there is nothing to convert");
            return kUsage;
        default:
            Diagnose(options.input, "it has " + std::to_string(channels) +
                                        " channels: only the full-sphere sets of 4, 9 or 16 "
                                        "channels have both a FuMa and an AmbiX form");
            return kFailed;
    }
}

// Every channel of `file`, as a request's source.
bformat::Request SourceRequest(const std::string& file, const Header& h,
                               std::optional<bformat::Convention> from) {
    bformat::Request request;
    request.source = file;
    request.sourceChannels = h.channels;
    request.from = from;
    request.blockBytes = kBlockBytes;
    return request;
}

}  // namespace

int Convert(const ConvertOptions& options) {
    const auto header = ReadHeader(options.input);
    if (!header) return kFailed;
    if (options.aformat && header->bFormat) {
        Diagnose(options.input,
                 "it is marked B-format, not A-format: its channels are no capsules'" +
                     HelpOf("convert"));
        return kUsage;
    }
    // Capsules have no convention.
    std::optional<bformat::Convention> from;
    if (!options.aformat) {
        const auto marked = ConventionOf(options.input, *header, options.from, "convert");
        if (!marked) return kUsage;
        from = *marked;
    }
    bformat::Request request = SourceRequest(options.input, *header, from);
    request.aformat = options.aformat;
    request.form =
        options.to == bformat::Convention::Ambix ? bformat::Form::Ambix : bformat::Form::Fuma;
    request.output = options.output;
    request.gainDb = options.gain;
    request.samples = options.samples;
    request.dither = options.dither;
    request.sync = options.sync;
    request.checks.headroom = true;
    bformat::Plan plan(std::move(request));
    if (const auto why = plan.Problem()) return SayUnplannable(*why, options, header->channels);

    Progress progress(ShowProgress(options.quiet));
    Report report(progress);
    report.SetOutputName(options.output);
    report.NameInputs(plan);
    report.SetWriteLabel("convert");
    Written written;
    const int status = StatusOf(plan.Run(report), report, written);
    return Summarised(status, options.output, written, NameOf(options.to, "B-format"),
                      options.quiet);
}

int Split(const SplitOptions& options) {
    const auto header = ReadHeader(options.input);
    if (!header) return kFailed;
    const auto from = ConventionOf(options.input, *header, options.from, "split");
    if (!from) return kUsage;
    bformat::Request request = SourceRequest(options.input, *header, *from);
    request.form = bformat::Form::Split;
    request.output = options.prefix;
    request.sync = options.sync;
    bformat::Plan plan(std::move(request));

    Progress progress(ShowProgress(options.quiet));
    Report report(progress);
    report.NameInputs(plan);
    report.SetWriteLabel("split");
    Written written;
    const bformat::PlanResult result = plan.Run(report);
    const int status = StatusOf(result, report, written);
    // Every file is one channel of the same input: they share its frames and samples.
    written = {result.frames, result.rate, result.samples};
    int summarised = 0;
    for (const std::string& file : result.written)
        summarised =
            Summarised(result.durable ? 0 : kNotDurable, file, written, "mono", options.quiet);
    // Otherwise none of the files was put in place.
    if (status == 0 || status == kNotDurable) return summarised;
    return status;
}

}  // namespace cli
