// `ambimux join` finding a recording's files by the names its recorder gave them: one file
// standing for its set, and whole folders of takes joined at once.

#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/CommandTest.h"
#include "support/DirSnapshot.h"
#include "support/FatCard.h"
#include "support/Process.h"
#include "support/WaveBuilder.h"

namespace {

using namespace testwave;
namespace fs = std::filesystem;

// A take's channel files, each its own signal, `frames` long.
void WriteTake(const fs::path& folder, const std::vector<std::string>& names, std::size_t frames,
               std::uint32_t seed) {
    fs::create_directories(folder);
    for (std::size_t c = 0; c < names.size(); ++c)
        WriteMonoWave(folder / names[c], Signal(frames, seed + static_cast<std::uint32_t>(c)));
}

std::vector<std::string> Named(const std::string& before, const std::vector<std::string>& marks,
                               const std::string& after) {
    std::vector<std::string> names;
    for (const std::string& m : marks) names.push_back(before + m + after);
    return names;
}

const std::vector<std::string> kTracks = {"Tr1", "Tr2", "Tr3", "Tr4"};
const std::vector<std::string> kLetters = {"W", "X", "Y", "Z"};

// What the join makes of the four files named in W, X, Y, Z order: the reference every
// set found must give to the byte.
Bytes JoinedByName(const fs::path& folder, const std::vector<std::string>& names) {
    const TempDir out;
    std::vector<std::string> args = {"join", "-q", "-o", (out / "ref.amb").string()};
    for (const std::string& n : names) args.push_back((folder / n).string());
    const Ran ran = Ambimux(folder, args);
    EXPECT_EQ(ran.status, 0) << ran.err;
    return ReadFile(out / "ref.amb");
}

// --- one file for its set -----------------------------------------------------------------

struct OneFile {
    std::string label;
    std::string folder;              // where the take lies, relative to where the command runs
    std::vector<std::string> names;  // in W, X, Y, Z order
    std::size_t chosen;
    std::string take;
};

void PrintTo(const OneFile& c, std::ostream* os) { *os << c.label; }

class JoinOfOneFile : public ::testing::TestWithParam<OneFile> {};

TEST_P(JoinOfOneFile, FindsItsSetSaysSoAndJoinsItAsNamed) {
    const OneFile& c = GetParam();
    const TempDir dir;
    WriteTake(dir / c.folder, c.names, 3000, 11);
    // Another take and a stray file beside it are not part of it.
    WriteTake(dir / c.folder, {"other_W.wav", "other_X.wav", "other_Y.wav", "other_Z.wav"}, 10, 1);
    WriteFile(dir / c.folder / "notes.txt", {'n'});

    const std::string prefix = c.folder.empty() ? "" : c.folder + "/";
    const Ran ran = Ambimux(dir.path(), {"join", prefix + c.names[c.chosen], "-o", "out.amb"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err, "");
    std::string listed = "found the set " + c.take + ":\n";
    for (std::size_t k = 0; k < 4; ++k)
        listed += "  " + kLetters[k] + "  " + prefix + c.names[k] + "\n";
    EXPECT_EQ(
        ran.out,
        listed + "out.amb: 3000 frames, 0:00:00.062, W X Y Z, FuMa first order, 16-bit integer\n");
    EXPECT_EQ(ReadFile(dir / "out.amb"), JoinedByName(dir / c.folder, c.names));
}

INSTANTIATE_TEST_SUITE_P(
    Names, JoinOfOneFile,
    ::testing::Values(OneFile{"LettersHere", "", Named("T012_", kLetters, ".wav"), 2, "T012"},
                      OneFile{"TracksInAFolder", "card", Named("Scene1-T003_", kTracks, ".WAV"), 0,
                              "Scene1-T003"},
                      OneFile{"BareNumbers", "sub dir",
                              Named("take5-", {"1", "2", "3", "4"}, ".wav"), 3, "take5"},
                      OneFile{"LowerCaseMarkFirst", "",
                              Named("", {"w", "x", "y", "z"}, " take 7.wav"), 1, "take 7"}),
    [](const auto& p) { return p.param.label; });

// Three files are the horizontal set, as three named inputs are.
TEST(JoinOfOneFile, OfAnotherSetJoinsAsThatManyNamedInputs) {
    const TempDir dir;
    const std::vector<std::string> names = Named("h-", {"W", "X", "Y"}, ".wav");
    WriteTake(dir.path(), names, 500, 7);
    const Ran ran = Ambimux(dir.path(), {"join", "-q", "h-Y.wav", "-o", "out.amb"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ReadFile(dir / "out.amb"), JoinedByName(dir.path(), names));
    EXPECT_EQ(ReadFile(dir / "out.amb").size(), 80u + 6u * 500u);
}

struct Refusal {
    std::string label;
    std::vector<std::string> files;
    std::string chosen;
    std::string said;
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.label; }

class JoinOfOneFileRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(JoinOfOneFileRefuses, NamingTheFilesAndWritingNothing) {
    const Refusal& c = GetParam();
    const TempDir dir;
    WriteTake(dir.path(), c.files, 100, 3);
    const DirSnapshot before = Snapshot(dir.path());
    const Ran ran = Ambimux(dir.path(), {"join", c.chosen, "-o", "out.amb"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err, "ambimux: " + c.chosen + ": " + c.said + "\n");
    EXPECT_EQ(Changes(before, Snapshot(dir.path())), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JoinOfOneFileRefuses,
    ::testing::Values(
        Refusal{"Gap",
                {"T1_W.wav", "T1_X.wav", "T1_Z.wav"},
                "T1_X.wav",
                "the set T1 is incomplete: T1_Y.wav is missing"},
        Refusal{"TwoGaps",
                {"s_Tr1.WAV", "s_Tr4.WAV"},
                "s_Tr4.WAV",
                "the set s is incomplete: s_Tr2.WAV, s_Tr3.WAV are missing"},
        Refusal{"TwoFilesCouldBeX",
                {"T1_W.wav", "T1_X.wav", "T1_x.wav", "T1_Y.wav", "T1_Z.wav"},
                "T1_W.wav",
                "the set T1 is ambiguous: 2 files could be its X: T1_X.wav, T1_x.wav"},
        Refusal{"TwoReadings",
                {"A_1_W.wav", "A_1_X.wav", "A_1_Y.wav", "A_1_Z.wav", "A_2_W.wav", "A_3_W.wav",
                 "A_4_W.wav"},
                "A_1_W.wav",
                "the names beside it make more than one set: A_1_W.wav, A_2_W.wav, A_3_W.wav, "
                "A_4_W.wav; or A_1_W.wav, A_1_X.wav, A_1_Y.wav, A_1_Z.wav"},
        Refusal{"ExtensionInAnotherCase",
                {"T1_W.wav", "T1_X.wav", "T1_Y.wav", "T1_Z.WAV"},
                "T1_X.wav",
                "the names beside it make more than one set: T1_W.wav, T1_X.wav, T1_Y.wav; or "
                "T1_W.wav, T1_X.wav, T1_Y.wav, T1_Z.WAV"},
        Refusal{"AnotherSeparator",
                {"T1_W.wav", "T1_X.wav", "T1_Y.wav", "T1-Z.wav"},
                "T1_W.wav",
                "the names beside it make more than one set: T1_W.wav, T1_X.wav, T1_Y.wav; or "
                "T1_W.wav, T1_X.wav, T1_Y.wav, T1-Z.wav"},
        Refusal{"Alone",
                {"solo_W.wav", "other_X.wav"},
                "solo_W.wav",
                "no file beside it has the same name but for the channel's mark (a letter W, X, "
                "Y, Z …, or a track number Tr1, 1 …); name each input instead"},
        Refusal{
            "Missing", {"T1_X.wav"}, "T1_W.wav", "cannot find its set: No such file or directory"}),
    [](const auto& p) { return p.param.label; });

// --- a recorder's tracks -------------------------------------------------------------------

std::vector<std::string> TracksOf(const std::string& take, std::size_t first, std::size_t last) {
    std::vector<std::string> names;
    for (std::size_t t = first; t <= last; ++t)
        names.push_back(take + "_Tr" + std::to_string(t) + ".WAV");
    return names;
}

struct TrackCase {
    std::string label;
    std::size_t first;  // the tracks on the card
    std::size_t last;
    std::string listed;  // the tracks a refusal lists
    std::string chosen;  // what --tracks chooses, and the tracks that are then joined
    std::size_t from;
    std::size_t to;
};

void PrintTo(const TrackCase& c, std::ostream* os) { *os << c.label; }

class RecorderTracks : public ::testing::TestWithParam<TrackCase> {};

// Tracks are a recorder's inputs, whatever is plugged into them: unasked, a take by track
// numbers is joined only as tracks 1 to 4, and any other tracks are refused, listed, with
// how to choose them; chosen, they are joined as those files named in order would be.
TEST_P(RecorderTracks, OtherThanOneToFourAreRefusedUnaskedAndJoinedAsChosen) {
    const TrackCase& c = GetParam();
    const TempDir dir;
    WriteTake(dir / "card", TracksOf("F8_0012", c.first, c.last), 900, 5);
    const DirSnapshot before = Snapshot(dir.path());
    const std::string one = "card/F8_0012_Tr" + std::to_string(c.first) + ".WAV";
    Ran ran = Ambimux(dir.path(), {"join", one, "-o", "out.amb"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err,
              "ambimux: " + one + ": the take F8_0012 has " + c.listed +
                  ", and their numbers do not say which are a set's channels: unasked, only "
                  "tracks 1 to 4 are taken, as W X Y Z; choose them with --tracks, as --tracks "
                  "1-4 or --tracks 5-8 for four of them, --tracks 1-3 for a horizontal set W X "
                  "Y\n");
    ran = Ambimux(dir.path(), {"join", "--batch", "card", "--out-dir", "takes"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.out,
              "take           frames      duration  result\n"
              "F8_0012             -             -  tracks to choose\n");
    fs::remove(dir / "takes");
    EXPECT_EQ(Changes(before, Snapshot(dir.path())), "");

    const std::vector<std::string> joined = TracksOf("F8_0012", c.from, c.to);
    ran = Ambimux(dir.path(), {"join", one, "--tracks", c.chosen, "-o", "out.amb"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err, "");
    std::string listed = "found the set F8_0012:\n";
    for (std::size_t k = 0; k < joined.size(); ++k)
        listed += "  " + std::string(1, "WXYZ"[k]) + "  card/" + joined[k] + "\n";
    EXPECT_TRUE(ran.out.starts_with(listed)) << ran.out;
    const Bytes reference = JoinedByName(dir / "card", joined);
    EXPECT_EQ(ReadFile(dir / "out.amb"), reference);
    ran = Ambimux(dir.path(),
                  {"join", "--batch", "card", "--out-dir", "takes", "--tracks", c.chosen});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ReadFile(dir / "takes/F8_0012.amb"), reference);
}

INSTANTIATE_TEST_SUITE_P(
    Tracks, RecorderTracks,
    ::testing::Values(
        TrackCase{"EightMicrophoneFirst", 1, 8, "8 tracks, Tr1, Tr2, Tr3, Tr4, Tr5, Tr6, Tr7, Tr8",
                  "1-4", 1, 4},
        TrackCase{"EightMicrophoneLast", 1, 8, "8 tracks, Tr1, Tr2, Tr3, Tr4, Tr5, Tr6, Tr7, Tr8",
                  "5-8", 5, 8},
        TrackCase{"OnlyTheUpperFour", 5, 8, "4 tracks, Tr5, Tr6, Tr7, Tr8", "5-8", 5, 8},
        TrackCase{"ThreeAHorizontalSet", 1, 3, "3 tracks, Tr1, Tr2, Tr3", "1-3", 1, 3}),
    [](const auto& p) { return p.param.label; });

// Tracks chosen that a take lacks leave it incomplete; --tracks is refused where it chooses
// nothing (inputs named, a set named by letters) or names no set's tracks.
TEST(RecorderTracks, ChosenTracksMissingAndMisusedAreRefused) {
    const TempDir dir;
    WriteTake(dir / "card", TracksOf("F8_0012", 1, 8), 100, 5);
    WriteTake(dir / "card", TracksOf("F8_0013", 1, 3), 100, 6);
    WriteTake(dir / "card", Named("T1_", kLetters, ".wav"), 100, 7);
    const DirSnapshot before = Snapshot(dir.path());
    Ran ran =
        Ambimux(dir.path(), {"join", "--batch", "card", "--out-dir", "takes", "--tracks", "5-8"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.out,
              "take           frames      duration  result\n"
              "F8_0012           100   0:00:00.002  joined\n"
              "F8_0013             -             -  incomplete\n"
              "T1                100   0:00:00.002  joined\n");
    EXPECT_EQ(ran.err,
              "ambimux: card/F8_0013_Tr1.WAV: the set F8_0013 is incomplete: F8_0013_Tr5.WAV, "
              "F8_0013_Tr6.WAV, F8_0013_Tr7.WAV, F8_0013_Tr8.WAV are missing\n");
    fs::remove_all(dir / "takes");

    const std::vector<std::vector<std::string>> usage = {
        {"join", "card/F8_0012_Tr1.WAV", "card/F8_0012_Tr2.WAV", "card/F8_0012_Tr3.WAV",
         "card/F8_0012_Tr4.WAV", "--tracks", "1-4"},
        {"join", "card/T1_W.wav", "--tracks", "1-4"},
        {"join", "card/F8_0012_Tr1.WAV", "--tracks", "1-2"},
        {"join", "card/F8_0012_Tr1.WAV", "--tracks", "0-3"},
        {"join", "card/F8_0012_Tr1.WAV", "--tracks", "6-3"},
        {"join", "card/F8_0012_Tr1.WAV", "--tracks", "15-18"},
        {"join", "card/F8_0012_Tr1.WAV", "--tracks", "5"},
        {"join", "card/F8_0012_Tr1.WAV", "--tracks", "5-8x"},
    };
    for (std::vector<std::string> args : usage) {
        args.insert(args.end(), {"-o", "out.amb"});
        ran = Ambimux(dir.path(), args);
        EXPECT_EQ(ran.status, 2) << args[args.size() - 3];
        EXPECT_NE(ran.err.find("--tracks"), std::string::npos) << ran.err;
    }
    EXPECT_EQ(Changes(before, Snapshot(dir.path())), "");
}

// --- batches ------------------------------------------------------------------------------

// A card as two recorders write it: one numbers its tracks, the other marks the channel's
// letter after a date and take number.
void WriteCard(const fs::path& card) {
    WriteTake(card / "F6", Named("F6_0012_", kTracks, ".WAV"), 4800, 10);
    WriteTake(card / "F6", Named("F6_0013_", kTracks, ".WAV"), 7000, 20);
    WriteTake(card / "MIXPRE", Named("251201_T02_", kLetters, ".wav"), 2400, 30);
    WriteFile(card / "F6" / "F6_0012.log", {'l'});
}

TEST(Batch, AssemblesACardOfTwoRecordersInOneCommand) {
    const TempDir dir;
    WriteCard(dir / "card");
    const Ran ran = Ambimux(
        dir.path(), {"join", "--batch", "card/F6", "card/MIXPRE", "--out-dir", "takes", "-j", "2"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err, "");
    EXPECT_EQ(ran.out,
              "take              frames      duration  result\n"
              "F6_0012             4800   0:00:00.100  joined\n"
              "F6_0013             7000   0:00:00.145  joined\n"
              "251201_T02          2400   0:00:00.050  joined\n");
    EXPECT_EQ(Listing(dir / "takes"),
              (std::set<std::string>{"F6_0012.amb", "F6_0013.amb", "251201_T02.amb"}));
    EXPECT_EQ(ReadFile(dir / "takes/F6_0012.amb"),
              JoinedByName(dir / "card/F6", Named("F6_0012_", kTracks, ".WAV")));
    EXPECT_EQ(ReadFile(dir / "takes/F6_0013.amb"),
              JoinedByName(dir / "card/F6", Named("F6_0013_", kTracks, ".WAV")));
    EXPECT_EQ(ReadFile(dir / "takes/251201_T02.amb"),
              JoinedByName(dir / "card/MIXPRE", Named("251201_T02_", kLetters, ".wav")));
}

// Two takes whose names differ only in case, T1 and t1: where the output folder folds case
// (a FAT card) they would be one file, so the second is refused as a take of the same name
// is; where it does not, each is its own.
class CaseOnlyNames : public ::testing::TestWithParam<bool> {};

TEST_P(CaseOnlyNames, AreOneNameWhereTheFolderFoldsCase) {
    const bool fat = GetParam();
    const TempDir dir;
    WriteTake(dir / "card", Named("T1_", kLetters, ".wav"), 1000, 60);
    WriteTake(dir / "card", Named("t1_", kLetters, ".wav"), 2000, 70);
    std::optional<FatCard> card;
    fs::path takes = dir / "takes";
    if (fat) {
        card.emplace(dir / "fat");
        if (!card->Mounted()) GTEST_SKIP() << kNoFuse;
        takes = dir / "fat" / "takes";
    }
    const Ran ran =
        Ambimux(dir.path(), {"join", "--batch", "card", "--out-dir", takes.string(), "-j", "2"});
    if (!fat) {
        EXPECT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(Listing(takes), (std::set<std::string>{"T1.amb", "t1.amb"}));
        return;
    }
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err,
              "ambimux: card/t1_W.wav: its take t1 has the name of the take of "
              "card/T1_W.wav; not joined, so as not to overwrite " +
                  (takes / "T1.amb").string() + "\n");
    EXPECT_EQ(ran.out,
              "take        frames      duration  result\n"
              "T1            1000   0:00:00.020  joined\n"
              "t1               -             -  same name as another take\n");
    EXPECT_EQ(Listing(takes), std::set<std::string>{"T1.amb"});
    EXPECT_EQ(fs::file_size(takes / "T1.amb"), 80u + 8u * 1000);
}

INSTANTIATE_TEST_SUITE_P(Batch, CaseOnlyNames, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "OnAFatCard" : "OnTheTestsDisk"; });

TEST(Batch, GoesOnPastWhatFailsSaysWhyAndExitsWithOne) {
    const TempDir dir;
    WriteCard(dir / "card");
    // Not a wave file, whatever its name says.
    WriteFile(dir / "card/F6/F6_0013_Tr2.WAV", {'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v', 'e'});
    // A take that lost a file, and one whose name another folder's take already has.
    WriteTake(dir / "card/F6", Named("F6_0014_", {"Tr1", "Tr2", "Tr4"}, ".WAV"), 100, 40);
    WriteTake(dir / "card/MIXPRE", Named("F6_0012_", kLetters, ".wav"), 100, 50);

    const Ran ran = Ambimux(
        dir.path(), {"join", "--batch", "card/F6", "card/MIXPRE", "--out-dir", "takes", "-j", "3"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.out,
              "take              frames      duration  result\n"
              "F6_0012             4800   0:00:00.100  joined\n"
              "F6_0013                -             -  failed\n"
              "F6_0014                -             -  incomplete\n"
              "251201_T02          2400   0:00:00.050  joined\n"
              "F6_0012                -             -  same name as another take\n");
    const std::multiset<std::string> said = [&] {
        std::multiset<std::string> lines;
        std::istringstream in(ran.err);
        for (std::string line; std::getline(in, line);) lines.insert(line);
        return lines;
    }();
    EXPECT_EQ(said, (std::multiset<std::string>{
                        "ambimux: take F6_0013: card/F6/F6_0013_Tr2.WAV: cannot use it as the X "
                        "input: Not a Valid Wave File",
                        "ambimux: card/F6/F6_0014_Tr1.WAV: the set F6_0014 is incomplete: "
                        "F6_0014_Tr3.WAV is missing",
                        "ambimux: card/MIXPRE/F6_0012_W.wav: its take F6_0012 has the name of the "
                        "take of card/F6/F6_0012_Tr1.WAV; not joined, so as not to overwrite "
                        "takes/F6_0012.amb"}))
        << ran.err;
    EXPECT_EQ(Listing(dir / "takes"), (std::set<std::string>{"F6_0012.amb", "251201_T02.amb"}));
    EXPECT_EQ(ReadFile(dir / "takes/F6_0012.amb"),
              JoinedByName(dir / "card/F6", Named("F6_0012_", kTracks, ".WAV")));
}

// A take joined with warnings says so in the table, where the warnings said above it may
// have scrolled away; a set the join cannot write as asked is refused as that take's.
TEST(Batch, MarksTakesJoinedWithWarningsAndNamesTheTakeOfARefusal) {
    const TempDir dir;
    WriteTake(dir / "card", Named("T1_", kLetters, ".wav"), 100, 1);
    WriteTake(dir / "card", Named("T2_", kLetters, ".wav"), 100, 2);
    WriteTake(dir / "card", Named("T3_", kLetters, ".wav"), 100, 3);
    WriteMonoWave(dir / "card/T2_Z.wav", Signal(60, 9));
    WriteMonoWave(dir / "card/T3_Y.wav", Signal(60, 9));
    WriteMonoWave(dir / "card/T3_Z.wav", Signal(70, 9));
    Ran ran = Ambimux(dir.path(), {"join", "--batch", "card", "--out-dir", "takes"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out,
              "take        frames      duration  result\n"
              "T1             100   0:00:00.002  joined\n"
              "T2             100   0:00:00.002  joined with 1 warning\n"
              "T3             100   0:00:00.002  joined with 2 warnings\n");
    EXPECT_EQ(ran.err.find("take T1"), std::string::npos) << ran.err;
    EXPECT_NE(ran.err.find("ambimux: take T3: card/T3_Y.wav: warning: the Y input is 40 "
                           "samples shorter than W; padded with silence\n"),
              std::string::npos)
        << ran.err;

    const TempDir other;
    WriteTake(other / "card", Named("H1_", {"W", "X", "Y"}, ".wav"), 100, 4);
    const struct {
        std::vector<std::string> options;
        std::string said;
    } refused[] = {
        {{"--ambix"},
         "3 inputs are the set W X Y, which has no AmbiX form: AmbiX holds the full-sphere sets "
         "of the first, second and third order only (4, 9 or 16 inputs)"},
        {{"--from", "a-format", "--radius", "14"},
         "--from a-format takes 4 inputs, one for each capsule, not 3"},
    };
    for (const auto& c : refused) {
        std::vector<std::string> args = {"join", "--batch", "card", "--out-dir", "takes"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const DirSnapshot before = Snapshot(other.path());
        ran = Ambimux(other.path(), args);
        EXPECT_EQ(ran.status, 1);
        EXPECT_EQ(ran.err, "ambimux: take H1: " + c.said +
                               "\nRun 'ambimux join --help' for more information.\n");
        EXPECT_EQ(ran.out,
                  "take        frames      duration  result\n"
                  "H1               -             -  failed\n");
        fs::remove(other / "takes");
        EXPECT_EQ(Changes(before, Snapshot(other.path())), "");
    }
}

// A recording beside a set under a name unlike the set's others, and a take whose name
// would be only dots, are said and counted as takes not joined; the takes are listed as a
// person counts them.
TEST(Batch, RefusesTakesInDoubtAndListsTakesInTheirCountedOrder) {
    const TempDir dir;
    WriteTake(dir / "card", {"T1_W.wav", "T1_X.wav", "T1_Y.wav", "T1-Z.wav"}, 100, 1);
    WriteTake(dir / "card", Named("..", kLetters, ".wav"), 100, 2);
    WriteTake(dir / "card", Named("T10_", kLetters, ".wav"), 100, 3);
    WriteTake(dir / "card", Named("T2_", kLetters, ".wav"), 100, 4);
    const Ran ran = Ambimux(dir.path(), {"join", "--batch", "card", "--out-dir", "takes"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.out,
              "take        frames      duration  result\n"
              ".                -             -  no name\n"
              "T1               -             -  ambiguous\n"
              "T2             100   0:00:00.002  joined\n"
              "T10            100   0:00:00.002  joined\n");
    EXPECT_EQ(ran.err,
              "ambimux: card/..W.wav: its take would be named '.', which is no name for a file "
              "of its own; join it alone, naming the output with -o\n"
              "ambimux: card/T1_W.wav: the names beside it make more than one set: "
              "card/T1_W.wav, card/T1_X.wav, card/T1_Y.wav; or card/T1_W.wav, card/T1_X.wav, "
              "card/T1_Y.wav, card/T1-Z.wav\n");
    EXPECT_EQ(Listing(dir / "takes"), (std::set<std::string>{"T2.amb", "T10.amb"}));
}

// Eight takes of different lengths: jobs at once write what one job at a time writes.
TEST(Batch, JobsAtOnceWriteTheSameBytesAsOneAtATime) {
    const TempDir dir;
    for (std::uint32_t t = 0; t < 8; ++t)
        WriteTake(dir / "card", Named("take" + std::to_string(t) + "_", kLetters, ".wav"),
                  20000 + 7919 * t, 100 + 10 * t);
    const Ran one = Ambimux(dir.path(), {"join", "--batch", "card", "--out-dir", "one", "-q"});
    ASSERT_EQ(one.status, 0) << one.err;
    const Ran four =
        Ambimux(dir.path(), {"join", "--batch", "card", "--out-dir", "four", "-q", "-j", "4"});
    ASSERT_EQ(four.status, 0) << four.err;
    EXPECT_EQ(one.out + four.out + one.err + four.err, "");
    ASSERT_EQ(Listing(dir / "one").size(), 8u);
    EXPECT_EQ(Snapshot(dir / "one"), Snapshot(dir / "four"));
}

// "t3_": appended, since GCC 12 at -O3 warns falsely on "t" put in front of a string.
std::string TakePrefix(std::uint32_t take) {
    std::string prefix = "t";
    prefix += std::to_string(take);
    prefix += '_';
    return prefix;
}

// Many jobs at once draw one bar, and every message starts a line of its own.
TEST(Batch, DrawsOneBarAndKeepsTheJobsMessagesWhole) {
    const TempDir dir;
    for (std::uint32_t t = 0; t < 6; ++t) {
        WriteTake(dir / "card", Named(TakePrefix(t), kLetters, ".wav"), 150000, t);
        // Each take's Z longer than W: a warning from every job.
        WriteMonoWave(dir / "card" / (TakePrefix(t) + "Z.wav"), Signal(150001, t + 3));
    }
    RunOptions terminal;
    terminal.terminal = true;
    const Ran ran =
        Ambimux(dir.path(), {"join", "--batch", "card", "--out-dir", "takes", "-j", "6"}, terminal);
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_NE(ran.err.find("batch ["), std::string::npos);
    EXPECT_NE(ran.err.find("100.0%"), std::string::npos);
    EXPECT_EQ(ran.err.find("join ["), std::string::npos) << "one bar for the batch";
    EXPECT_EQ(ran.err.substr(ran.err.size() - 4), "\r\033[K");
    // The terminal ends each line with "\r\n".
    const std::string message =
        "warning: the Z input is 1 sample longer than W; they are not used\r\n";
    std::size_t messages = 0;
    for (std::size_t at = ran.err.find("ambimux: "); at != std::string::npos;
         at = ran.err.find("ambimux: ", at + 1), ++messages) {
        const bool lineStart = at == 0 || ran.err[at - 1] == '\n' ||
                               (at >= 4 && ran.err.compare(at - 4, 4, "\r\033[K") == 0);
        EXPECT_TRUE(lineStart) << ran.err.substr(at < 60 ? 0 : at - 60, 120);
        const std::size_t end = ran.err.find('\n', at) + 1;
        EXPECT_TRUE(ran.err.substr(at, end - at).ends_with("_Z.wav: " + message))
            << ran.err.substr(at, end - at);
    }
    EXPECT_EQ(messages, 6u);
}

struct BarCase {
    const char* name;
    std::vector<std::string> options;
    // The passes the join makes over the take: each an equal share of its bar.
    unsigned passes;
};

class BatchBarSteps : public ::testing::TestWithParam<BarCase> {};

// The batch's bar counts every pass of a take's join: over a take of eight blocks of W
// per pass, it never moves by more than one block's share of one pass at a time, and ends
// at 100%.
TEST_P(BatchBarSteps, FollowTheTakesPasses) {
    const TempDir dir;
    constexpr unsigned kBlocks = 8;
    constexpr std::size_t kFrames = kBlocks * 64 * 1024 / 2;
    fs::create_directories(dir / "card");
    for (std::uint32_t c = 0; c < 4; ++c) {
        // A quarter of full scale: no gain here takes it past full scale.
        std::vector<double> quiet;
        for (const std::int16_t v : Signal(kFrames, c)) quiet.push_back(std::floor(v / 4.0));
        WriteFile(dir / "card" / ("take_" + kLetters[c] + ".wav"), MonoWave(quiet, wave::kInt16));
    }
    std::vector<std::string> args = {"join", "--batch", "card", "--out-dir", "takes"};
    args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
    RunOptions terminal;
    terminal.terminal = true;
    const Ran ran = Ambimux(dir.path(), args, terminal);
    ASSERT_EQ(ran.status, 0) << ran.err;

    std::vector<unsigned> permille;
    for (std::size_t at = ran.err.find("batch ["); at != std::string::npos;
         at = ran.err.find("batch [", at + 1)) {
        const std::size_t percent = ran.err.find('%', at);
        const std::string shown = ran.err.substr(at + 49, percent - at - 49);
        const std::size_t dot = shown.find('.');
        permille.push_back(static_cast<unsigned>(std::stoul(shown.substr(0, dot)) * 10 +
                                                 std::stoul(shown.substr(dot + 1))));
    }
    ASSERT_FALSE(permille.empty()) << ran.err;
    EXPECT_EQ(permille.front(), 0u);
    EXPECT_EQ(permille.back(), 1000u);
    const unsigned share = 1000 / (kBlocks * GetParam().passes);
    for (std::size_t k = 1; k < permille.size(); ++k) {
        EXPECT_GE(permille[k], permille[k - 1]);
        EXPECT_LE(permille[k] - permille[k - 1], share + 1) << "at draw " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Batch, BatchBarSteps,
    ::testing::Values(BarCase{"plain", {}, 1}, BarCase{"ambix", {"--ambix"}, 1},
                      BarCase{"gain", {"--gain", "3"}, 1}, BarCase{"normalise", {"--normalise"}, 2},
                      BarCase{"normaliseAmbix", {"--normalise", "--ambix", "--gain", "-12"}, 2}),
    [](const auto& row) { return std::string(row.param.name); });

class BatchStopped : public ::testing::TestWithParam<int> {};

// The takes the table calls `word`, in its order.
std::vector<std::string> TakesCalled(const std::string& table, const std::string& word) {
    std::vector<std::string> names;
    std::istringstream rows(table);
    for (std::string row; std::getline(rows, row);)
        if (row.ends_with("  " + word)) names.push_back(row.substr(0, row.find(' ')));
    return names;
}

// What the batch says of a stop, whenever it came: the takes it cut short, and by name
// those it kept from starting, as the table lists them.
std::string StopSaid(const std::string& table) {
    const std::vector<std::string> notBegun = TakesCalled(table, "not begun");
    const std::size_t stopped = TakesCalled(table, "stopped").size();
    std::string said = "ambimux: interrupted; ";
    if (stopped > 0)
        said += std::to_string(stopped) + (stopped == 1 ? " take" : " takes") +
                " stopped and thrown away, ";
    if (notBegun.empty()) return said + "none left to begin\n";
    said += std::to_string(notBegun.size()) + (notBegun.size() == 1 ? " take" : " takes") +
            " not begun";
    for (std::size_t k = 0; k < notBegun.size(); ++k) said += (k == 0 ? ": " : ", ") + notBegun[k];
    return said + "\n";
}

// Stopped while it works: the takes being joined are thrown away, under every name; the
// takes finished before stay whole. Whether the signal finds a take mid-write or between
// two, the batch says it was stopped.
TEST_P(BatchStopped, LeavesNoPartOfATake) {
    const TempDir dir;
    constexpr std::size_t kFrames = 1500000;
    for (std::uint32_t t = 0; t < 6; ++t)
        WriteTake(dir / "card", Named(TakePrefix(t), kLetters, ".wav"), kFrames, t);
    fs::create_directory(dir / "takes");
    Child child(AmbimuxLine({"join", "--batch", (dir / "card").string(), "--out-dir",
                             (dir / "takes").string(), "-j", "2"}));
    ASSERT_TRUE(child.WaitForOutputIn(dir / "takes", 1 << 20, std::chrono::seconds(60)));
    child.Signal(GetParam());
    const Ran ran = child.Wait(std::chrono::seconds(60));
    EXPECT_EQ(ran.status, 128 + GetParam()) << ran.err;
    EXPECT_TRUE(ran.err.ends_with(StopSaid(ran.out))) << ran.err << ran.out;
    const std::vector<std::string> joined = TakesCalled(ran.out, "joined");
    EXPECT_LT(joined.size(), 6u);
    std::set<std::string> whole;
    for (const std::string& take : joined) whole.insert(take + ".amb");
    EXPECT_EQ(Listing(dir / "takes"), whole);
    for (const std::string& name : whole)
        EXPECT_EQ(fs::file_size(dir / "takes" / name), 80u + 8u * kFrames) << name;
}

// Stopped before it starts: nothing at all, and every take named as not begun.
TEST_P(BatchStopped, BeforeItStartsWritesNothing) {
    const TempDir dir;
    WriteCard(dir / "card");
    fs::create_directory(dir / "takes");
    RunOptions options;
    options.pendingSignal = GetParam();
    const Ran ran =
        Ambimux(dir.path(), {"join", "--batch", "card/F6", "--out-dir", "takes"}, options);
    EXPECT_EQ(ran.status, 128 + GetParam());
    EXPECT_EQ(ran.err, "ambimux: interrupted; 2 takes not begun: F6_0012, F6_0013\n");
    EXPECT_EQ(TakesCalled(ran.out, "not begun"), (std::vector<std::string>{"F6_0012", "F6_0013"}));
    EXPECT_TRUE(Listing(dir / "takes").empty());
}

INSTANTIATE_TEST_SUITE_P(Signals, BatchStopped, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& p) { return p.param == SIGINT ? "Int" : "Term"; });

TEST(Batch, RefusesFoldersWithoutSetsAndUsageErrors) {
    const TempDir dir;
    WriteCard(dir / "card");
    fs::create_directory(dir / "empty");
    Ran ran = Ambimux(dir.path(), {"join", "--batch", "empty", "nowhere", "--out-dir", "takes"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err,
              "ambimux: nowhere: cannot read the folder: No such file or directory\n"
              "ambimux: no set of channel files found in the folders given\n");
    EXPECT_FALSE(fs::exists(dir / "takes"));

    const std::vector<std::vector<std::string>> usage = {
        {"join", "--batch", "card/F6"},
        {"join", "--batch", "card/F6", "--out-dir", "takes", "-o", "x.amb"},
        {"join", "--batch", "card/F6", "--out-dir", "takes", "card/F6/F6_0012_Tr1.WAV"},
        {"join", "--batch", "card/F6", "--out-dir", "takes", "-j", "0"},
        {"join", "card/F6/F6_0012_Tr1.WAV", "-o", "x.amb", "--out-dir", "takes"},
        {"join", "card/F6/F6_0012_Tr1.WAV", "card/F6/F6_0012_Tr2.WAV", "-o", "x.amb"},
        {"join", "--batch", "--out-dir", "takes"},
        {"join", "--batch", "card/F6", "--out-dir", ""},
    };
    for (const auto& args : usage) {
        ran = Ambimux(dir.path(), args);
        EXPECT_EQ(ran.status, 2) << args.back();
        EXPECT_EQ(ran.err.rfind("ambimux: ", 0), 0u) << ran.err;
        EXPECT_FALSE(fs::exists(dir / "takes")) << args.back();
        EXPECT_FALSE(fs::exists(dir / "x.amb")) << args.back();
    }
}

// An option after --batch is an option, and the folders may stand among the options: the
// words left over are folders too.
TEST(Batch, TakesOptionsAfterItAndFoldersAmongThem) {
    const TempDir dir;
    WriteCard(dir / "card");
    const std::vector<std::string> names = Named("251201_T02_", kLetters, ".wav");
    std::vector<std::string> single = {"join", "--ambix", "--bits", "float", "-q", "-o", "ref.wav"};
    for (const std::string& n : names) single.push_back("card/MIXPRE/" + n);
    const Ran joined = Ambimux(dir.path(), single);
    ASSERT_EQ(joined.status, 0) << joined.err;
    const struct {
        std::string out;
        std::vector<std::string> args;
    } ways[] = {
        {"a", {"join", "--batch", "--ambix", "card/MIXPRE", "--bits", "float", "--out-dir", "a"}},
        {"b", {"join", "--ambix", "--batch", "card/MIXPRE", "--bits", "float", "--out-dir", "b"}},
        {"c", {"join", "--out-dir", "c", "--batch", "--ambix", "--bits", "float", "card/MIXPRE"}},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.out);
        const Ran ran = Ambimux(dir.path(), way.args);
        ASSERT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(ran.err, "");
        // AmbiX is never named as FuMa.
        EXPECT_EQ(Listing(dir / way.out), (std::set<std::string>{"251201_T02.wav"}));
        EXPECT_EQ(ReadFile(dir / way.out / "251201_T02.wav"), ReadFile(dir / "ref.wav"));
    }
}

// A folder for the takes that cannot be had is said for what stands at its name, before
// anything is written.
TEST(Batch, SaysWhatStandsWhereTheFolderForTheTakesCannotBe) {
    const TempDir dir;
    WriteCard(dir / "card");
    fs::create_symlink("gone/takes", dir / "dangling");
    Ran ran = Ambimux(dir.path(), {"join", "--batch", "card/F6", "--out-dir", "dangling"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err,
              "ambimux: dangling: it is a symbolic link to 'gone/takes', which does not exist; "
              "make that folder, or give --out-dir another\n");
    EXPECT_FALSE(fs::exists(dir / "gone"));
    ran = Ambimux(dir.path(), {"join", "--batch", "card/F6", "--out-dir", "card/F6/F6_0012.log"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err,
              "ambimux: card/F6/F6_0012.log: it is not a folder; --out-dir names the folder "
              "that gets the takes\n");
}

// Takes named with control characters are shown as `ls -b` shows them, one row each, so
// that no name forges a row or reaches the terminal; the table is padded by the columns a
// name takes, not its bytes.
TEST(Batch, ShowsNamesSafelyAndPadsThemByColumns) {
    const TempDir dir;
    for (const std::string take : {"a\nT1      100  joined", "\033[2J", "Grüße", "日本", "T1"})
        WriteTake(dir / "card", Named(take + "_", kLetters, ".wav"), 100, 7);
    WriteTake(dir / "card", {"bad\tset_W.wav", "bad\tset_Y.wav", "bad\tset_Z.wav"}, 100, 8);
    const Ran ran = Ambimux(dir.path(), {"join", "--batch", "card", "--out-dir", "takes"});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.out,
              "take                          frames      duration  result\n"
              "日本                             100   0:00:00.002  joined\n"
              "\\033[2J                          100   0:00:00.002  joined\n"
              "Grüße                            100   0:00:00.002  joined\n"
              "T1                               100   0:00:00.002  joined\n"
              "a\\nT1      100  joined           100   0:00:00.002  joined\n"
              "bad\\tset                           -             -  incomplete\n");
    EXPECT_EQ(ran.err,
              "ambimux: card/bad\\tset_W.wav: the set bad\\tset is incomplete: bad\\tset_X.wav "
              "is missing\n");
    for (const std::string& said : {ran.out, ran.err})
        EXPECT_EQ(said.find_first_of("\t\033"), std::string::npos) << said;
    EXPECT_TRUE(fs::exists(dir / "takes" / "a\nT1      100  joined.amb"));
}

}  // namespace
