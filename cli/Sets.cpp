#include "cli/Sets.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <variant>

#include "cli/Inputs.h"
#include "cli/Report.h"
#include "cli/Stdout.h"

namespace cli {

namespace {

template <typename Names>
std::string Listed(const Names& names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + std::string(name);
    return text;
}

std::string Are(std::size_t n) { return n == 1 ? " is" : " are"; }

}  // namespace

void DiagnoseSet(const takes::SetProblem& problem) {
    const std::string file = problem.file.string();
    switch (problem.problem) {
        case takes::Problem::NoSet:
            Diagnose(file,
                     "no file beside it has the same name but for the channel's mark (a letter "
                     "W, X, Y, Z …, or a track number Tr1, 1 …); name each input instead");
            return;
        case takes::Problem::Incomplete:
            Diagnose(file, "the set " + problem.take + " is incomplete: " +
                               Listed(problem.missing) + Are(problem.missing.size()) + " missing");
            return;
        case takes::Problem::Unnamed:
            Diagnose(file, "its take would be named '" + problem.take +
                               "', which is no name for a file of its own; join it alone, "
                               "naming the output with -o");
            return;
        case takes::Problem::Ambiguous:
            break;
    }
    if (problem.channel != 0) {
        const auto& rivals = problem.candidates.front();
        Diagnose(file, "the set " + problem.take +
                           " is ambiguous: " + std::to_string(rivals.size()) +
                           " files could be its " + problem.channel + ": " + Listed(rivals));
        return;
    }
    std::string sets;
    for (const auto& candidate : problem.candidates)
        sets += (sets.empty() ? "" : "; or ") + Listed(candidate);
    Diagnose(file, "the names beside it make more than one set: " + sets);
}

std::string ProblemWord(const takes::SetProblem& problem) {
    switch (problem.problem) {
        case takes::Problem::NoSet:
            return "no set";
        case takes::Problem::Incomplete:
            return "incomplete";
        case takes::Problem::Unnamed:
            return "no name";
        case takes::Problem::Ambiguous:
            break;
    }
    return "ambiguous";
}

std::optional<int> FindInputs(const std::string& chosen, bool quiet,
                              std::vector<std::string>& inputs,
                              const std::vector<std::string>& labels) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(chosen, ec)) {
        Diagnose(chosen,
                 "cannot find its set: " + (ec ? ec.message() : std::string("it is not a file")));
        return kFailed;
    }
    const auto found = takes::FindSet(chosen);
    if (const auto* problem = std::get_if<takes::SetProblem>(&found)) {
        DiagnoseSet(*problem);
        return kFailed;
    }
    const takes::TakeSet& set = std::get<takes::TakeSet>(found);
    inputs.clear();
    for (const auto& file : set.files) inputs.push_back(file.string());
    if (quiet) return std::nullopt;
    std::printf("found the set %s:\n", set.take.c_str());
    for (std::size_t c = 0; c < set.files.size(); ++c) {
        const std::string label = c < labels.size() ? labels[c] : std::string(1, set.letters[c]);
        std::printf("  %s  %s\n", label.c_str(), inputs[c].c_str());
    }
    // Before the join's bar or messages, which go to standard error.
    FlushOutput();
    return std::nullopt;
}

}  // namespace cli
