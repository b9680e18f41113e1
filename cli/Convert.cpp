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
// for any other file the user must. A usage error when the mark and the user disagree.
std::optional<bformat::Convention> ConventionOf(const std::string& file, const Header& h,
                                                std::optional<bformat::Convention> from,
                                                std::string_view command) {
    if (h.bFormat && from == bformat::Convention::Ambix)
        Misused(file, Say<Text::MarkedNotAmbix>(), command);
    if (h.bFormat) return bformat::Convention::Fuma;
    return from;
}

// The plan's refusals of a conversion, and their exit statuses.
int SayUnplannable(bformat::Unplannable why, const bformat::Request& request,
                   std::uint16_t channels) {
    switch (why) {
        case bformat::Unplannable::ConventionUnknown:
            Misused(request.source, Say<Text::ConventionUnknown>(), "convert");
        case bformat::Unplannable::CapsulesNotFour:
            Diagnose(request.source, Say<Text::SourceNotFourCapsules>(std::to_string(channels)));
            return kFailed;
        case bformat::Unplannable::NothingToConvert:
            Misused(request.source,
                    Say<Text::NothingToConvert>(
                        NameOf(bformat::Described(request.form).convention, Text::Fuma)),
                    "convert");
        default:
            Diagnose(request.source, Say<Text::NoOtherForm>(std::to_string(channels)));
            return kFailed;
    }
}

}  // namespace

int Convert(const Job& job) {
    bformat::Request request = job.request;
    const auto header = ReadHeader(request.source);
    if (!header) return kFailed;
    if (request.aformat && header->bFormat)
        Misused(request.source, Say<Text::MarkedNotCapsules>(), "convert");
    // Capsules have no convention.
    if (!request.aformat)
        request.from = ConventionOf(request.source, *header, request.from, "convert");
    request.sourceChannels = header->channels;
    const std::string output = request.output;
    bformat::Plan plan(request);
    if (const auto why = plan.Problem()) return SayUnplannable(*why, request, header->channels);

    Progress progress(ShowProgress(job.quiet));
    Report report(progress);
    report.SetOutputName(output);
    report.NameInputs(plan);
    report.SetWriteLabel(Say<Text::BarConvert>());
    Written written;
    const int status = StatusOf(plan.Run(report), report, written);
    return Summarised(status, output, written, LayoutOf(plan), job.quiet);
}

int Split(const Job& job) {
    bformat::Request request = job.request;
    const auto header = ReadHeader(request.source);
    if (!header) return kFailed;
    request.from = ConventionOf(request.source, *header, request.from, "split");
    request.sourceChannels = header->channels;
    request.form = bformat::Form::Split;
    bformat::Plan plan(std::move(request));

    Progress progress(ShowProgress(job.quiet));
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
                                Say<Text::Mono>(), job.quiet);
    // Otherwise none of the files was put in place.
    if (Wrote(status)) return summarised;
    return status;
}

}  // namespace cli
