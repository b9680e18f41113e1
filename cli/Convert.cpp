#include "cli/Convert.h"

#include <unistd.h>

#include "cli/Inputs.h"
#include "cli/Progress.h"
#include "cli/Report.h"
#include "cli/Stdout.h"
#include "cli/Texts.h"

namespace cli {

namespace {

// "AmbiX", or what FuMa is called where it is said: the convention, or the file's kind.
std::string NameOf(bformat::Convention c, Text fuma) {
    return c == bformat::Convention::Ambix ? Say<Text::Ambix>()
           : fuma == Text::Fuma            ? Say<Text::Fuma>()
                                           : Say<Text::BFormat>();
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
    std::string_view command) {
    if (h.bFormat && from == bformat::Convention::Ambix) {
        Misused(file, Say<Text::MarkedNotAmbix>(), command);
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
            return Misused(options.input, Say<Text::ConventionUnknown>(), "convert");
        case bformat::Unplannable::CapsulesNotFour:
            Diagnose(options.input, Say<Text::SourceNotFourCapsules>(std::to_string(channels)));
            return kFailed;
        case bformat::Unplannable::NothingToConvert:
            return Misused(options.input,
                           Say<Text::NothingToConvert>(NameOf(options.to, Text::Fuma)), "convert");
        default:
            Diagnose(options.input, Say<Text::NoOtherForm>(std::to_string(channels)));
            return kFailed;
    }
}

// Every channel of `file`, as a request's source.
void AskOfSource(bformat::Request& request, const std::string& file, const Header& h,
                 std::optional<bformat::Convention> from) {
    request.source = file;
    request.sourceChannels = h.channels;
    request.from = from;
    request.blockBytes = kBlockBytes;
}

}  // namespace

int Convert(const ConvertOptions& options) {
    const auto header = ReadHeader(options.input);
    if (!header) return kFailed;
    if (options.aformat && header->bFormat) {
        return Misused(options.input, Say<Text::MarkedNotCapsules>(), "convert");
    }
    // Capsules have no convention.
    std::optional<bformat::Convention> from;
    if (!options.aformat) {
        const auto marked = ConventionOf(options.input, *header, options.from, "convert");
        if (!marked) return kUsage;
        from = *marked;
    }
    bformat::Request request;
    Ask(request, options);
    AskOfSource(request, options.input, *header, from);
    request.form =
        options.to == bformat::Convention::Ambix ? bformat::Form::Ambix : bformat::Form::Fuma;
    bformat::Plan plan(std::move(request));
    if (const auto why = plan.Problem()) return SayUnplannable(*why, options, header->channels);

    Progress progress(ShowProgress(options.quiet));
    Report report(progress);
    report.SetOutputName(options.output);
    report.NameInputs(plan);
    report.SetWriteLabel(Say<Text::BarConvert>());
    Written written;
    const int status = StatusOf(plan.Run(report), report, written);
    return Summarised(status, options.output, written, LayoutOf(plan), options.quiet);
}

int Split(const SplitOptions& options) {
    const auto header = ReadHeader(options.input);
    if (!header) return kFailed;
    const auto from = ConventionOf(options.input, *header, options.from, "split");
    if (!from) return kUsage;
    bformat::Request request;
    AskOfSource(request, options.input, *header, *from);
    request.form = bformat::Form::Split;
    request.output = options.prefix;
    request.sync = options.sync;
    bformat::Plan plan(std::move(request));

    Progress progress(ShowProgress(options.quiet));
    Report report(progress);
    report.NameInputs(plan);
    report.SetWriteLabel(Say<Text::BarSplit>());
    Written written;
    const bformat::PlanResult result = plan.Run(report);
    const int status = StatusOf(result, report, written);
    // Every file is one channel of the same input: they share its frames and samples.
    written = {result.frames, result.rate, result.samples, {}};
    int summarised = 0;
    for (const std::string& file : result.written)
        summarised = Summarised(result.durable ? kDone : kNotDurable, file, written,
                                Say<Text::Mono>(), options.quiet);
    // Otherwise none of the files was put in place.
    if (Wrote(status)) return summarised;
    return status;
}

}  // namespace cli
