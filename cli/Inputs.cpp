/*
 * Turns the names on a command line into lists of files, and the result of a plan into an exit
 * status and a summary line. A name stands for one file, for parts of one input, or, when its
 * parts mark different channels, for one input per channel. InputsNamed expands names without
 * complaint and AllFound says what is wrong with them, so a plan's own refusals can come between
 * the two. Usage errors are thrown as Misuse and worded by Said.
 */
#include "cli/Inputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "bformat/Layout.h"
#include "cli/Signals.h"
#include "cli/Stdout.h"
#include "cli/Texts.h"
#include "takes/TakeSets.h"

namespace cli {

namespace {

// Follows links and accepts anything with that name, a folder included. A failure of any kind,
// such as a folder that may not be searched, counts as not there.
bool Exists(const std::string& name) {
    struct stat st {};
    return stat(name.c_str(), &st) == 0;
}

}  // namespace

// The space goes before each letter but the first, so an empty set gives empty text.
std::string SetText(std::string_view set) {
    std::string spaced;
    for (const char c : set) {
        if (!spaced.empty()) spaced += ' ';
        spaced += c;
    }
    return spaced;
}

// The whole name is tried first, so a file with `+` in its own name is never split.
Parts PartsOf(const std::string& name) {
    if (Exists(name) || name.find('+') == std::string::npos) return {{name}, {}};
    std::vector<std::string> parts;
    // For "a.wav+b.wav", `plus` is 5 and the first part is characters 0 to 4; the search resumes
    // at 6 and finds none, and the oversized length makes substr run to the end. A trailing `+`
    // gives an empty part, which is refused below.
    for (std::size_t from = 0;;) {
        const std::size_t plus = name.find('+', from);
        parts.push_back(name.substr(from, plus - from));
        if (plus == std::string::npos) break;
        from = plus + 1;
    }
    for (const std::string& part : parts) {
        if (Exists(part)) continue;
        const std::string which =
            part.empty() ? Say<Text::EmptyPart>() : Say<Text::MissingPart>(part);
        // The name stays as a single file so that the slot still counts as one input and the plan
        // can judge the number of inputs before the missing part is said.
        return {{name}, Say<Text::NoSuchParts>(Worded{which})};
    }
    return {parts, {}};
}

namespace {

// The parts of a name sorted into channels: files joined by `+` that mark different
// channels of one take are each their channel's input, not parts of one.
takes::ByChannel ChannelsOf(const Parts& parts) {
    // A lone file, or a name with a missing part, is not sorted; the empty result has no letters,
    // which callers take as "not channels".
    if (parts.files.size() < 2 || !parts.problem.empty()) return {};
    return takes::SortByChannel({parts.files.begin(), parts.files.end()});
}

std::vector<std::string> Names(const std::vector<std::filesystem::path>& files) {
    return {files.begin(), files.end()};
}

}  // namespace

std::vector<std::vector<std::string>> InputsNamed(const std::vector<std::string>& names) {
    std::vector<std::vector<std::string>> inputs;
    inputs.reserve(names.size());
    for (const std::string& name : names) {
        const Parts parts = PartsOf(name);
        const takes::ByChannel by = ChannelsOf(parts);
        if (by.letters.empty()) {
            inputs.push_back(parts.files);
            continue;
        }
        // One name becomes several inputs here, so the result can be longer than `names` and its
        // indexes need not match.
        for (const auto& files : by.files) inputs.push_back(Names(files));
    }
    return inputs;
}

// Walks the names as InputsNamed does and stops at the first problem. A lone name without `+`
// passes even when no such file exists, as PartsOf sets a problem only for split names.
bool AllFound(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        const Parts parts = PartsOf(name);
        if (!parts.problem.empty()) {
            Diagnose(name, parts.problem);
            return false;
        }
        const takes::ByChannel by = ChannelsOf(parts);
        // Strays matter only once the parts have been taken as channels; the first one is named.
        if (by.letters.empty() || by.strays.empty()) continue;
        Diagnose(by.strays.front().string(), Say<Text::PartsOfChannels>(SetText(by.letters)));
        return false;
    }
    return true;
}

std::string NoSetText(std::size_t count) {
    std::string table;
    for (const std::string_view set : wave::FumaSets()) {
        const std::string size = std::to_string(set.size());
        // Sizes below ten are padded to two columns, so " 4" lines up with "16".
        table += Say<Text::SetRow>((set.size() < 10 ? " " : "") + size, SetText(set));
    }
    const std::string n = std::to_string(count);
    const std::string inputs =
        count == 1 ? Say<Text::InputsNameOne>(n) : Say<Text::InputsNameMany>(n);
    return Say<Text::NoSet>(Worded{inputs}, Worded{table});
}

void MisusedCount(std::size_t count, std::string_view command) {
    Misused(NoSetText(count), command);
}

// Only a cancelled run is said here. `written` is left as it was unless the outcome is `Done`.
int StatusOf(const bformat::PlanResult& result, const Report& report, Written& written) {
    switch (result.outcome) {
        case bformat::Outcome::Done:
            break;
        case bformat::Outcome::Cancelled:
            return Stopped(report.OutputName(), Say<Text::InterruptedNothingWritten>());
        case bformat::Outcome::Failed:
            return kFailed;
    }
    written = {result.frames, result.rate, result.samples, {}};
    return result.durable ? kDone : kNotDurable;
}

namespace {

// Any order other than 1 or 2 reads as third, so callers must keep to 1 to 3.
std::string OrderText(int order) {
    return order == 1 ? Say<Text::First>() : order == 2 ? Say<Text::Second>() : Say<Text::Third>();
}

}  // namespace

std::string LayoutOf(const bformat::Plan& plan) {
    const std::vector<bformat::PlannedChannel>& channels = plan.Channels();
    // A plan that writes nothing has no layout, and front() below needs both lists filled.
    if (plan.Writes().empty() || channels.empty()) return {};
    const wave::Marking marking = plan.Writes().front().marking;
    if (marking == wave::Marking::Quad) return Say<Text::LayoutQuad>();
    const bformat::Orders orders = bformat::OrdersOf(plan.Set());
    // Equal orders are a full sphere and a vertical order of 0 is horizontal only. Anything else
    // is given in figures, horizontal first: 2 and 1 for second order across and first in height.
    const std::string order = orders.vertical == orders.horizontal
                                  ? Say<Text::OrderFull>(Worded{OrderText(orders.horizontal)})
                              : orders.vertical == 0
                                  ? Say<Text::OrderHorizontal>(Worded{OrderText(orders.horizontal)})
                                  : Say<Text::OrderMixed>(std::to_string(orders.horizontal),
                                                          std::to_string(orders.vertical));
    if (marking == wave::Marking::Plain)
        return Say<Text::LayoutAmbix>(channels.front().name, channels.back().name, Worded{order});
    std::string letters;
    // SetText spaces every character, so this reads properly only while each name is a single
    // letter.
    for (const bformat::PlannedChannel& c : channels) letters += c.name;
    return Say<Text::LayoutFuma>(SetText(letters), Worded{order});
}

int Summarised(int status, const std::string& output, const Written& written,
               const std::string& kind, bool quiet) {
    // A status that left no output passes straight through, with no summary line.
    if (!Wrote(status)) return status;
    if (!quiet)
        std::fputs(Say<Text::Summary>(output, std::to_string(written.frames),
                                      Duration(written.frames, written.rate), kind,
                                      SampleText(written.samples))
                       .c_str(),
                   stdout);
    return Finished(status, output);
}

// Asks about standard error, so sending standard output to a file does not hide the bar.
bool ShowProgress(bool quiet) { return !quiet && isatty(STDERR_FILENO) == 1; }

// Call it only after a signal has been caught, as the status is worked out from StopSignal.
int Stopped(const std::string& file, const std::string& what) {
    Diagnose(file, what);
    return StatusOfSignal(StopSignal());
}

void Misused(const std::string& problem, std::string_view command) {
    throw Misuse{{}, problem, std::string(command)};
}

void Misused(const std::string& file, const std::string& problem, std::string_view command) {
    throw Misuse{file, problem, std::string(command)};
}

// The problem and the hint go out as one message, the hint on its own line.
int Said(const Misuse& misuse) {
    Diagnose(misuse.file, misuse.problem + "\n" + HelpHint(misuse.command));
    return kUsage;
}

}  // namespace cli
