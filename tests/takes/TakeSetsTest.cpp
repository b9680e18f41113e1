/*
 * Checks how recordings are grouped into takes by their file names: from one chosen file, over
 * whole folders, or from a list of files, and in which order takes are listed. The tests on
 * folders fill a temporary directory with tiny files through Touch, call the function and compare
 * plain file names through Names. FindSet returns a variant of a set or a problem, so tests assert
 * which one it holds before reading it. The table tests take their names from the rows' labels,
 * which therefore have to be unique and made of letters and digits.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "support/WaveBuilder.h"
#include "takes/TakeSets.h"

namespace {

namespace fs = std::filesystem;

// The names alone decide, so empty files stand for the recordings.
void Touch(const fs::path& dir, const std::vector<std::string>& names) {
    // Each file holds one zero byte. The folder has to exist already, because a stream that cannot
    // open its file fails silently and the test would then run on an empty folder.
    for (const std::string& n : names) std::ofstream(dir / n).put('\0');
}

// Drops the folder, which differs from run to run, and keeps the order, so that a comparison also
// checks that the files come in channel order.
std::vector<std::string> Names(const std::vector<fs::path>& files) {
    std::vector<std::string> names;
    names.reserve(files.size());
    for (const fs::path& f : files) names.push_back(f.filename().string());
    return names;
}

struct Found {
    std::string label;
    std::vector<std::string> folder;
    // Need not be a file of the expected set when tracks are chosen: UpperFourOfEight picks Tr2
    // and expects Tr5 to Tr8, so this file settles the take and the choice settles the tracks.
    std::string chosen;
    // What is left of the name without the mark and its separator: `Scene1-T003_Tr2.WAV` gives
    // `Scene1-T003`, and `Z Take 7.wav` gives `Take 7`.
    std::string take;
    // One letter for each entry of `files`, in the same order and in upper case even when the
    // names use lower case: `t1.w.wav`, `t1.x.wav` and `t1.y.wav` give WXY.
    std::string letters;
    std::vector<std::string> files;
    // First and last track asked for, both included: {5, 8} stands for Tr5, Tr6, Tr7 and Tr8,
    // which become W, X, Y and Z. Left empty, FindSet has to decide from the names alone.
    std::optional<takes::Tracks> tracks = std::nullopt;
};

class FindsTheSet : public testing::TestWithParam<Found> {};

TEST_P(FindsTheSet, FromAnyOfItsFiles) {
    const Found& c = GetParam();
    testwave::TempDir dir;
    Touch(dir.path(), c.folder);
    const auto found = takes::FindSet(dir / c.chosen, c.tracks);
    ASSERT_TRUE(std::holds_alternative<takes::TakeSet>(found));
    const auto& set = std::get<takes::TakeSet>(found);
    EXPECT_EQ(set.take, c.take);
    EXPECT_EQ(set.letters, c.letters);
    EXPECT_EQ(Names(set.files), c.files);
}

// Numbers take the letters of a set of that size in order: four give WXYZ, three WXY and five
// WXYUV. Files of another take in the same folder must stay out, as `Scene1-T004_Tr1.WAV` and `W
// Take 8.wav` do. Letters lists its folder out of order, yet its files are expected as W, X, Y, Z.
// The rows with chosen tracks use shapes of folder that are refused without a choice, as the table
// of RefusesTheSet shows.
INSTANTIATE_TEST_SUITE_P(
    Names, FindsTheSet,
    testing::Values(Found{"Letters",
                          {"T012_W.wav", "T012_Z.wav", "T012_X.wav", "T012_Y.wav"},
                          "T012_Y.wav",
                          "T012",
                          "WXYZ",
                          {"T012_W.wav", "T012_X.wav", "T012_Y.wav", "T012_Z.wav"}},
                    Found{"TrackNumbers",
                          {"Scene1-T003_Tr1.WAV", "Scene1-T003_Tr2.WAV", "Scene1-T003_Tr3.WAV",
                           "Scene1-T003_Tr4.WAV", "Scene1-T004_Tr1.WAV"},
                          "Scene1-T003_Tr2.WAV",
                          "Scene1-T003",
                          "WXYZ",
                          {"Scene1-T003_Tr1.WAV", "Scene1-T003_Tr2.WAV", "Scene1-T003_Tr3.WAV",
                           "Scene1-T003_Tr4.WAV"}},
                    Found{"BareNumbers",
                          {"take5_1.wav", "take5_2.wav", "take5_3.wav", "take5_4.wav"},
                          "take5_4.wav",
                          "take5",
                          "WXYZ",
                          {"take5_1.wav", "take5_2.wav", "take5_3.wav", "take5_4.wav"}},
                    // Tracks chosen: any that are there, as many as a set has, in order.
                    Found{"FiveNumberedChosen",
                          {"a-1.wav", "a-2.wav", "a-3.wav", "a-4.wav", "a-5.wav"},
                          "a-1.wav",
                          "a",
                          "WXYUV",
                          {"a-1.wav", "a-2.wav", "a-3.wav", "a-4.wav", "a-5.wav"},
                          takes::Tracks{1, 5}},
                    Found{"UpperFourOfEight",
                          {"F8_01_Tr1.WAV", "F8_01_Tr2.WAV", "F8_01_Tr3.WAV", "F8_01_Tr4.WAV",
                           "F8_01_Tr5.WAV", "F8_01_Tr6.WAV", "F8_01_Tr7.WAV", "F8_01_Tr8.WAV"},
                          "F8_01_Tr2.WAV",
                          "F8_01",
                          "WXYZ",
                          {"F8_01_Tr5.WAV", "F8_01_Tr6.WAV", "F8_01_Tr7.WAV", "F8_01_Tr8.WAV"},
                          takes::Tracks{5, 8}},
                    Found{"ThreeTracksChosenHorizontal",
                          {"h_Tr1.wav", "h_Tr2.wav", "h_Tr3.wav"},
                          "h_Tr3.wav",
                          "h",
                          "WXY",
                          {"h_Tr1.wav", "h_Tr2.wav", "h_Tr3.wav"},
                          takes::Tracks{1, 3}},
                    Found{"LowerCaseHorizontal",
                          {"t1.w.wav", "t1.x.wav", "t1.y.wav"},
                          "t1.x.wav",
                          "t1",
                          "WXY",
                          {"t1.w.wav", "t1.x.wav", "t1.y.wav"}},
                    Found{"MarkFirstAndSpaces",
                          {"W Take 7.wav", "X Take 7.wav", "Y Take 7.wav", "Z Take 7.wav",
                           "W Take 8.wav"},
                          "Z Take 7.wav",
                          "Take 7",
                          "WXYZ",
                          {"W Take 7.wav", "X Take 7.wav", "Y Take 7.wav", "Z Take 7.wav"}}),
    [](const testing::TestParamInfo<Found>& p) { return p.param.label; });

struct Refused {
    std::string label;
    std::vector<std::string> folder;
    std::string chosen;
    takes::Problem problem;
    // Names of the absent files, spelled as the present ones are: beside `t.w.WAV`, `t.y.WAV` and
    // `t.z.WAV` the gap is `t.x.WAV`, with the small letter and the large extension.
    std::vector<std::string> missing;
    // How many lists of files the problem carries: 0 unless it is Ambiguous, 1 when two files
    // compete for one channel, 2 when the files can be read as a set in two ways.
    std::size_t readings;
    // The marks as the names spell them, `Tr5` or a bare `5`, filled for Problem::Tracks and empty
    // otherwise.
    std::vector<std::string> tracks = {};
    // The tracks asked for, as in Found. ChosenTrackMissing asks for 1 to 4 where Tr4 is absent:
    // that is Incomplete, and the Tr5 that is there does not take its place.
    std::optional<takes::Tracks> choice = std::nullopt;
};

class RefusesTheSet : public testing::TestWithParam<Refused> {};

TEST_P(RefusesTheSet, SayingWhy) {
    const Refused& c = GetParam();
    testwave::TempDir dir;
    Touch(dir.path(), c.folder);
    const auto found = takes::FindSet(dir / c.chosen, c.choice);
    ASSERT_TRUE(std::holds_alternative<takes::SetProblem>(found));
    const auto& p = std::get<takes::SetProblem>(found);
    EXPECT_EQ(p.problem, c.problem);
    EXPECT_EQ(p.file.filename(), c.chosen);
    EXPECT_EQ(p.missing, c.missing);
    EXPECT_EQ(p.candidates.size(), c.readings);
    EXPECT_EQ(p.tracks, c.tracks);
}

// How many numbered files there are, and where they start, decides between the problems. Tr1 and
// Tr2 are Incomplete, lacking two of the four expected; 1, 2 and 4 lack one. Three from 1, five,
// eight, or four that start at 5 give Problem::Tracks. ThreeTracks has the same shape as
// ThreeTracksChosenHorizontal above, where the choice {1, 3} makes it a set. The rows with both
// `T1_X.wav` and `T1_x.wav` need a file system that tells case apart.
INSTANTIATE_TEST_SUITE_P(
    Names, RefusesTheSet,
    testing::Values(Refused{"Alone",
                            {"T1_W.wav", "T2_X.wav", "notes.txt"},
                            "T1_W.wav",
                            takes::Problem::NoSet,
                            {},
                            0},
                    Refused{"LetterGap",
                            {"T1_W.wav", "T1_X.wav", "T1_Z.wav"},
                            "T1_X.wav",
                            takes::Problem::Incomplete,
                            {"T1_Y.wav"},
                            0},
                    Refused{"NumberGap",
                            {"take_1.wav", "take_2.wav", "take_4.wav"},
                            "take_1.wav",
                            takes::Problem::Incomplete,
                            {"take_3.wav"},
                            0},
                    // Unasked, tracks are four.
                    Refused{"TrackGap",
                            {"s_Tr1.wav", "s_Tr2.wav"},
                            "s_Tr2.wav",
                            takes::Problem::Incomplete,
                            {"s_Tr3.wav", "s_Tr4.wav"},
                            0},
                    // A recorder's tracks: which are the set's, the numbers do not say. Three
                    // may be a horizontal set, or four with one lost.
                    Refused{"EightTracks",
                            {"F8_Tr1.WAV", "F8_Tr2.WAV", "F8_Tr3.WAV", "F8_Tr4.WAV", "F8_Tr5.WAV",
                             "F8_Tr6.WAV", "F8_Tr7.WAV", "F8_Tr8.WAV"},
                            "F8_Tr1.WAV",
                            takes::Problem::Tracks,
                            {},
                            0,
                            {"Tr1", "Tr2", "Tr3", "Tr4", "Tr5", "Tr6", "Tr7", "Tr8"}},
                    Refused{"UpperFourTracks",
                            {"F8_Tr5.WAV", "F8_Tr6.WAV", "F8_Tr7.WAV", "F8_Tr8.WAV"},
                            "F8_Tr6.WAV",
                            takes::Problem::Tracks,
                            {},
                            0,
                            {"Tr5", "Tr6", "Tr7", "Tr8"}},
                    Refused{"ThreeTracks",
                            {"F8_Tr1.WAV", "F8_Tr2.WAV", "F8_Tr3.WAV"},
                            "F8_Tr1.WAV",
                            takes::Problem::Tracks,
                            {},
                            0,
                            {"Tr1", "Tr2", "Tr3"}},
                    Refused{"FiveNumbered",
                            {"a-1.wav", "a-2.wav", "a-3.wav", "a-4.wav", "a-5.wav"},
                            "a-1.wav",
                            takes::Problem::Tracks,
                            {},
                            0,
                            {"1", "2", "3", "4", "5"}},
                    Refused{"ChosenTrackMissing",
                            {"F8_Tr1.WAV", "F8_Tr2.WAV", "F8_Tr3.WAV", "F8_Tr5.WAV"},
                            "F8_Tr1.WAV",
                            takes::Problem::Incomplete,
                            {"F8_Tr4.WAV"},
                            0,
                            {},
                            takes::Tracks{1, 4}},
                    Refused{"LowerCaseGap",
                            {"t.w.WAV", "t.y.WAV", "t.z.WAV"},
                            "t.z.WAV",
                            takes::Problem::Incomplete,
                            {"t.x.WAV"},
                            0},
                    // Two files could be X.
                    Refused{"TwoForOneChannel",
                            {"T1_W.wav", "T1_X.wav", "T1_x.wav", "T1_Y.wav", "T1_Z.wav"},
                            "T1_W.wav",
                            takes::Problem::Ambiguous,
                            {},
                            1},
                    // The name reads as a set of letters and as a set of numbers.
                    Refused{"TwoReadings",
                            {"A_1_W.wav", "A_1_X.wav", "A_1_Y.wav", "A_1_Z.wav", "A_2_W.wav",
                             "A_3_W.wav", "A_4_W.wav"},
                            "A_1_W.wav",
                            takes::Problem::Ambiguous,
                            {},
                            2},
                    // A fourth file named as the three are but for its extension's case,
                    // or the separator before its mark: W X Y, or W X Y Z?
                    Refused{"ExtensionInAnotherCase",
                            {"T1_W.wav", "T1_X.wav", "T1_Y.wav", "T1_Z.WAV"},
                            "T1_W.wav",
                            takes::Problem::Ambiguous,
                            {},
                            2},
                    Refused{"AnotherSeparator",
                            {"T1_W.wav", "T1_X.wav", "T1_Y.wav", "T1-Z.wav"},
                            "T1_Y.wav",
                            takes::Problem::Ambiguous,
                            {},
                            2},
                    Refused{"ChosenByTheOddOneOut",
                            {"T1_W.wav", "T1_X.wav", "T1_Y.wav", "T1-Z.wav"},
                            "T1-Z.wav",
                            takes::Problem::Ambiguous,
                            {},
                            2},
                    // The letters would be a set but for two files for X; the numbers are
                    // one: neither reading is sure.
                    Refused{"OneReadingCompleteTheOtherDoubled",
                            {"A_1_W.wav", "A_1_X.wav", "A_1_x.wav", "A_1_Y.wav", "A_1_Z.wav",
                             "A_2_W.wav", "A_3_W.wav", "A_4_W.wav"},
                            "A_1_W.wav",
                            takes::Problem::Ambiguous,
                            {},
                            2}),
    [](const testing::TestParamInfo<Refused>& p) { return p.param.label; });

// Two folders in one call: a numbered take that is whole, one that lost a track, a lettered take,
// and two files that belong to none.
TEST(FindSets, AssemblesACardOfTwoRecorders) {
    testwave::TempDir card;
    fs::create_directory(card / "F6");
    fs::create_directory(card / "MixPre");
    // One recorder numbers its tracks, the other marks them with the channel's letter; a
    // take that lost a file is news, a stray file is not.
    Touch(card / "F6", {"F6_0012_Tr1.WAV", "F6_0012_Tr2.WAV", "F6_0012_Tr3.WAV", "F6_0012_Tr4.WAV",
                        "F6_0013_Tr1.WAV", "F6_0013_Tr2.WAV", "F6_0013_Tr4.WAV", "F6_0013.log"});
    Touch(card / "MixPre", {"251201_T02_W.wav", "251201_T02_X.wav", "251201_T02_Y.wav",
                            "251201_T02_Z.wav", "readme.wav"});
    const takes::Card found = takes::FindSets({card / "F6", card / "MixPre"});
    ASSERT_EQ(found.sets.size(), 2u);
    EXPECT_EQ(found.sets[0].take, "F6_0012");
    EXPECT_EQ(Names(found.sets[0].files),
              (std::vector<std::string>{"F6_0012_Tr1.WAV", "F6_0012_Tr2.WAV", "F6_0012_Tr3.WAV",
                                        "F6_0012_Tr4.WAV"}));
    EXPECT_EQ(found.sets[1].take, "251201_T02");
    EXPECT_EQ(found.sets[1].letters, "WXYZ");
    // F6_0013 holds tracks 1, 2 and 4, so Tr3 is its one gap. `F6_0013.log` and `readme.wav` add
    // no problem of their own, or the count would be higher.
    ASSERT_EQ(found.problems.size(), 1u);
    EXPECT_EQ(found.problems[0].problem, takes::Problem::Incomplete);
    EXPECT_EQ(found.problems[0].missing, std::vector<std::string>{"F6_0013_Tr3.WAV"});
}

TEST(FindSet, NamesTheChannelTwoFilesCouldBeAndOnlyThem) {
    const struct {
        std::vector<std::string> folder;
        char channel;
        // In the order expected: `t_04.wav` precedes `t_4.wav`, though both read as the number 4.
        std::vector<std::string> rivals;
    } cases[] = {
        {{"T1_W.wav", "T1_X.wav", "T1_x.wav", "T1_Y.wav", "T1_Z.wav"},
         'X',
         {"T1_X.wav", "T1_x.wav"}},
        // Numbers count the channels of the set the highest makes: the fourth is Z.
        {{"t_1.wav", "t_2.wav", "t_3.wav", "t_4.wav", "t_04.wav"}, 'Z', {"t_04.wav", "t_4.wav"}},
    };
    for (const auto& c : cases) {
        testwave::TempDir dir;
        Touch(dir.path(), c.folder);
        // The chosen file, `T1_W.wav` or `t_1.wav`, is no rival itself: the whole take is refused,
        // and the problem still lists the two that clash.
        const auto found = takes::FindSet(dir / c.folder.front());
        ASSERT_TRUE(std::holds_alternative<takes::SetProblem>(found));
        const auto& p = std::get<takes::SetProblem>(found);
        EXPECT_EQ(p.problem, takes::Problem::Ambiguous);
        EXPECT_EQ(p.channel, c.channel);
        ASSERT_EQ(p.candidates.size(), 1u);
        EXPECT_EQ(Names(p.candidates.front()), c.rivals);
    }
}

// A recording named unlike its set's others stays on the card only with a word: the take
// is refused, each reading listed, and the files are no part of any set joined.
TEST(FindSets, RefusesASetBesideAFileNamedAlmostAsItsFilesAre) {
    const struct {
        std::vector<std::string> folder;
        // Each way to read the files, narrower sets before the one that joins all of them. In the
        // last case `s_Tr1.wav` and `s_Tr2.wav`, `s_Tr3.WAV` and `s_Tr4.WAV`, and all four
        // together make three readings.
        std::vector<std::vector<std::string>> readings;
    } cases[] = {
        {{"T1_W.wav", "T1_X.wav", "T1_Y.wav", "T1_Z.WAV"},
         {{"T1_W.wav", "T1_X.wav", "T1_Y.wav"}, {"T1_W.wav", "T1_X.wav", "T1_Y.wav", "T1_Z.WAV"}}},
        {{"T1_W.wav", "T1_X.wav", "T1_Y.wav", "T1-Z.wav"},
         {{"T1_W.wav", "T1_X.wav", "T1_Y.wav"}, {"T1_W.wav", "T1_X.wav", "T1_Y.wav", "T1-Z.wav"}}},
        // Marks first, another separator after them; an incomplete set is a reading too.
        {{"W take.wav", "X take.wav", "Z-take.wav"},
         {{"W take.wav", "X take.wav"}, {"W take.wav", "X take.wav", "Z-take.wav"}}},
        {{"s_Tr1.wav", "s_Tr2.wav", "s_Tr3.WAV", "s_Tr4.WAV"},
         {{"s_Tr1.wav", "s_Tr2.wav"},
          {"s_Tr3.WAV", "s_Tr4.WAV"},
          {"s_Tr1.wav", "s_Tr2.wav", "s_Tr3.WAV", "s_Tr4.WAV"}}},
    };
    for (const auto& c : cases) {
        testwave::TempDir card;
        Touch(card.path(), c.folder);
        // A sound take beside the doubtful one: it must still be found, so a refusal is limited to
        // the take it concerns.
        Touch(card.path(), {"other_W.wav", "other_X.wav", "other_Y.wav", "other_Z.wav"});
        const takes::Card found = takes::FindSets({card.path()});
        ASSERT_EQ(found.sets.size(), 1u) << c.folder.front();
        EXPECT_EQ(found.sets[0].take, "other");
        ASSERT_EQ(found.problems.size(), 1u) << c.folder.front();
        const takes::SetProblem& p = found.problems[0];
        EXPECT_EQ(p.problem, takes::Problem::Ambiguous);
        // No single channel is contested, unlike two files for X, so there is no letter to name.
        EXPECT_EQ(p.channel, 0);
        std::vector<std::vector<std::string>> readings;
        for (const auto& files : p.candidates) readings.push_back(Names(files));
        EXPECT_EQ(readings, c.readings);
    }
}

TEST(FindSets, RefusesATakeNamedOnlyDotsOrNothing) {
    testwave::TempDir card;
    fs::create_directory(card / "dots");
    // Without extension, mark and the separator before it, `..W.wav` leaves the single dot
    // expected as the take below. T1 shows that the rest of the folder is still read.
    Touch(card / "dots", {"..W.wav", "..X.wav", "..Y.wav", "..Z.wav", "T1_W.wav", "T1_X.wav",
                          "T1_Y.wav", "T1_Z.wav"});
    const takes::Card found = takes::FindSets({card / "dots"});
    ASSERT_EQ(found.sets.size(), 1u);
    EXPECT_EQ(found.sets[0].take, "T1");
    ASSERT_EQ(found.problems.size(), 1u);
    EXPECT_EQ(found.problems[0].problem, takes::Problem::Unnamed);
    EXPECT_EQ(found.problems[0].take, ".");
    EXPECT_EQ(found.problems[0].file.filename(), "..W.wav");
    // A join of one file names its own output: the take's name is not needed.
    EXPECT_TRUE(std::holds_alternative<takes::TakeSet>(takes::FindSet(card / "dots/..X.wav")));
}

TEST(FindSets, ListsTakesAsAPersonCountsThem) {
    testwave::TempDir card;
    // Five takes of W, X and Y each, created out of order. As text they would sort T02b, T1, T10,
    // T2, T9; read as numbers, 2 comes before 10, and T2 goes before T02b because both say 2 and
    // T2 ends there.
    for (const char* take : {"T10", "T2", "T1", "T02b", "T9"})
        for (const char* mark : {"W", "X", "Y"})
            Touch(card.path(), {std::string(take) + "_" + mark + ".wav"});
    const takes::Card found = takes::FindSets({card.path()});
    std::vector<std::string> order;
    for (const takes::TakeSet& s : found.sets) order.push_back(s.take);
    EXPECT_EQ(order, (std::vector<std::string>{"T1", "T2", "T02b", "T9", "T10"}));
}

// Plain text order fails on T2 and T10, since the character 2 is greater than 1. The first
// difference decides: `take 2 b` precedes `take 10 a` because 2 is less than 10, whatever letters
// follow. Where one text is the start of the other, as with T1 and T1a, the shorter goes first.
// Leading zeros do not add to a number: x007 is 7, less than 8.
TEST(ReadsBefore, CountsNumbersAsWholes) {
    const struct {
        const char* first;
        const char* second;
    } inOrder[] = {
        {"T2", "T10"},
        {"T9_W.wav", "T10_W.wav"},
        {"a.wav", "b.wav"},
        {"take 2 b", "take 10 a"},
        {"T1", "T1a"},
        {"x007", "x8"},
        {"card/F6/T2", "card/F6/T10"},
    };
    for (const auto& c : inOrder) {
        EXPECT_TRUE(takes::ReadsBefore(c.first, c.second)) << c.first << " " << c.second;
        EXPECT_FALSE(takes::ReadsBefore(c.second, c.first)) << c.first << " " << c.second;
    }
}

TEST(FindSets, ATakeOfMarksAloneIsNamedAfterItsFolder) {
    testwave::TempDir card;
    fs::create_directory(card / "T005");
    // Once the mark is gone nothing is left of `W.wav`, so the folder has to supply the take's
    // name.
    Touch(card / "T005", {"W.wav", "X.wav", "Y.wav", "Z.wav"});
    const takes::Card found = takes::FindSets({card / "T005"});
    ASSERT_EQ(found.sets.size(), 1u);
    EXPECT_EQ(found.sets[0].take, "T005");
}

TEST(FindSets, ReadsAFolderNamedTwiceOnceAndSaysWhichItCannotRead) {
    testwave::TempDir card;
    Touch(card.path(), {"a_W.wav", "a_X.wav", "a_Y.wav", "a_Z.wav"});
    // The second path is the first with `/./` at its end. Read as another folder it would bring in
    // the same files again, and the test expects one set and no problem. The missing folder must
    // not stop the others from being read.
    const takes::Card found = takes::FindSets({card.path(), card / "." / "", card / "missing"});
    ASSERT_EQ(found.sets.size(), 1u);
    EXPECT_TRUE(found.problems.empty());
    ASSERT_EQ(found.unreadable.size(), 1u);
    EXPECT_EQ(found.unreadable[0].folder, card / "missing");
    EXPECT_EQ(found.unreadable[0].error, std::errc::no_such_file_or_directory);
}

}  // namespace

namespace {

// Files picked together and how SortByChannel has to split them. The test creates no files, so the
// split rests on the names.
struct Together {
    std::string name;
    std::vector<std::string> files;
    // The channels' letters and each one's files, or "" and the parts of one channel.
    std::string letters;
    std::vector<std::vector<std::string>> channels;
    std::vector<std::string> strays;
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name in its messages
// instead of the struct's raw bytes.
void PrintTo(const Together& c, std::ostream* os) { *os << c.name; }

class ChosenTogether : public ::testing::TestWithParam<Together> {};

// Only files of one channel are parts; files that mark different channels of one take go
// each to its own, named by letters, tracks or bare numbers, in any order given.
TEST_P(ChosenTogether, AreChannelsOnlyWhenTheirMarksDiffer) {
    const Together& c = GetParam();
    const takes::ByChannel by =
        takes::SortByChannel(std::vector<std::filesystem::path>(c.files.begin(), c.files.end()));
    EXPECT_EQ(by.letters, c.letters);
    // The paths are compared whole here, folder included, so `d/T1_x.wav` must come back with its
    // `d/`; each converts to a string on its own.
    std::vector<std::vector<std::string>> channels;
    for (const auto& files : by.files) channels.emplace_back(files.begin(), files.end());
    EXPECT_EQ(channels, c.channels);
    EXPECT_EQ(std::vector<std::string>(by.strays.begin(), by.strays.end()), c.strays);
}

// Parts are ordered by number: `T1_W_2.wav` comes before `T1_W_10.wav`. A set need not be whole,
// as X and Y without W are accepted as XY. A lone `T1_W.wav` gets no letters, because no other
// mark sets it apart as a channel. PartsOfEveryChannel needs both steps, first by channel and then
// by part number.
INSTANTIATE_TEST_SUITE_P(
    Table, ChosenTogether,
    ::testing::Values(Together{"WholeTake",
                               {"T1_Z.wav", "T1_W.wav", "T1_Y.wav", "T1_X.wav"},
                               "WXYZ",
                               {{"T1_W.wav"}, {"T1_X.wav"}, {"T1_Y.wav"}, {"T1_Z.wav"}},
                               {}},
                      Together{"TwoChannels",
                               {"d/T1_y.wav", "d/T1_x.wav"},
                               "XY",
                               {{"d/T1_x.wav"}, {"d/T1_y.wav"}},
                               {}},
                      Together{"Tracks",
                               {"Scene1-T3_Tr2.WAV", "Scene1-T3_Tr1.WAV"},
                               "WX",
                               {{"Scene1-T3_Tr1.WAV"}, {"Scene1-T3_Tr2.WAV"}},
                               {}},
                      Together{"PartsOfOneChannel",
                               {"T1_W_10.wav", "T1_W_2.wav", "T1_W_1.wav"},
                               "",
                               {{"T1_W_1.wav", "T1_W_2.wav", "T1_W_10.wav"}},
                               {}},
                      Together{"PartsOfEveryChannel",
                               {"T1_X_2.wav", "T1_W_1.wav", "T1_X_1.wav", "T1_W_2.wav"},
                               "WX",
                               {{"T1_W_1.wav", "T1_W_2.wav"}, {"T1_X_1.wav", "T1_X_2.wav"}},
                               {}},
                      Together{"UnmarkedParts", {"b.wav", "a.wav"}, "", {{"a.wav", "b.wav"}}, {}},
                      Together{"OneFile", {"T1_W.wav"}, "", {{"T1_W.wav"}}, {}},
                      Together{"AStrayBesideTwoChannels",
                               {"T1_W.wav", "T1_X.wav", "notes.wav"},
                               "WX",
                               {{"T1_W.wav"}, {"T1_X.wav"}},
                               {"notes.wav"}}),
    [](const auto& p) { return p.param.name; });

}  // namespace
