/*
 * Turns one chosen channel file into the ordered inputs of a join, and words why no set could be
 * made. FindInputs checks the file, asks takes::FindSet for its set, then either reports the
 * problem through DiagnoseSet and returns an exit status, or fills `inputs`. SetProblemText gives
 * the full sentence and ProblemWord the short form of the same problems, so a new kind needs a
 * case in both.
 */
#include "cli/Sets.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <variant>

#include "cli/Inputs.h"
#include "cli/Report.h"
#include "cli/Stdout.h"
#include "cli/Texts.h"

namespace cli {

namespace {

template <typename Names>
std::string Listed(const Names& names) {
    // An empty `text` marks the first name, which gets no comma; an empty list gives an empty
    // string.
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + std::string(name);
    return text;
}

std::string SetProblemText(const takes::SetProblem& problem) {
    switch (problem.problem) {
        case takes::Problem::NoSet:
            // If the folder could not be read, nothing is known about a set, so the folder's error
            // is said instead. A bare file name has an empty parent path, which is shown as ".".
            if (problem.folderError) {
                const std::filesystem::path folder = problem.file.parent_path();
                return Say<Text::FolderOfFileUnreadable>(folder.empty() ? "." : folder.string(),
                                                         problem.folderError.message());
            }
            return Say<Text::NoSetBeside>();
        case takes::Problem::Incomplete:
            return problem.missing.size() == 1
                       ? Say<Text::IncompleteOne>(problem.take, Listed(problem.missing))
                       : Say<Text::IncompleteMany>(problem.take, Listed(problem.missing));
        case takes::Problem::Unnamed:
            return Say<Text::TakeUnnamed>(problem.take);
        case takes::Problem::Tracks:
            return Say<Text::TracksToChoose>(problem.take, std::to_string(problem.tracks.size()),
                                             Listed(problem.tracks));
        case takes::Problem::Ambiguous:
            break;
    }
    // With a channel set, the first candidate list holds the files that could each be that
    // channel. Without one, each list is a whole possible set, and the loop below nests them: the
    // first two are joined by OrSet, then that text with the third.
    if (problem.channel != 0) {
        const auto& rivals = problem.candidates.front();
        return Say<Text::ChannelAmbiguous>(problem.take, std::to_string(rivals.size()),
                                           std::string(1, problem.channel), Listed(rivals));
    }
    std::string sets;
    for (const auto& candidate : problem.candidates)
        sets = sets.empty() ? Listed(candidate) : Say<Text::OrSet>(Worded{sets}, Listed(candidate));
    return Say<Text::SetsAmbiguous>(Worded{sets});
}

}  // namespace

void DiagnoseSet(const takes::SetProblem& problem) {
    Diagnose(problem.file.string(), SetProblemText(problem));
}

std::string ProblemWord(const takes::SetProblem& problem) {
    switch (problem.problem) {
        case takes::Problem::NoSet:
            return Say<Text::NoSetWord>();
        case takes::Problem::Incomplete:
            return Say<Text::IncompleteWord>();
        case takes::Problem::Unnamed:
            return Say<Text::NoNameWord>();
        case takes::Problem::Tracks:
            return Say<Text::TracksWord>();
        case takes::Problem::Ambiguous:
            break;
    }
    return Say<Text::AmbiguousWord>();
}

std::optional<int> FindInputs(const std::string& chosen, bool quiet,
                              std::vector<std::string>& inputs,
                              const std::vector<std::string>& labels,
                              const std::optional<takes::Tracks>& tracks) {
    std::error_code ec;
    // A status that cannot be read sets `ec`, whose message says why; a folder or a device leaves
    // it clear and is told as not a file.
    if (!std::filesystem::is_regular_file(chosen, ec)) {
        Diagnose(chosen, Say<Text::CannotFindSet>(ec ? ec.message() : Say<Text::NotAFile>()));
        return kFailed;
    }
    const auto found = takes::FindSet(chosen, tracks);
    if (const auto* problem = std::get_if<takes::SetProblem>(&found)) {
        DiagnoseSet(*problem);
        return kFailed;
    }
    const takes::TakeSet& set = std::get<takes::TakeSet>(found);
    if (tracks && !set.numbered) Misused(chosen, Say<Text::TracksOfLetters>(set.take), "join");
    // What the caller had in `inputs` is replaced, and only now, so the failures above leave it
    // untouched. Quiet or not, the list is filled before returning.
    inputs.clear();
    for (const auto& file : set.files) inputs.push_back(file.string());
    if (quiet) return std::nullopt;
    std::fputs(Say<Text::FoundSet>(set.take).c_str(), stdout);
    for (std::size_t c = 0; c < set.files.size(); ++c) {
        // Labels may be fewer than the files: with two labels and four files, the last two are
        // shown by their letters.
        const std::string label = c < labels.size() ? labels[c] : std::string(1, set.letters[c]);
        std::fputs(Say<Text::FoundFile>(label, inputs[c]).c_str(), stdout);
    }
    // Before the join's bar or messages, which go to standard error.
    FlushOutput();
    return std::nullopt;
}

}  // namespace cli
