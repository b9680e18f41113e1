#pragma once

// Finds the files of one recording's channel set by their names: recorders name each
// channel's file after the take with a mark for the channel (`T012_W.wav`,
// `Scene1-T003_Tr1.wav`, `take5_1.wav`). A mark is a whole part of the name, set off by
// `_`, `-`, `.` or a space: a channel letter of the FuMa order (W X Y Z R S T U V K L M N
// O P Q, either case), or a track number (`Tr1`, or a bare `1`) counting channels in that
// order. A recorder's tracks are its inputs, whatever is plugged into them: a set by track
// numbers is taken unasked only as the four tracks 1 to 4, other tracks when chosen. Nothing
// here opens a file; the names alone decide.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

namespace takes {

// The tracks of a take that are one set's channels, in order: `first` to `last`, as many as
// the set has.
struct Tracks {
    std::size_t first = 1;
    std::size_t last = 4;
};

struct TakeSet {
    // The name with its channel mark taken out: what the joined file is called. A name
    // that is only a mark (`W.wav`) leaves the folder's name.
    std::string take;
    // The channels' letters, and their files in the same order.
    std::string letters;
    std::vector<std::filesystem::path> files;
    // Found by track numbers rather than letters.
    bool numbered = false;
};

enum class Problem {
    // No other file beside it differs from it only in a channel mark.
    NoSet,
    // Some of the set are there, but not all: `missing` names the files that would
    // complete it.
    Incomplete,
    // More than one file could be the same channel, or the name reads as more than one
    // set: `candidates` lists each reading's files. Files named as the set's are but for
    // the separator beside their mark or the case of their extension (`T1-Z.wav` or
    // `T1_Z.WAV` beside `T1_W.wav`) make another reading, the set with them.
    Ambiguous,
    // Of a card: the set is whole, but its take would be named only dots, or nothing at
    // all (the files' names are their marks alone, in a folder without a name), which
    // makes no name for a file of its own.
    Unnamed,
    // Of a take by track numbers, with no tracks chosen: other tracks than 1 to 4 (more, or
    // only 1 to 3, which may be a horizontal set or four with one lost). `tracks` lists
    // their marks.
    Tracks,
};

struct SetProblem {
    Problem problem = Problem::NoSet;
    std::filesystem::path file;
    // The take the set would have made; empty where the files read as more than one.
    std::string take;
    std::vector<std::string> missing;
    std::vector<std::vector<std::filesystem::path>> candidates;
    // Where more than one file could be the same channel: its letter, and `candidates`
    // holds those files alone.
    char channel = 0;
    // Of NoSet: why the folder could not be listed, where it could not; then nothing beside
    // the file was seen.
    std::error_code folderError{};
    // Of Tracks: the marks of the tracks there are, in order.
    std::vector<std::string> tracks{};
};

// The set `file` belongs to, found among the files beside it. For a name without a folder
// the files found have none either. `tracks` chooses the channels of a take by track numbers.
std::variant<TakeSet, SetProblem> FindSet(const std::filesystem::path& file,
                                          const std::optional<Tracks>& tracks = std::nullopt);

struct UnreadableFolder {
    std::filesystem::path folder;
    std::error_code error;
};

struct Card {
    std::vector<TakeSet> sets;
    // Sets found incomplete, ambiguous or unnamed, in the order of their files' names;
    // files that belong to no set are not news.
    std::vector<SetProblem> problems;
    std::vector<UnreadableFolder> unreadable;
};

// Every complete set among the wave files (`.wav`, any case) in `folders`, in the order of
// their first files' names (see ReadsBefore). A folder named twice is read once. `tracks`
// chooses the channels of every take by track numbers.
Card FindSets(const std::vector<std::filesystem::path>& folders,
              const std::optional<Tracks>& tracks = std::nullopt);

// Names as a person reads them, a number as a whole: take 2 before take 10, part 9 before
// part 10, whatever order a folder, a dialog or a drop gave them in.
bool ReadsBefore(const std::string& a, const std::string& b);

// Files named together for one channel: chosen at once in a dialog, dropped at once, or
// joined by `+`. They are that channel's parts (a take the recorder split) unless their
// names mark different channels of one take: then each goes to the channel it marks.
struct ByChannel {
    // The channels' letters in FuMa order, each with its files in name order; empty when
    // the files are all parts of one channel.
    std::string letters;
    std::vector<std::vector<std::filesystem::path>> files;
    // Named with files of other channels, but marking no channel of their take.
    std::vector<std::filesystem::path> strays;
};
ByChannel SortByChannel(const std::vector<std::filesystem::path>& files);

// The take each of `parts` (one channel's files, in order) is channel `letter` of, when
// each is in a complete set of `letters`: every channel's files, part by part, in the
// order of `letters`. Otherwise, for the first part that is not: why it is in no complete
// set, or the complete set it is in, of other letters or as another channel.
using Parted = std::vector<std::vector<std::filesystem::path>>;
std::variant<Parted, SetProblem, TakeSet> ChannelsOf(
    const std::vector<std::filesystem::path>& parts, char letter, std::string_view letters);

// What the names of files given as a set's channels say of them, where every one of them
// marks a channel of one take (their names in one folder differ only in that mark; the
// folder as the file system knows it, however its path is spelled, and the extension in any
// case). `inputs` are each channel's parts: an input's name is read from the first of them
// that marks the take, and every other part whose name marks a channel the same way is read
// too. `places` are the letters of the places the inputs were given in, in order: the lowest
// track number given is the first place, and the others count on from it. Each part's channel, as a
// letter, and the channels the marks call for that no input is, as the files that would be them are
// named. None where the names mark no one take, or all the same channel.
struct Naming {
    struct Part {
        std::size_t input;
        std::filesystem::path file;
        char named;
        // The place the mark's track number is, from 1, counted on from the lowest given as
        // the places are; 0 for a letter.
        std::size_t number;
    };
    std::vector<Part> parts;
    std::string missingLetters;
    std::vector<std::string> missing;
};
std::optional<Naming> NamingOf(const std::vector<std::vector<std::filesystem::path>>& inputs,
                               std::string_view places);

}  // namespace takes
