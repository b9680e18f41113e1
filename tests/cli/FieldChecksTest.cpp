// The mistakes that make a valid file with a wrong sound field: inputs whose names say
// other channels than their places, the same file twice, files of different channels
// joined as parts of one, and inputs whose levels show the other convention. Each refusal
// leaves the folder as it was.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/CapsuleArray.h"
#include "support/CommandTest.h"
#include "support/DirSnapshot.h"
#include "support/PlaneWaves.h"
#include "support/WaveBuilder.h"

namespace fs = std::filesystem;
using namespace testwave;

namespace {

class FieldChecks : public CommandTest {
  protected:
    // Each file a signal of its own.
    void WriteTake(const std::vector<std::string>& names) {
        std::uint32_t seed = 1;
        for (const std::string& name : names) WriteMonoWave(dir / name, Signal(4800, seed++));
    }
    // Refused with exit status 1, every line of `said` in what it says, and nothing written.
    void ExpectRefused(const std::vector<std::string>& args, const std::vector<std::string>& said) {
        const DirSnapshot before = Snapshot(dir.path());
        std::vector<std::string> line = {"join"};
        line.insert(line.end(), args.begin(), args.end());
        line.insert(line.end(), {"-o", "out.amb"});
        const Ran ran = Ambimux(line);
        EXPECT_EQ(ran.status, 1) << ran.err;
        for (const std::string& s : said)
            EXPECT_NE(ran.err.find("ambimux: " + s + "\n"), std::string::npos) << ran.err;
        EXPECT_EQ(Changes(before, Snapshot(dir.path())), "");
    }
};

struct Misnamed {
    const char* name;
    std::vector<std::string> files;
    std::vector<std::string> given;
    std::vector<std::string> said;
};

class NamesAgainstPlaces : public FieldChecks, public ::testing::WithParamInterface<Misnamed> {};

TEST_P(NamesAgainstPlaces, AreRefusedSayingWhatEachNameSays) {
    WriteTake(GetParam().files);
    ExpectRefused(GetParam().given, GetParam().said);
}

constexpr const char* kNothing =
    "nothing was written. Give the inputs in the order their names say, or join them in the "
    "places given with --as-given where the names are wrong";

INSTANTIATE_TEST_SUITE_P(
    Sets, NamesAgainstPlaces,
    ::testing::Values(
        Misnamed{"TracksSwapped",
                 {"T1_Tr1.wav", "T1_Tr2.wav", "T1_Tr3.wav", "T1_Tr4.wav"},
                 {"T1_Tr2.wav", "T1_Tr1.wav", "T1_Tr3.wav", "T1_Tr4.wav"},
                 {"T1_Tr2.wav is X by its name but was given as W",
                  "T1_Tr1.wav is W by its name but was given as X", kNothing}},
        Misnamed{"LettersSwapped",
                 {"take_W.wav", "take_X.wav", "take_Y.wav", "take_Z.wav"},
                 {"take_W.wav", "take_Z.wav", "take_Y.wav", "take_X.wav"},
                 {"take_Z.wav is Z by its name but was given as X",
                  "take_X.wav is X by its name but was given as Z"}},
        Misnamed{"ATrackLeftOut",
                 {"T1_Tr1.wav", "T1_Tr2.wav", "T1_Tr4.wav"},
                 {"T1_Tr1.wav", "T1_Tr2.wav", "T1_Tr4.wav"},
                 {"T1_Tr3.wav is missing: the inputs' names mark channels of a set that has Y "
                  "too, and none of them is that channel",
                  kNothing}},
        Misnamed{"ALetterLeftOut",
                 {"s-w.wav", "s-x.wav", "s-z.wav"},
                 {"s-w.wav", "s-x.wav", "s-z.wav"},
                 {"s-y.wav is missing: the inputs' names mark channels of a set that has Y "
                  "too, and none of them is that channel"}},
        Misnamed{"BareNumbersOfASecondOrderSet",
                 {"m_1.wav", "m_2.wav", "m_3.wav", "m_4.wav", "m_5.wav", "m_6.wav", "m_7.wav",
                  "m_8.wav", "m_9.wav"},
                 {"m_1.wav", "m_2.wav", "m_3.wav", "m_4.wav", "m_5.wav", "m_6.wav", "m_7.wav",
                  "m_9.wav", "m_8.wav"},
                 {"m_9.wav is V by its name but was given as U",
                  "m_8.wav is U by its name but was given as V"}}),
    [](const auto& p) { return std::string(p.param.name); });

// A take's files however their paths are spelled, each input by every one of its parts: the
// folder is the one the file system knows, an extension's case makes no other take, and a
// part after the first is read as the first is. `{dir}` is the test's folder.
struct Spelled {
    const char* name;
    std::vector<std::string> given;
    std::vector<std::string> said;
};

class SpelledCard : public FieldChecks {
  protected:
    void SetUp() override {
        fs::create_directories(dir / "card");
        fs::create_directories(dir / "other");
        WriteTake({"card/T3_W.wav", "card/T3_X.wav", "card/T3_Y.wav", "card/T3_Z.wav",
                   "card/T3_Y_2.wav", "card/T3_X_2.wav", "card/T4_W.wav", "card/T4_X.wav",
                   "card/T4_Y.WAV", "card/T4_Z.wav"});
        fs::create_directory_symlink("card", dir / "linked");
    }
    std::vector<std::string> InDir(std::vector<std::string> names) const {
        for (std::string& n : names)
            for (std::size_t at; (at = n.find("{dir}")) != std::string::npos;)
                n.replace(at, 5, dir.path().string());
        return names;
    }
};

class SpelledNames : public SpelledCard, public ::testing::WithParamInterface<Spelled> {};

TEST_P(SpelledNames, AreCheckedAgainstTheirPlaces) {
    const DirSnapshot card = Snapshot(dir / "card");
    ExpectRefused(InDir(GetParam().given), InDir(GetParam().said));
    EXPECT_EQ(Changes(card, Snapshot(dir / "card")), "");
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SpelledNames,
    ::testing::Values(
        Spelled{"DotSlash",
                {"card/T3_W.wav", "./card/T3_Y.wav", "card/T3_X.wav", "card/T3_Z.wav"},
                {"./card/T3_Y.wav is Y by its name but was given as X",
                 "card/T3_X.wav is X by its name but was given as Y", kNothing}},
        Spelled{"DotInside",
                {"card/T3_W.wav", "card/./T3_Y.wav", "card/T3_X.wav", "card/T3_Z.wav"},
                {"card/./T3_Y.wav is Y by its name but was given as X"}},
        Spelled{"Absolute",
                {"card/T3_W.wav", "{dir}/card/T3_Y.wav", "card/T3_X.wav", "card/T3_Z.wav"},
                {"{dir}/card/T3_Y.wav is Y by its name but was given as X"}},
        Spelled{"ThroughAnotherFolder",
                {"card/T3_W.wav", "other/../card/T3_Y.wav", "card/T3_X.wav", "card/T3_Z.wav"},
                {"other/../card/T3_Y.wav is Y by its name but was given as X"}},
        Spelled{"ThroughALinkedFolder",
                {"card/T3_W.wav", "linked/T3_Y.wav", "card/T3_X.wav", "card/T3_Z.wav"},
                {"linked/T3_Y.wav is Y by its name but was given as X"}},
        Spelled{"ExtensionsCase",
                {"card/T4_W.wav", "card/T4_Y.WAV", "card/T4_X.wav", "card/T4_Z.wav"},
                {"card/T4_Y.WAV is Y by its name but was given as X",
                 "card/T4_X.wav is X by its name but was given as Y"}},
        Spelled{
            "ALaterPart",
            {"card/T3_W.wav", "card/T3_X.wav+card/T3_Y_2.wav", "card/T3_Y.wav", "card/T3_Z.wav"},
            {"card/T3_Y_2.wav is Y by its name but was given as X", kNothing}},
        Spelled{
            "AFirstPart",
            {"card/T3_W.wav", "card/T3_Y_2.wav+card/T3_X.wav", "card/T3_Y.wav", "card/T3_Z.wav"},
            {"card/T3_Y_2.wav is Y by its name but was given as X"}},
        Spelled{
            "ALaterPartSpelledOtherwise",
            {"card/T3_W.wav", "card/T3_X.wav+./card/T3_Y_2.wav", "card/T3_Y.wav", "card/T3_Z.wav"},
            {"./card/T3_Y_2.wav is Y by its name but was given as X"}}),
    [](const auto& p) { return std::string(p.param.name); });

// Spelled otherwise, names that agree are joined as they were; so are parts of one channel.
TEST_F(SpelledCard, NamesThatAgreeAreJoined) {
    const Ran ran = Ambimux({"join", "-q", "card/T3_W.wav", "./card/T3_X.wav+card//T3_X_2.wav",
                             dir.path().string() + "/card/T3_Y.wav+linked/T3_Y_2.wav",
                             "other/../card/T3_Z.wav", "-o", "out.amb"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    const Ran cased = Ambimux({"join", "-q", "card/T4_W.wav", "card/T4_X.wav", "card/T4_Y.WAV",
                               "card/T4_Z.wav", "-o", "cased.amb"});
    EXPECT_EQ(cased.status, 0) << cased.err;
}

// Names that agree, or that mark no one take, are joined; --as-given joins misnamed files
// in the places given.
TEST_F(FieldChecks, NamesThatAgreeOrSayNothingAreJoinedAndAsGivenJoinsAsGiven) {
    WriteTake({"T1_Tr1.wav", "T1_Tr2.wav", "T1_Tr3.wav", "T1_Tr4.wav", "a.wav", "b.wav", "c.wav",
               "d.wav", "other_X.wav"});
    for (const std::vector<std::string>& inputs :
         {std::vector<std::string>{"T1_Tr1.wav", "T1_Tr2.wav", "T1_Tr3.wav", "T1_Tr4.wav"},
          {"d.wav", "b.wav", "c.wav", "a.wav"},
          // A mark of another take says nothing of this one's places.
          {"other_X.wav", "T1_Tr2.wav", "T1_Tr3.wav", "T1_Tr4.wav"}}) {
        std::vector<std::string> line = {"join", "-q", "-o", "out.amb"};
        line.insert(line.end(), inputs.begin(), inputs.end());
        const Ran ran = Ambimux(line);
        EXPECT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(ran.err, "");
    }
    const Ran given = Ambimux({"join", "-q", "--as-given", "T1_Tr2.wav", "T1_Tr1.wav", "T1_Tr3.wav",
                               "T1_Tr4.wav", "-o", "given.amb"});
    ASSERT_EQ(given.status, 0) << given.err;
    EXPECT_EQ(given.err, "");
    const Bytes out = ReadFile(dir / "given.amb");
    const std::vector<std::int16_t> tr2 = Signal(4800, 2);
    const std::vector<double> w = DecodeSamples(out, 80, 4800, 8, wave::kInt16);
    EXPECT_EQ(w, std::vector<double>(tr2.begin(), tr2.end()));
}

// The same file twice, by any name, is refused naming both; among one input's parts too.
TEST_F(FieldChecks, TheSameFileTwiceIsRefusedByAnyName) {
    WriteTake({"w.wav", "x.wav", "y.wav", "z.wav"});
    fs::create_symlink("w.wav", dir / "link.wav");
    fs::create_hard_link(dir / "w.wav", dir / "hard.wav");
    fs::create_directory(dir / "sub");
    const std::string same =
        " is the same file as w.wav, the W input; each must be a recording of its own. Nothing "
        "was written";
    ExpectRefused({"w.wav", "x.wav", "w.wav", "z.wav"}, {"w.wav: the Y input" + same});
    ExpectRefused({"w.wav", "link.wav", "y.wav", "z.wav"}, {"link.wav: the X input" + same});
    ExpectRefused({"w.wav", "x.wav", "y.wav", "hard.wav"}, {"hard.wav: the Z input" + same});
    ExpectRefused({"w.wav", "x.wav", "sub/../w.wav", "z.wav"},
                  {"sub/../w.wav: the Y input" + same});
    ExpectRefused({"w.wav+w.wav", "x.wav", "y.wav", "z.wav"},
                  {"w.wav: a part of the W input is the same file as w.wav, an earlier part of "
                   "it; each must be a recording of its own. Nothing was written"});
}

// Two files with the same samples are joined, with a warning naming both; silence in
// two channels is no copy (and a silent W says nothing of the convention).
TEST_F(FieldChecks, TwoFilesOfTheSameSamplesAreWarnedAbout) {
    WriteTake({"w.wav", "x.wav", "y.wav", "z.wav"});
    fs::copy_file(dir / "x.wav", dir / "copy.wav");
    const Ran ran = Ambimux({"join", "w.wav", "x.wav", "copy.wav", "z.wav", "-o", "out.amb", "-q"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err,
              "ambimux: copy.wav: warning: the Y input holds the same samples as x.wav, the X "
              "input: one recording may have been copied for another\n");
    WriteMonoWave(dir / "quiet1.wav", std::vector<std::int16_t>(4800, 0));
    WriteMonoWave(dir / "quiet2.wav", std::vector<std::int16_t>(4800, 0));
    const Ran silent =
        Ambimux({"join", "quiet1.wav", "quiet2.wav", "y.wav", "z.wav", "-o", "q.amb", "-q"});
    ASSERT_EQ(silent.status, 0) << silent.err;
    EXPECT_EQ(silent.err, "");
}

// Files joined by '+' that mark different channels of one take fill their channels'
// places, in the order of their marks; the names of the whole are then checked.
TEST_F(FieldChecks, PartsOfDifferentChannelsFillTheirPlaces) {
    WriteTake({"T1_W.wav", "T1_X.wav", "T1_Y.wav", "T1_Z.wav"});
    ASSERT_EQ(
        Ambimux({"join", "-q", "T1_W.wav", "T1_X.wav", "T1_Y.wav", "T1_Z.wav", "-o", "four.amb"})
            .status,
        0);
    for (const std::vector<std::string>& inputs :
         {std::vector<std::string>{"T1_W.wav+T1_X.wav+T1_Y.wav+T1_Z.wav"},
          {"T1_X.wav+T1_W.wav", "T1_Y.wav", "T1_Z.wav"},
          {"T1_W.wav", "T1_X.wav", "T1_Z.wav+T1_Y.wav"},
          // However their paths are spelled.
          {"./T1_X.wav+T1_W.wav", "T1_Y.wav", "T1_Z.wav"}}) {
        std::vector<std::string> line = {"join", "-q", "-o", "plus.amb"};
        line.insert(line.end(), inputs.begin(), inputs.end());
        const Ran ran = Ambimux(line);
        ASSERT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(ran.err, "");
        EXPECT_EQ(ReadFile(dir / "plus.amb"), ReadFile(dir / "four.amb")) << inputs.front();
    }
    ExpectRefused({"T1_W.wav", "T1_Y.wav+T1_X.wav", "T1_Z.wav", "T1_W.wav"}, {});
    ExpectRefused({"T1_Y.wav+T1_X.wav", "T1_W.wav", "T1_Z.wav"},
                  {"T1_X.wav is X by its name but was given as W",
                   "T1_Y.wav is Y by its name but was given as X",
                   "T1_W.wav is W by its name but was given as Y"});
}

// Sources of independent noise from known directions, one after another or at once,
// encoded in the test by the equations of either convention: W X Y Z in FuMa (W at
// 1/sqrt 2) or in SN3D (W at 1), as four float files in FuMa's order.
struct Source {
    Direction from;
    double level;
};

// How a test lays a field's four channels out: B-format in FuMa's order and weights, in
// ACN order in SN3D or N3D (X, Y and Z sqrt 3 times SN3D's), or as the capsules of a
// tetrahedral microphone of ideal coincident cardioids (front-left-up, front-right-down,
// back-left-down, back-right-up, each 0.5 + 0.5 cos of its angle to the source).
enum class Layout { Fuma, Sn3d, N3d, Capsules };

std::array<double, 4> GainsOf(Direction d, Layout layout) {
    std::array<double, 4> g{};
    const std::map<char, double> fuma = FumaEncode(d);
    for (std::size_t c = 0; c < 4; ++c) {
        const int acn = static_cast<int>(c);
        switch (layout) {
            case Layout::Fuma:
                g[c] = fuma.at("WXYZ"[c]);
                break;
            case Layout::Sn3d:
                g[c] = Sn3d(acn, d);
                break;
            case Layout::N3d:
                g[c] = Sn3d(acn, d) * (acn == 0 ? 1 : std::sqrt(3.0));
                break;
            case Layout::Capsules:
                g[c] = 0.5 +
                       0.5 * Dot(CapsuleAt(std::array{"FLU", "FRD", "BLD", "BRU"}[c]), Toward(d));
                break;
        }
    }
    return g;
}

// Sources of independent noise from known directions, one after another or at once, as
// four channels laid out as `layout` says.
std::vector<std::vector<double>> Encode(const std::vector<Source>& sources, Layout layout,
                                        bool atOnce, std::size_t frames = 9600) {
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 1);
    const std::size_t total = atOnce ? frames : frames * sources.size();
    std::vector<std::vector<double>> channels(4, std::vector<double>(total, 0));
    for (std::size_t k = 0; k < sources.size(); ++k) {
        const std::array<double, 4> g = GainsOf(sources[k].from, layout);
        const std::size_t start = atOnce ? 0 : k * frames;
        for (std::size_t i = start; i < start + frames; ++i) {
            const double v = noise(random) * sources[k].level;
            for (std::size_t c = 0; c < 4; ++c) channels[c][i] += v * g[c];
        }
    }
    return channels;
}

// In FuMa's order as four float files named for their channels: W X Y Z in FuMa (W at
// 1/sqrt 2) or in SN3D (W at 1).
void WriteField(const fs::path& dir, const std::string& take, const std::vector<Source>& sources,
                bool sn3d, bool atOnce, std::size_t frames = 9600) {
    std::vector<std::vector<double>> wxyz = Encode(sources, Layout::Fuma, atOnce, frames);
    if (sn3d) {
        const std::vector<std::vector<double>> w = Encode(sources, Layout::Sn3d, atOnce, frames);
        wxyz[0] = w[0];
    }
    for (std::size_t c = 0; c < 4; ++c)
        WriteFile(dir / (take + "_" + "WXYZ"[c] + ".wav"), MonoWave(wxyz[c], wave::kFloat32));
}

// Sound from everywhere at once: many sources spread over the sphere.
std::vector<Source> Diffuse(double level) {
    std::vector<Source> sources;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(-1, 1);
    for (int k = 0; k < 256; ++k)
        sources.push_back({{unit(random) * std::numbers::pi, std::asin(unit(random))}, level});
    return sources;
}

std::vector<Source> PlaneWaves(double level) {
    std::vector<Source> sources;
    for (const Direction d : kDirections) sources.push_back({d, level});
    return sources;
}

// `err` is one warning, `before` the ratio and `after` it, the ratio near `expected`.
void ExpectRatioSaid(const std::string& err, const std::string& before, const std::string& after,
                     double expected, double within) {
    ASSERT_TRUE(err.starts_with(before) && err.ends_with(after)) << err;
    const std::string ratio = err.substr(before.size(), err.size() - before.size() - after.size());
    EXPECT_NEAR(std::stod(ratio), expected, within) << ratio;
}

struct Levels {
    const char* name;
    std::vector<Source> sources;
    bool sn3d;
    bool atOnce;
    // The ratio said, near what the encoding gives; none where nothing is to be said.
    std::optional<double> ratio;
};

class ConventionByLevels : public FieldChecks, public ::testing::WithParamInterface<Levels> {};

// Joined as FuMa, inputs whose levels show SN3D are warned about with what to do; FuMa's
// own levels, silence and too little signal say nothing. The output is written either way.
TEST_P(ConventionByLevels, AreWarnedAboutOnlyWhenTheyShowTheOther) {
    const Levels& c = GetParam();
    WriteField(dir.path(), "t", c.sources, c.sn3d, c.atOnce);
    const Ran ran =
        Ambimux({"join", "-q", "t_W.wav", "t_X.wav", "t_Y.wav", "t_Z.wav", "-o", "out.amb"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_TRUE(fs::exists(dir / "out.amb"));
    if (!c.ratio) {
        EXPECT_EQ(ran.err, "");
        return;
    }
    const std::string before =
        "ambimux: out.amb: warning: the levels show SN3D (AmbiX), not the FuMa the inputs were "
        "read as: X, Y and Z hold ";
    const std::string after =
        " times W's energy over 200 Hz to 2 kHz (FuMa about 2, SN3D 1, N3D 3). If they are "
        "AmbiX signals, say so with --from ambix\n";
    // A few hundred directions are not the whole sphere.
    ExpectRatioSaid(ran.err, before, after, *c.ratio, 0.1);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, ConventionByLevels,
    ::testing::Values(Levels{"FumaPlaneWaves", PlaneWaves(0.1), false, false, std::nullopt},
                      Levels{"Sn3dPlaneWaves", PlaneWaves(0.1), true, false, 1.0},
                      Levels{"FumaDiffuse", Diffuse(0.02), false, true, std::nullopt},
                      Levels{"Sn3dDiffuse", Diffuse(0.02), true, true, 1.0},
                      Levels{"Sn3dTooQuiet", PlaneWaves(1e-5), true, false, std::nullopt},
                      Levels{"Silence", PlaneWaves(0), true, false, std::nullopt}),
    [](const auto& p) { return std::string(p.param.name); });

// A source in a room: one from `d` carrying `share` of the energy, the sound from
// everywhere around it the rest.
std::vector<Source> InARoom(Direction d, double share = 0.5) {
    std::vector<Source> sources = Diffuse(0.02);
    sources.push_back({d, 0.02 * 16 * std::sqrt(share / (1 - share))});
    return sources;
}

// The corner of the cube, where FuMa's X, Y and Z are equal and N3D's all four channels.
constexpr Direction kCorner = {std::numbers::pi / 4, 0.6154797086703874};

constexpr const char* kLikeCapsules =
    "ambimux: out.amb: warning: the four inputs look like a tetrahedral microphone's capsules "
    "(A-format), not B-format: their levels are near-equal and every two of them are strongly "
    "alike. If they are capsule signals, decode them with --from a-format\n";

struct Laid {
    const char* name;
    std::vector<Source> sources;
    Layout layout;
    bool atOnce;
    std::vector<std::string> options;
    // What is said: the whole warning, or, for N3D, the convention read as and the ratio.
    std::string said;
    std::optional<double> n3dRatio = std::nullopt;
};

class FieldsLaidOut : public FieldChecks, public ::testing::WithParamInterface<Laid> {};

// Capsules are told from B-format, and N3D from SN3D and from unrelated channels of one
// level, whether the inputs are read as FuMa or as AmbiX. B-format with a source near the
// corner of the cube, whose channels are alike as capsules' are, is no capsules where its
// levels show the convention read, nor N3D.
TEST_P(FieldsLaidOut, AreWarnedAboutAsWhatTheyAre) {
    const Laid& c = GetParam();
    const std::vector<std::vector<double>> channels = Encode(c.sources, c.layout, c.atOnce);
    std::vector<std::string> line = {"join", "-q", "-o", "out.amb"};
    line.insert(line.end(), c.options.begin(), c.options.end());
    for (std::size_t k = 0; k < 4; ++k) {
        const std::string name = std::string(1, "abcd"[k]) + ".wav";
        WriteFile(dir / name, MonoWave(channels[k], wave::kFloat32));
        line.push_back(name);
    }
    const Ran ran = Ambimux(line);
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_TRUE(fs::exists(dir / "out.amb"));
    if (!c.n3dRatio) {
        EXPECT_EQ(ran.err, c.said);
        return;
    }
    const std::string before = "ambimux: out.amb: warning: the levels show N3D, not the " + c.said +
                               " the inputs were read as: X, Y and Z hold ";
    const std::string after =
        " times W's energy over 200 Hz to 2 kHz (FuMa about 2, SN3D 1, N3D 3). N3D signals are "
        "not taken: bring them to SN3D first, X, Y and Z each lowered by 4.77 dB\n";
    ExpectRatioSaid(ran.err, before, after, *c.n3dRatio, 0.3);
}

const std::vector<std::string> kAsAmbix = {"--from", "ambix"};
constexpr Direction kAhead = {0.5, 0.2};

INSTANTIATE_TEST_SUITE_P(
    Layouts, FieldsLaidOut,
    ::testing::Values(
        Laid{"CapsulesOfSoundFromEverywhere",
             Diffuse(0.02),
             Layout::Capsules,
             true,
             {},
             kLikeCapsules},
        Laid{
            "CapsulesOfASourceInARoom", InARoom(kAhead), Layout::Capsules, true, {}, kLikeCapsules},
        Laid{"CapsulesReadAsAmbix", InARoom(kAhead), Layout::Capsules, true, kAsAmbix,
             kLikeCapsules},
        Laid{"N3dPlaneWavesReadAsAmbix", PlaneWaves(0.1), Layout::N3d, false, kAsAmbix,
             "SN3D (AmbiX)", 3.0},
        Laid{"N3dSourceInARoomReadAsAmbix", InARoom(kAhead), Layout::N3d, true, kAsAmbix,
             "SN3D (AmbiX)", 3.0},
        Laid{"N3dReadAsFuma", PlaneWaves(0.1), Layout::N3d, false, {}, "FuMa", 3.0},
        Laid{"N3dFromTheCornerInARoom", InARoom(kCorner), Layout::N3d, true, kAsAmbix,
             "SN3D (AmbiX)", 3.0},
        Laid{"FumaFromTheCornerInARoom", InARoom(kCorner, 2.0 / 3), Layout::Fuma, true, {}, ""},
        Laid{"Sn3dFromTheCornerInARoomReadAsAmbix", InARoom(kCorner, 0.73), Layout::Sn3d, true,
             kAsAmbix, ""},
        Laid{"FumaSourceInARoom", InARoom(kAhead), Layout::Fuma, true, {}, ""},
        Laid{"Sn3dSourceInARoomReadAsAmbix", InARoom(kAhead), Layout::Sn3d, true, kAsAmbix, ""}),
    [](const auto& p) { return std::string(p.param.name); });

// A card's take of capsule files is joined with the same warning, and the batch goes on.
TEST_F(FieldChecks, ABatchSaysWhichTakeLooksLikeCapsules) {
    fs::create_directory(dir / "card");
    const std::vector<std::vector<double>> capsules =
        Encode(InARoom(kAhead), Layout::Capsules, true);
    for (std::size_t k = 0; k < 4; ++k)
        WriteFile(dir / "card" / ("T1_Tr" + std::to_string(k + 1) + ".wav"),
                  MonoWave(capsules[k], wave::kFloat32));
    WriteTake({"card/T2_W.wav", "card/T2_X.wav", "card/T2_Y.wav", "card/T2_Z.wav"});
    const Ran ran = Ambimux({"join", "-q", "--batch", "card", "--out-dir", "out"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_NE(ran.err.find("T1.amb: warning: the four inputs look like a tetrahedral "
                           "microphone's capsules (A-format), not B-format"),
              std::string::npos)
        << ran.err;
    EXPECT_EQ(ran.err.find("T2"), std::string::npos) << ran.err;
    EXPECT_EQ(Listing(dir / "out"), (std::set<std::string>{"T1.amb", "T2.amb"}));
}

// A sample that is not a number, or infinite, leaves out only itself: the levels of the
// rest are still said.
TEST_F(FieldChecks, ASampleThatIsNotFiniteLeavesTheLevelsSaid) {
    for (const double poison :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity()}) {
        std::vector<std::vector<double>> wxyz = Encode(PlaneWaves(0.1), Layout::Fuma, false);
        wxyz[0] = Encode(PlaneWaves(0.1), Layout::Sn3d, false)[0];
        wxyz[0][4000] = poison;
        wxyz[2][70000] = poison;
        for (std::size_t c = 0; c < 4; ++c)
            WriteFile(dir / (std::string("t_") + "WXYZ"[c] + ".wav"),
                      MonoWave(wxyz[c], wave::kFloat32));
        const Ran ran =
            Ambimux({"join", "-q", "t_W.wav", "t_X.wav", "t_Y.wav", "t_Z.wav", "-o", "out.amb"});
        ASSERT_EQ(ran.status, 0) << ran.err;
        EXPECT_NE(ran.err.find("ambimux: out.amb: warning: the levels show SN3D (AmbiX), not "
                               "the FuMa the inputs were read as: X, Y and Z hold 1."),
                  std::string::npos)
            << poison << ": " << ran.err;
    }
}

// A channel copied into another slot in another sample format holds the same values, to
// within a step of the coarser format: warned about as a copy in the same format is. Quiet
// noise below that step beside silence is no copy, nor is a file that differs once.
TEST_F(FieldChecks, ACopyInAnotherSampleFormatIsWarnedAbout) {
    constexpr std::size_t kFrames = 4800;
    const std::vector<std::int16_t> x = Signal(kFrames, 2);
    WriteMonoWave(dir / "w.wav", Signal(kFrames, 1));
    WriteMonoWave(dir / "x.wav", x);
    WriteMonoWave(dir / "z.wav", Signal(kFrames, 4));
    std::vector<double> x24, xFloat, near24, original24, rounded16, hiss24;
    std::mt19937 random(9);
    std::uniform_int_distribution<int> lowBits(-128, 127);
    const std::vector<std::int16_t> o = Signal(kFrames, 3);
    for (std::size_t i = 0; i < kFrames; ++i) {
        x24.push_back(x[i] * 256.0);
        xFloat.push_back(x[i] / 32768.0);
        near24.push_back(x[i] * 256.0 + (i == 3000 ? 512 : 0));
        // A 24-bit recording, and its copy rounded to 16 bits.
        const double v = std::trunc(o[i] / 2.0) * 256.0 + lowBits(random);
        original24.push_back(v);
        rounded16.push_back(std::clamp(std::round(v / 256), -32768.0, 32767.0));
        hiss24.push_back(std::trunc(lowBits(random) / 2.0));
    }
    WriteFile(dir / "x24.wav", MonoWave(x24, wave::kInt24));
    WriteFile(dir / "xf.wav", MonoWave(xFloat, wave::kFloat32));
    WriteFile(dir / "near24.wav", MonoWave(near24, wave::kInt24));
    WriteFile(dir / "o24.wav", MonoWave(original24, wave::kInt24));
    WriteFile(dir / "o16.wav", MonoWave(rounded16, wave::kInt16));
    WriteFile(dir / "hiss24.wav", MonoWave(hiss24, wave::kInt24));
    WriteMonoWave(dir / "zeros.wav", std::vector<std::int16_t>(kFrames, 0));
    const struct {
        const char* x;
        const char* y;
        bool copied;
    } rows[] = {
        {"x.wav", "x24.wav", true},         {"x.wav", "xf.wav", true},
        {"o24.wav", "o16.wav", true},       {"x.wav", "near24.wav", false},
        {"hiss24.wav", "zeros.wav", false},
    };
    for (const auto& row : rows) {
        const Ran ran = Ambimux(
            {"join", "-q", "--bits", "float", "w.wav", row.x, row.y, "z.wav", "-o", "out.amb"});
        ASSERT_EQ(ran.status, 0) << ran.err;
        const std::string copy = std::string("ambimux: ") + row.y +
                                 ": warning: the Y input holds the same samples as " + row.x +
                                 ", the X input: one recording may have been copied for another\n";
        EXPECT_EQ(ran.err.find(copy) != std::string::npos, row.copied) << ran.err;
        EXPECT_EQ(ran.err.find("same samples") != std::string::npos, row.copied) << ran.err;
    }
}

// The reverse, for a conversion: a file read as AmbiX whose levels show FuMa.
TEST_F(FieldChecks, AConversionFromAmbixOfFumaLevelsIsWarnedAbout) {
    WriteField(dir.path(), "t", PlaneWaves(0.1), false, false);
    ASSERT_EQ(Ambimux({"join", "-q", "--quad", "t_W.wav", "t_X.wav", "t_Y.wav", "t_Z.wav", "-o",
                       "four.wav"})
                  .status,
              0);
    const Ran ran =
        Ambimux({"convert", "--from", "ambix", "--to", "fuma", "four.wav", "-o", "out.amb", "-q"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err,
              "ambimux: out.amb: warning: the levels show FuMa, not the AmbiX the inputs were "
              "read as: X, Y and Z hold 2.00 times W's energy over 200 Hz to 2 kHz (FuMa about "
              "2, SN3D 1, N3D 3). If they are FuMa signals, say so with --from fuma\n");
}

// A batch names B-format TAKE.amb, AmbiX and quad TAKE.wav, so that an AmbiX batch beside a
// FuMa one of the same takes leaves it as it was; a single AmbiX join named .amb is warned
// about, and written.
TEST_F(FieldChecks, AmbixIsNeverNamedAsFuma) {
    fs::create_directory(dir / "card");
    WriteTake({"card/T1_W.wav", "card/T1_X.wav", "card/T1_Y.wav", "card/T1_Z.wav"});
    ASSERT_EQ(Ambimux({"join", "-q", "--batch", "card", "--out-dir", "fuma"}).status, 0);
    EXPECT_EQ(Listing(dir / "fuma"), (std::set<std::string>{"T1.amb"}));
    const FileState fuma = StateOf(dir / "fuma" / "T1.amb");
    for (const char* form : {"--ambix", "--quad"}) {
        const Ran ran = Ambimux(
            {"join", "-q", "--batch", "card", "--out-dir", "fuma", form, "--bits", "float"});
        ASSERT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(ran.err, "");
        EXPECT_EQ(Listing(dir / "fuma"), (std::set<std::string>{"T1.amb", "T1.wav"})) << form;
        EXPECT_EQ(StateOf(dir / "fuma" / "T1.amb"), fuma) << form;
    }
    const Ran named = Ambimux({"join", "-q", "--ambix", "--bits", "float", "card/T1_W.wav",
                               "card/T1_X.wav", "card/T1_Y.wav", "card/T1_Z.wav", "-o", "out.AMB"});
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(named.err,
              "ambimux: out.AMB: warning: an AmbiX file is written under a name ending in .amb, "
              "which names a FuMa file; name it .wav\n");
    EXPECT_TRUE(fs::exists(dir / "out.AMB"));
}

// AmbiX mono signals in ACN order, encoded in SN3D from several directions: written as
// FuMa they are the FuMa encoding of the same waves; with --ambix, the bytes of a plain
// AmbiX join of those FuMa signals. Given in FuMa's order, their names refuse them.
TEST_F(FieldChecks, AmbixInputsAreJoinedFromAcnOrder) {
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0, 0.1);
    constexpr std::size_t kFrames = 4800;
    std::vector<std::vector<double>> fuma(4), acn(4);
    for (const Direction d : kDirections)
        for (std::size_t i = 0; i < kFrames / kDirections.size(); ++i) {
            const double v = noise(random);
            const std::map<char, double> g = FumaEncode(d);
            for (std::size_t c = 0; c < 4; ++c) {
                // Held as float32 first, as the files hold them.
                fuma[c].push_back(static_cast<float>(v * g.at("WXYZ"[c])));
                acn[c].push_back(static_cast<float>(v * Sn3d(static_cast<int>(c), d)));
            }
        }
    // The same signals as a join to AmbiX makes them from FuMa's, to the bit: W raised by
    // 3 dB, then Y, Z, X as they are.
    std::vector<std::vector<double>> exact = {{}, fuma[2], fuma[3], fuma[1]};
    for (const double w : fuma[0]) exact[0].push_back(static_cast<float>(w * std::numbers::sqrt2));
    for (std::size_t c = 0; c < 4; ++c) {
        const std::string acnName = "ACN" + std::to_string(c) + ".wav";
        WriteFile(dir / (std::string("f_") + "WXYZ"[c] + ".wav"),
                  MonoWave(fuma[c], wave::kFloat32));
        WriteFile(dir / ("a_" + acnName), MonoWave(acn[c], wave::kFloat32));
        WriteFile(dir / ("b_" + acnName), MonoWave(exact[c], wave::kFloat32));
    }
    const std::vector<std::string> fumaNames = {"f_W.wav", "f_X.wav", "f_Y.wav", "f_Z.wav"};
    const std::vector<std::string> acnNames = {"a_ACN0.wav", "a_ACN1.wav", "a_ACN2.wav",
                                               "a_ACN3.wav"};
    std::vector<std::string> plain = {"join", "-q", "--ambix", "-o", "plain.wav"};
    plain.insert(plain.end(), fumaNames.begin(), fumaNames.end());
    ASSERT_EQ(Ambimux(plain).status, 0);
    const std::vector<std::string> asAmbix = {"join",       "--from",    "ambix",      "--ambix",
                                              "-o",         "ambix.wav", "b_ACN0.wav", "b_ACN1.wav",
                                              "b_ACN2.wav", "b_ACN3.wav"};
    const Ran ambix = Ambimux(asAmbix);
    ASSERT_EQ(ambix.status, 0) << ambix.err;
    EXPECT_EQ(ambix.err, "");
    EXPECT_EQ(ambix.out,
              "ambix.wav: 4800 frames, 0:00:00.100, ACN0\u2013ACN3, AmbiX first order, "
              "32-bit float\n");
    EXPECT_EQ(ReadFile(dir / "ambix.wav"), ReadFile(dir / "plain.wav"));

    std::vector<std::string> asFuma = {"join", "-q", "--from", "ambix", "-o", "fuma.amb"};
    asFuma.insert(asFuma.end(), acnNames.begin(), acnNames.end());
    const Ran toFuma = Ambimux(asFuma);
    ASSERT_EQ(toFuma.status, 0) << toFuma.err;
    EXPECT_EQ(toFuma.err, "");
    const Bytes out = ReadFile(dir / "fuma.amb");
    for (std::size_t c = 0; c < 4; ++c) {
        const std::vector<double> got = DecodeSamples(out, 80 + 4 * c, kFrames, 16, wave::kFloat32);
        for (std::size_t i = 0; i < kFrames; i += 7)
            ASSERT_NEAR(got[i], fuma[c][i], 1e-7) << "WXYZ"[c] << " " << i;
    }

    // Named by FuMa's letters in FuMa's order, they are not in ACN's places.
    WriteTake({"t_W.wav", "t_X.wav", "t_Y.wav", "t_Z.wav"});
    const DirSnapshot before = Snapshot(dir.path());
    const Ran wrong = Ambimux(
        {"join", "--from", "ambix", "t_W.wav", "t_X.wav", "t_Y.wav", "t_Z.wav", "-o", "t.amb"});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.err.find("ambimux: t_X.wav is X by its name but was given as Y\n"),
              std::string::npos)
        << wrong.err;
    EXPECT_EQ(Changes(before, Snapshot(dir.path())), "");
}

// The summary line names the layout written.
TEST_F(FieldChecks, TheSummaryNamesTheLayoutWritten) {
    const struct {
        std::size_t inputs;
        std::vector<std::string> options;
        std::string layout;
    } rows[] = {
        {4, {}, "W X Y Z, FuMa first order"},
        {3, {}, "W X Y, FuMa first order horizontal"},
        {6, {}, "W X Y Z U V, FuMa mixed order 2H1P"},
        {16, {}, "W X Y Z R S T U V K L M N O P Q, FuMa third order"},
        {9, {"--ambix", "--bits", "float"}, "ACN0\u2013ACN8, AmbiX second order"},
        {4, {"--quad"}, "quad: front left, front right, back left, back right"},
    };
    std::vector<std::string> names;
    for (std::size_t c = 0; c < 16; ++c) names.push_back("in" + std::to_string(c) + ".wav");
    WriteTake(names);
    for (const auto& row : rows) {
        std::vector<std::string> line = {"join", "-o", "out.amb"};
        line.insert(line.end(), row.options.begin(), row.options.end());
        line.insert(line.end(), names.begin(),
                    names.begin() + static_cast<std::ptrdiff_t>(row.inputs));
        const Ran ran = Ambimux(line);
        ASSERT_EQ(ran.status, 0) << ran.err;
        EXPECT_NE(ran.out.find(", " + row.layout + ", "), std::string::npos) << ran.out;
    }
}

}  // namespace
