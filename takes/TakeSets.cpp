#include "takes/TakeSets.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>

#include "wave/FumaSets.h"

namespace fs = std::filesystem;

namespace takes {

namespace {

constexpr std::string_view kFuma = wave::kFumaLetters;
constexpr std::size_t kMaxChannels = kFuma.size();

enum class Kind : char { Letter = 'L', Track = 'T', Number = 'N' };

struct Mark {
    Kind kind;
    // The letter's place in the FuMa order, or the track's number (from 1).
    std::size_t value;
    std::string text;
};

bool IsSeparator(char c) { return c == '_' || c == '-' || c == '.' || c == ' '; }

bool AllDigits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A number of at most two digits, so that a date or a take number is no track number.
std::optional<std::size_t> TrackNumber(std::string_view digits) {
    if (!AllDigits(digits) || digits.size() > 2) return std::nullopt;
    const auto n = static_cast<std::size_t>(std::stoi(std::string(digits)));
    if (n < 1 || n > kMaxChannels) return std::nullopt;
    return n;
}

std::optional<Mark> ReadMark(std::string_view token) {
    const std::string text(token);
    if (token.size() == 1) {
        const auto at =
            kFuma.find(static_cast<char>(std::toupper(static_cast<unsigned char>(token[0]))));
        if (at != std::string_view::npos) return Mark{Kind::Letter, at, text};
    }
    if (token.size() > 2 && (token[0] == 'T' || token[0] == 't') &&
        (token[1] == 'r' || token[1] == 'R'))
        if (const auto n = TrackNumber(token.substr(2))) return Mark{Kind::Track, *n, text};
    if (const auto n = TrackNumber(token)) return Mark{Kind::Number, *n, text};
    return std::nullopt;
}

// One way of reading a file's name: which part is its channel mark. Files whose readings
// share a key differ only in that mark; those whose readings share a loose key differ
// also, or only, in the separators beside it or the case of their extension. A named key
// lets the extension's case go and keeps the separators: what the names check and the
// parts of one input go by, where a case of `.WAV` makes no other take.
struct Reading {
    std::string key;
    std::string named;
    std::string loose;
    std::string take;
    Mark mark;
    fs::path file;
    // Its RealFolder.
    std::string folder;
    // The name around the mark, extension included.
    std::string before;
    std::string after;
};

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool IsWave(const fs::path& file) { return Lower(file.extension().string()) == ".wav"; }

// A folder as the file system knows it, so that `./T1_W.wav`, `dir//T1_W.wav` and an
// absolute path are in one folder. Links on the way are followed; a file's own name is not
// looked through, as the name given is the one whose mark counts.
std::string RealFolder(const fs::path& folder) {
    const fs::path named = folder.empty() ? fs::path(".") : folder;
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(fs::absolute(named, ec), ec);
    return ec ? named.string() : real.string();
}

enum class Fold { None, Extension, All };

// The parts of a name around its mark, written as a key: `before` ends with the separator
// in front of the mark, `after` (the stem's rest) starts with the one behind it. Folding
// all takes every separator for every other, and the extension in any case.
std::string KeyOf(const std::string& folder, std::string before, Kind kind, std::string after,
                  const std::string& extension, Fold fold) {
    if (fold == Fold::All && !before.empty()) before.back() = '_';
    if (fold == Fold::All && !after.empty()) after.front() = '_';
    return folder + '\0' + before + static_cast<char>(kind) + '\0' + after + '\0' +
           (fold == Fold::None ? extension : Lower(extension));
}

// A take's name must make a file name of its own: not empty, and not only dots, which
// would name the folder itself, its parent, or a hidden file.
bool Nameable(const std::string& take) { return take.find_first_not_of('.') != std::string::npos; }

// What a take is called when its files' names are nothing but their marks.
std::string FolderName(const fs::path& file) {
    std::error_code ec;
    const fs::path whole = fs::weakly_canonical(fs::absolute(file, ec), ec);
    return whole.parent_path().filename().string();
}

// Every reading of the name of `file`, which is in `folder` (its RealFolder).
std::vector<Reading> Readings(const fs::path& file, const std::string& folder) {
    const std::string stem = file.stem().string();
    const std::string rest = file.extension().string();
    std::vector<Reading> out;
    for (std::size_t begin = 0; begin < stem.size();) {
        std::size_t end = begin;
        while (end < stem.size() && !IsSeparator(stem[end])) ++end;
        if (end > begin) {
            if (auto mark = ReadMark(std::string_view(stem).substr(begin, end - begin))) {
                // The mark goes with the separator before it, or after it at the start.
                const std::size_t cutFrom = begin > 0 ? begin - 1 : begin;
                const std::size_t cutTo = begin > 0 || end == stem.size() ? end : end + 1;
                const std::string before = stem.substr(0, begin);
                const std::string after = stem.substr(end);
                std::string take = stem.substr(0, cutFrom) + stem.substr(cutTo);
                if (take.empty()) take = FolderName(file);
                const auto key = [&](Fold fold) {
                    return KeyOf(folder, before, mark->kind, after, rest, fold);
                };
                out.push_back({key(Fold::None), key(Fold::Extension), key(Fold::All),
                               std::move(take), std::move(*mark), file, folder, before,
                               after + rest});
            }
        }
        begin = end + 1;
    }
    return out;
}

std::vector<Reading> Readings(const fs::path& file) {
    return Readings(file, RealFolder(file.parent_path()));
}

// What a group of files that differ only in their marks amounts to.
struct Judgement {
    std::optional<TakeSet> set;
    std::optional<SetProblem> problem;
};

std::vector<fs::path> FilesOf(const std::vector<const Reading*>& group) {
    std::vector<fs::path> files;
    files.reserve(group.size());
    for (const Reading* r : group) files.push_back(r->file);
    return files;
}

// The smallest set holding every channel found, as letters.
std::string SmallestSetHolding(const std::string& letters) {
    for (const std::string_view set : wave::FumaSets())
        if (std::all_of(letters.begin(), letters.end(),
                        [&](char c) { return set.find(c) != std::string_view::npos; }))
            return std::string(set);
    return std::string(wave::FumaSets().back());
}

// The set a group's highest track number calls for.
std::string_view SetForTracks(std::size_t highest) {
    const auto sets = wave::FumaSets();
    return *std::find_if(sets.begin(), sets.end(),
                         [&](std::string_view s) { return s.size() >= highest; });
}

// Two files marked for the same channel: the letter, and every file marked for it.
std::optional<SetProblem> Rivals(const std::vector<const Reading*>& sorted) {
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        const std::size_t value = sorted[i]->mark.value;
        if (value != sorted[i - 1]->mark.value) continue;
        std::vector<fs::path> rivals;
        for (const Reading* r : sorted)
            if (r->mark.value == value) rivals.push_back(r->file);
        std::sort(rivals.begin(), rivals.end());
        const char channel = sorted[0]->mark.kind == Kind::Letter
                                 ? kFuma[value]
                                 : SetForTracks(sorted.back()->mark.value)[value - 1];
        return SetProblem{Problem::Ambiguous, sorted[0]->file, sorted[0]->take, {},
                          {rivals},           channel};
    }
    return std::nullopt;
}

// The marks of tracks `from` to `to` that none of `group` is, written as its own marks are.
std::vector<std::string> TracksMissing(const std::vector<const Reading*>& group, std::size_t from,
                                       std::size_t to) {
    const Mark& mark = group.front()->mark;
    const std::string prefix = mark.kind == Kind::Track ? mark.text.substr(0, 2) : "";
    std::vector<std::string> missing;
    for (std::size_t n = from; n <= to; ++n)
        if (std::none_of(group.begin(), group.end(),
                         [&](const Reading* r) { return r->mark.value == n; }))
            missing.push_back(prefix + std::to_string(n));
    return missing;
}

// A take by track numbers, its readings in track order. Unasked, only tracks 1 to 4 are a
// set: a take of more may hold a microphone on any four of them, and 1 to 3 may be a
// horizontal set or four with one lost. Tracks with a gap among 1 to 4 are four with
// some lost.
Judgement JudgeTracks(const std::vector<const Reading*>& group,
                      const std::optional<Tracks>& tracks) {
    const Reading& first = *group.front();
    const Tracks chosen = tracks.value_or(Tracks{});
    std::vector<std::string> missing = TracksMissing(group, chosen.first, chosen.last);
    const std::size_t highest = group.back()->mark.value;
    const bool horizontalOrLost = highest == 3 && missing.size() == 1;
    if (!tracks && (highest > 4 || horizontalOrLost)) {
        SetProblem problem{Problem::Tracks, first.file, first.take, {}, {}};
        for (const Reading* r : group) problem.tracks.push_back(r->mark.text);
        return {std::nullopt, std::move(problem)};
    }
    if (!missing.empty()) {
        for (std::string& m : missing) m.insert(0, first.before).append(first.after);
        return {std::nullopt,
                SetProblem{Problem::Incomplete, first.file, first.take, std::move(missing), {}}};
    }
    TakeSet set{first.take, std::string(*wave::FumaSet(chosen.last - chosen.first + 1)), {}, true};
    for (const Reading* r : group)
        if (r->mark.value >= chosen.first && r->mark.value <= chosen.last)
            set.files.push_back(r->file);
    return {std::move(set), std::nullopt};
}

Judgement Judge(std::vector<const Reading*> group, const std::optional<Tracks>& tracks) {
    std::sort(group.begin(), group.end(),
              [](const Reading* a, const Reading* b) { return a->mark.value < b->mark.value; });
    if (auto rivals = Rivals(group)) return {std::nullopt, std::move(rivals)};
    if (group.front()->mark.kind != Kind::Letter) return JudgeTracks(group, tracks);

    const Reading& first = *group[0];
    std::string found;
    for (const Reading* r : group) found += kFuma[r->mark.value];
    const std::string set = SmallestSetHolding(found);
    // The marks of the channels that are not there, written as the files' own marks are.
    std::vector<std::string> missing;
    const bool lower = std::islower(static_cast<unsigned char>(first.mark.text[0])) != 0;
    for (char c : set)
        if (found.find(c) == std::string::npos)
            missing.emplace_back(1, lower ? static_cast<char>(std::tolower(c)) : c);
    if (!missing.empty()) {
        for (std::string& m : missing) m.insert(0, first.before).append(first.after);
        return {std::nullopt,
                SetProblem{Problem::Incomplete, first.file, first.take, std::move(missing), {}}};
    }
    return {TakeSet{group[0]->take, found, FilesOf(group)}, std::nullopt};
}

// Files named alike but for their separators or their extension's case, where some of them
// would make a set (or an incomplete one) by their exact names: which files were meant is a
// guess, and a recording left out would stay on the card unsaid. Each exact reading of two
// files or more is one candidate, all of the files together another.
std::optional<SetProblem> MixedNames(std::vector<const Reading*> alike) {
    std::map<std::string, std::vector<const Reading*>> exact;
    for (const Reading* r : alike) exact[r->key].push_back(r);
    const auto byMark = [](const Reading* a, const Reading* b) {
        return a->mark.value != b->mark.value ? a->mark.value < b->mark.value : a->file < b->file;
    };
    std::vector<std::vector<const Reading*>> sets;
    for (auto& [key, group] : exact) {
        if (group.size() < 2) continue;
        std::sort(group.begin(), group.end(), byMark);
        sets.push_back(group);
    }
    if (exact.size() < 2 || sets.empty()) return std::nullopt;
    std::sort(sets.begin(), sets.end(), [](const auto& a, const auto& b) {
        return ReadsBefore(a.front()->file.string(), b.front()->file.string());
    });
    const auto largest = std::max_element(
        sets.begin(), sets.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
    SetProblem problem{Problem::Ambiguous, largest->front()->file, largest->front()->take, {}, {}};
    for (const auto& group : sets) problem.candidates.push_back(FilesOf(group));
    std::sort(alike.begin(), alike.end(), byMark);
    problem.candidates.push_back(FilesOf(alike));
    return problem;
}

bool IsAmbiguous(const SetProblem& p) { return p.problem == Problem::Ambiguous; }

using Groups = std::map<std::string, std::vector<const Reading*>>;

// An empty `folder` is the working directory, and the files' names are left bare.
std::vector<Reading> ReadFolder(const fs::path& folder, std::error_code& ec) {
    std::vector<Reading> all;
    const std::string real = RealFolder(folder);
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end;
         !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError) || !IsWave(it->path())) continue;
        for (Reading& r : Readings(folder / it->path().filename(), real))
            all.push_back(std::move(r));
    }
    return all;
}

}  // namespace

std::variant<TakeSet, SetProblem> FindSet(const fs::path& file,
                                          const std::optional<Tracks>& tracks) {
    std::error_code ec;
    const std::vector<Reading> beside = ReadFolder(file.parent_path(), ec);
    const std::vector<Reading> own = Readings(file);

    std::vector<TakeSet> complete;
    std::vector<SetProblem> problems;
    for (const Reading& reading : own) {
        std::vector<const Reading*> group;
        std::vector<const Reading*> alike;
        for (const Reading& r : beside) {
            if (r.key == reading.key) group.push_back(&r);
            if (r.loose == reading.loose) alike.push_back(&r);
        }
        if (auto mixed = MixedNames(alike)) {
            problems.push_back(std::move(*mixed));
            continue;
        }
        if (group.size() < 2) continue;
        Judgement j = Judge(group, tracks);
        if (j.set) complete.push_back(std::move(*j.set));
        if (j.problem) problems.push_back(std::move(*j.problem));
    }
    // One complete reading stands unless another reading has every mark too, some twice:
    // which files were meant is then a guess. An incomplete reading is no such rival.
    if (complete.size() == 1 && std::none_of(problems.begin(), problems.end(), IsAmbiguous))
        return complete.front();
    if (complete.empty() && problems.size() == 1) {
        problems.front().file = file;
        return problems.front();
    }
    if (complete.empty() && problems.empty())
        return SetProblem{Problem::NoSet, file, {}, {}, {}, 0, ec};
    SetProblem ambiguous{Problem::Ambiguous, file, {}, {}, {}};
    for (const TakeSet& s : complete) ambiguous.candidates.push_back(s.files);
    for (const SetProblem& p : problems)
        for (const auto& c : p.candidates) ambiguous.candidates.push_back(c);
    return ambiguous;
}

namespace {

// Each folder once, however it is named; those that cannot be read are noted in `card`.
std::vector<Reading> ReadFolders(const std::vector<fs::path>& folders, Card& card) {
    std::vector<Reading> all;
    std::vector<fs::path> read;
    for (const fs::path& folder : folders) {
        std::error_code ec;
        const fs::path whole = fs::weakly_canonical(fs::absolute(folder, ec), ec);
        if (std::find(read.begin(), read.end(), whole) != read.end()) continue;
        read.push_back(whole);
        for (Reading& r : ReadFolder(folder, ec)) all.push_back(std::move(r));
        if (ec) card.unreadable.push_back({folder, ec});
    }
    return all;
}

struct Findings {
    std::vector<TakeSet> complete;
    std::vector<SetProblem> problems;
    // The files of every ambiguous reading, not only those it has twice.
    std::set<fs::path> contested;
};

// Every group of files named alike, then every group that differs only in its marks.
Findings JudgeAll(const std::vector<Reading>& all, const std::optional<Tracks>& tracks) {
    Groups groups;
    Groups alike;
    for (const Reading& r : all) {
        groups[r.key].push_back(&r);
        alike[r.loose].push_back(&r);
    }
    Findings f;
    // The exact readings a reading of files named alike has already judged.
    std::set<std::string> judged;
    for (const auto& [key, group] : alike) {
        auto mixed = MixedNames(group);
        if (!mixed) continue;
        for (const Reading* r : group) {
            f.contested.insert(r->file);
            judged.insert(r->key);
        }
        f.problems.push_back(std::move(*mixed));
    }
    for (const auto& [key, group] : groups) {
        if (group.size() < 2 || judged.count(key) != 0) continue;
        Judgement j = Judge(group, tracks);
        if (j.set && !Nameable(j.set->take)) {
            j.problem = SetProblem{Problem::Unnamed, j.set->files.front(), j.set->take, {}, {}};
            j.set.reset();
        }
        if (j.set) f.complete.push_back(std::move(*j.set));
        if (j.problem && IsAmbiguous(*j.problem))
            for (const Reading* r : group) f.contested.insert(r->file);
        if (j.problem) f.problems.push_back(std::move(*j.problem));
    }
    return f;
}

}  // namespace

Card FindSets(const std::vector<fs::path>& folders, const std::optional<Tracks>& tracks) {
    Card card;
    Findings f = JudgeAll(ReadFolders(folders, card), tracks);
    // A file two complete sets claim belongs to neither: which one was meant is a guess. So
    // is a file of a complete set that an ambiguous reading could take as well.
    std::map<fs::path, std::size_t> claims;
    for (const TakeSet& s : f.complete)
        for (const fs::path& file : s.files) ++claims[file];
    for (TakeSet& s : f.complete) {
        const bool shared = std::any_of(s.files.begin(), s.files.end(), [&](const fs::path& file) {
            return claims[file] > 1 || f.contested.count(file) != 0;
        });
        if (!shared) {
            card.sets.push_back(std::move(s));
            continue;
        }
        card.problems.push_back(
            SetProblem{Problem::Ambiguous, s.files.front(), s.take, {}, {s.files}});
    }
    // An incomplete reading of files that are in a complete set is only another way of
    // reading their names, such as the part numbers of a take split across files.
    for (SetProblem& p : f.problems)
        if (IsAmbiguous(p) || claims.find(p.file) == claims.end())
            card.problems.push_back(std::move(p));
    std::sort(card.sets.begin(), card.sets.end(), [](const TakeSet& a, const TakeSet& b) {
        return ReadsBefore(a.files.front().string(), b.files.front().string());
    });
    std::stable_sort(card.problems.begin(), card.problems.end(),
                     [](const SetProblem& a, const SetProblem& b) {
                         return ReadsBefore(a.file.string(), b.file.string());
                     });
    return card;
}

bool ReadsBefore(const std::string& a, const std::string& b) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (!digit(a[i]) || !digit(b[j])) {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i;
            ++j;
            continue;
        }
        while (i + 1 < a.size() && a[i] == '0' && digit(a[i + 1])) ++i;
        while (j + 1 < b.size() && b[j] == '0' && digit(b[j + 1])) ++j;
        std::size_t endA = i;
        std::size_t endB = j;
        while (endA < a.size() && digit(a[endA])) ++endA;
        while (endB < b.size() && digit(b[endB])) ++endB;
        if (endA - i != endB - j) return endA - i < endB - j;
        if (const int order = a.compare(i, endA - i, b, j, endB - j); order != 0) return order < 0;
        i = endA;
        j = endB;
    }
    return a.size() - i < b.size() - j;
}

namespace {

// The channel letter each reading of `files` of marks of `kind` gives where its name
// differs from another of them only in marking another channel: file by file, every such
// letter.
std::vector<std::set<char>> CrossingMarks(const std::vector<fs::path>& files, Kind kind) {
    std::vector<std::vector<Reading>> readings;
    readings.reserve(files.size());
    for (const fs::path& f : files) readings.push_back(Readings(f));
    Groups groups;
    std::map<const Reading*, std::size_t> fileOf;
    for (std::size_t i = 0; i < readings.size(); ++i)
        for (const Reading& r : readings[i]) {
            if (r.mark.kind != kind) continue;
            groups[r.named].push_back(&r);
            fileOf[&r] = i;
        }
    std::vector<std::set<char>> marks(files.size());
    for (const auto& [key, group] : groups) {
        std::set<std::size_t> values;
        for (const Reading* r : group) values.insert(r->mark.value);
        if (values.size() < 2) continue;
        for (const Reading* r : group)
            marks[fileOf[r]].insert(kind == Kind::Letter
                                        ? kFuma[r->mark.value]
                                        : SetForTracks(*values.rbegin())[r->mark.value - 1]);
    }
    return marks;
}

// Whether every one of `files` carries the same mark: they are then one channel's parts,
// whatever else their names count (`T1_W_1.wav`, `T1_W_2.wav`).
bool OneChannel(const std::vector<fs::path>& files) {
    std::set<std::pair<Kind, std::size_t>> common;
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::set<std::pair<Kind, std::size_t>> own;
        for (const Reading& r : Readings(files[i])) own.insert({r.mark.kind, r.mark.value});
        if (i == 0) {
            common = std::move(own);
            continue;
        }
        std::set<std::pair<Kind, std::size_t>> both;
        std::set_intersection(common.begin(), common.end(), own.begin(), own.end(),
                              std::inserter(both, both.end()));
        common = std::move(both);
    }
    return !common.empty();
}

}  // namespace

// A letter is the surer mark: where files carry both, a number is taken for a part or a
// take. A file whose name could mark two channels goes to neither: which was meant is a
// guess.
ByChannel SortByChannel(const std::vector<fs::path>& files) {
    std::vector<fs::path> sorted = files;
    std::stable_sort(sorted.begin(), sorted.end(), [](const fs::path& a, const fs::path& b) {
        return ReadsBefore(a.string(), b.string());
    });
    ByChannel by;
    const auto none = [](const std::set<char>& m) { return m.empty(); };
    std::vector<std::set<char>> marks;
    if (!OneChannel(sorted))
        for (const Kind kind : {Kind::Letter, Kind::Track, Kind::Number}) {
            marks = CrossingMarks(sorted, kind);
            if (!std::all_of(marks.begin(), marks.end(), none)) break;
        }
    if (std::all_of(marks.begin(), marks.end(), none)) {
        by.files.push_back(std::move(sorted));
        return by;
    }
    std::map<std::size_t, std::vector<fs::path>> channels;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (marks[i].size() != 1) {
            by.strays.push_back(sorted[i]);
            continue;
        }
        channels[kFuma.find(*marks[i].begin())].push_back(sorted[i]);
    }
    for (auto& [place, channelFiles] : channels) {
        by.letters += kFuma[place];
        by.files.push_back(std::move(channelFiles));
    }
    return by;
}

std::variant<Parted, SetProblem, TakeSet> ChannelsOf(const std::vector<fs::path>& parts,
                                                     char letter, std::string_view letters) {
    Parted channels(letters.size());
    for (const fs::path& part : parts) {
        auto found = FindSet(part);
        if (auto* problem = std::get_if<SetProblem>(&found)) return std::move(*problem);
        auto& set = std::get<TakeSet>(found);
        const std::size_t at = set.letters.find(letter);
        if (set.letters != letters || at == std::string::npos ||
            set.files[at].filename() != part.filename())
            return std::move(set);
        for (std::size_t c = 0; c < channels.size(); ++c) channels[c].push_back(set.files[c]);
    }
    return channels;
}

}  // namespace takes

namespace takes {

namespace {

// The reading every one of `inputs` has in common, one each from the first of its parts
// that has it, of the surest kind of mark.
std::optional<std::vector<Reading>> CommonReading(
    const std::vector<std::vector<fs::path>>& inputs) {
    for (const Kind kind : {Kind::Letter, Kind::Track, Kind::Number}) {
        std::map<std::string, std::vector<Reading>> byKey;
        for (std::size_t i = 0; i < inputs.size(); ++i)
            for (const fs::path& part : inputs[i])
                for (Reading& r : Readings(part))
                    if (r.mark.kind == kind && byKey[r.named].size() == i)
                        byKey[r.named].push_back(std::move(r));
        for (auto& [key, group] : byKey)
            if (group.size() == inputs.size()) return std::move(group);
    }
    return std::nullopt;
}

// How a part is named where its name marks it as `read`, another part of its input, marks
// its own (`T3_X.wav+T3_Y_2.wav`): the same kind of mark after the same words, in the same
// folder; a track number counted on from `offset`. None where it says nothing so.
std::optional<Naming::Part> PartNamed(std::size_t input, const fs::path& part, const Reading& read,
                                      std::string_view counted, std::size_t offset) {
    for (const Reading& r : Readings(part)) {
        if (r.mark.kind != read.mark.kind || r.before != read.before || r.folder != read.folder)
            continue;
        if (r.mark.kind == Kind::Letter) return Naming::Part{input, part, kFuma[r.mark.value], 0};
        if (r.mark.value <= offset || r.mark.value - offset > counted.size()) return std::nullopt;
        return Naming::Part{input, part, counted[r.mark.value - offset - 1], r.mark.value - offset};
    }
    return std::nullopt;
}

}  // namespace

std::optional<Naming> NamingOf(const std::vector<std::vector<fs::path>>& inputs,
                               std::string_view places) {
    if (inputs.size() < 2) return std::nullopt;
    const auto group = CommonReading(inputs);
    if (!group) return std::nullopt;
    std::set<std::size_t> values;
    for (const Reading& r : *group) values.insert(r.mark.value);
    if (values.size() < 2) return std::nullopt;
    const Reading& first = group->front();
    // The set the marks call for, where the places given cannot hold them all.
    std::string set;
    std::string_view counted = kFuma;
    std::string named;
    std::size_t offset = 0;
    if (first.mark.kind == Kind::Letter) {
        for (const Reading& r : *group) named += kFuma[r.mark.value];
        if (!std::all_of(named.begin(), named.end(),
                         [&](char c) { return places.find(c) != std::string_view::npos; }))
            set = SmallestSetHolding(named);
    } else {
        // Tracks are places on a recorder, not channels: they count from the lowest given.
        offset = *values.begin() - 1;
        const std::size_t highest = *values.rbegin() - offset;
        counted = highest > places.size() ? SetForTracks(highest) : places;
        for (const Reading& r : *group) named += counted[r.mark.value - offset - 1];
        if (highest > places.size()) set = std::string(counted);
    }
    Naming naming;
    for (std::size_t c = 0; c < inputs.size(); ++c)
        for (const fs::path& part : inputs[c])
            if (auto read = PartNamed(c, part, (*group)[c], counted, offset))
                naming.parts.push_back(std::move(*read));
    const bool lower = std::islower(static_cast<unsigned char>(first.mark.text[0])) != 0;
    const std::string prefix = first.mark.kind == Kind::Track ? first.mark.text.substr(0, 2) : "";
    for (std::size_t k = 0; k < set.size(); ++k) {
        if (named.find(set[k]) != std::string::npos) continue;
        naming.missingLetters += set[k];
        const std::string mark =
            first.mark.kind == Kind::Letter
                ? std::string(1, lower ? static_cast<char>(std::tolower(set[k])) : set[k])
                : prefix + std::to_string(offset + k + 1);
        naming.missing.push_back(
            (first.file.parent_path() / (first.before + mark + first.after)).string());
    }
    return naming;
}

}  // namespace takes
