// How a take reaches the slots: chosen, dropped, whole or split, and what is said when
// it does not.

#include "ui/Window.h"

namespace {

using namespace testwave;

// How a file reaches a slot: through its "..." button and the dialog, or dropped on a part
// of the window.
enum class Via { Dialog, OnEdit, OnLoad, OnClear, OnWindow, OnOutput };

struct TakeCase {
    std::string name;
    // The folder's files; the names alone decide, but they are real wave files.
    std::vector<std::string> folder;
    // Slots chosen before, by the dialog.
    std::map<char, std::string> before;
    Via via;
    // The slot chosen or dropped on (W X Y Z); ignored for the window and the output.
    char slot;
    std::vector<std::string> files;
    // W X Y Z afterwards: a file's name, or "" for a slot still untouched.
    std::array<std::string, 4> after;
};
void PrintTo(const TakeCase& c, std::ostream* os) { *os << c.name; }

std::vector<TakeCase> TakeCases() {
    const std::vector<std::string> letters = {"T012_W.wav", "T012_X.wav", "T012_Y.wav",
                                              "T012_Z.wav", "T013_W.wav"};
    const std::array<std::string, 4> whole = {"T012_W.wav", "T012_X.wav", "T012_Y.wav",
                                              "T012_Z.wav"};
    const std::vector<std::string> tracks = {"Scene1-T003_Tr1.WAV", "Scene1-T003_Tr2.WAV",
                                             "Scene1-T003_Tr3.WAV", "Scene1-T003_Tr4.WAV"};
    std::vector<std::string> split;
    for (const char* part : {"1", "2"})
        for (const char* channel : {"W", "X", "Y", "Z"})
            split.push_back(std::string("T1_") + channel + "_" + part + ".wav");
    const std::array<std::string, 4> splitWhole = {"T1_W_1.wav+T1_W_2.wav", "T1_X_1.wav+T1_X_2.wav",
                                                   "T1_Y_1.wav+T1_Y_2.wav",
                                                   "T1_Z_1.wav+T1_Z_2.wav"};
    return {
        {"DialogFillsTheOthers", letters, {}, Via::Dialog, 'W', {"T012_W.wav"}, whole},
        {"DialogByTrackNumbers",
         tracks,
         {},
         Via::Dialog,
         'Z',
         {"Scene1-T003_Tr4.WAV"},
         {tracks[0], tracks[1], tracks[2], tracks[3]}},
        {"ChosenSlotsKeepTheirFiles",
         {"take5_1.wav", "take5_2.wav", "take5_3.wav", "take5_4.wav", "other.wav"},
         {{'Y', "other.wav"}},
         Via::Dialog,
         'X',
         {"take5_2.wav"},
         {"take5_1.wav", "take5_2.wav", "other.wav", "take5_4.wav"}},
        {"IncompleteSetFillsNothing",
         {"T_W.wav", "T_X.wav", "T_Z.wav"},
         {},
         Via::Dialog,
         'W',
         {"T_W.wav"},
         {"T_W.wav", "", "", ""}},
        {"SetOfThreeFillsNothing",
         {"t1.w.wav", "t1.x.wav", "t1.y.wav"},
         {},
         Via::Dialog,
         'X',
         {"t1.x.wav"},
         {"", "t1.x.wav", "", ""}},
        {"TwoPossibleXFillNothing",
         {"T_W.wav", "T_X.wav", "T_x.wav", "T_Y.wav", "T_Z.wav"},
         {},
         Via::Dialog,
         'W',
         {"T_W.wav"},
         {"T_W.wav", "", "", ""}},
        // Put in another channel's slot on purpose: the names' order is not the user's.
        {"FileInAnotherChannelsSlot",
         letters,
         {},
         Via::Dialog,
         'X',
         {"T012_W.wav"},
         {"", "T012_W.wav", "", ""}},
        {"NoSet", {"mix.wav"}, {}, Via::Dialog, 'Y', {"mix.wav"}, {"", "", "mix.wav", ""}},
        // A file dropped on a slot replaces the one there, as a choice in its dialog does.
        {"DroppedOnAnEditBox",
         letters,
         {{'Y', "T013_W.wav"}},
         Via::OnEdit,
         'Y',
         {"T012_Y.wav"},
         whole},
        {"DroppedOnALoadButton",
         letters,
         {{'X', "T013_W.wav"}},
         Via::OnLoad,
         'X',
         {"T012_X.wav"},
         whole},
        {"DroppedOnAClearButtonReplaces",
         letters,
         {{'Z', "T013_W.wav"}},
         Via::OnClear,
         'Z',
         {"T012_Z.wav"},
         whole},
        {"OneDroppedOnTheWindow", letters, {}, Via::OnWindow, 0, {"T012_Z.wav"}, whole},
        {"WholeSetDroppedOnTheWindow",
         letters,
         {{'X', "T013_W.wav"}},
         Via::OnWindow,
         0,
         {"T012_Z.wav", "T012_W.wav", "T012_Y.wav", "T012_X.wav"},
         {"T012_W.wav", "T013_W.wav", "T012_Y.wav", "T012_Z.wav"}},
        {"TwoTakesDroppedOnTheWindow",
         letters,
         {},
         Via::OnWindow,
         0,
         {"T012_W.wav", "T013_W.wav"},
         {"", "", "", ""}},
        {"IncompleteSetDroppedOnTheWindow",
         {"T_W.wav", "T_X.wav", "T_Z.wav"},
         {},
         Via::OnWindow,
         0,
         {"T_W.wav"},
         {"", "", "", ""}},
        // Several files are the parts of a split take, in name order, and bring the other
        // channels' parts along.
        {"PartsFromTheDialog",
         split,
         {},
         Via::Dialog,
         'W',
         {"T1_W_2.wav", "T1_W_1.wav"},
         splitWhole},
        {"PartsDroppedOnASlot",
         split,
         {{'Z', "T1_W_1.wav"}},
         Via::OnEdit,
         'X',
         {"T1_X_2.wav", "T1_X_1.wav"},
         {"T1_W_1.wav+T1_W_2.wav", "T1_X_1.wav+T1_X_2.wav", "T1_Y_1.wav+T1_Y_2.wav", "T1_W_1.wav"}},
        {"PartsCountAsNumbers",
         {"take_W_9.wav", "take_W_10.wav"},
         {},
         Via::Dialog,
         'W',
         {"take_W_10.wav", "take_W_9.wav"},
         {"take_W_9.wav+take_W_10.wav", "", "", ""}},
        // A part without a whole set brings nothing: the takes would not line up.
        {"PartWithoutItsSet",
         {"T1_W_1.wav", "T1_W_2.wav", "T1_X_1.wav", "T1_Y_1.wav", "T1_Z_1.wav"},
         {},
         Via::Dialog,
         'W',
         {"T1_W_1.wav", "T1_W_2.wav"},
         {"T1_W_1.wav+T1_W_2.wav", "", "", ""}},
        // Which of the files dropped together continue one another is not known.
        {"SplitTakeDroppedOnTheWindow", split, {}, Via::OnWindow, 0, split, {"", "", "", ""}},
        // The output is never named by a drop: the save dialog asks before replacing a file.
        {"DroppedOnTheOutput", letters, {}, Via::OnOutput, 0, {"T012_X.wav"}, whole},
    };
}

class Takes : public Window, public ::testing::WithParamInterface<TakeCase> {
  protected:
    std::array<std::string, 4> Slots() const {
        std::array<std::string, 4> texts;
        for (std::size_t i = 0; i < 4; ++i) {
            const std::string text = Edit("WXYZ"[i])->Text();
            const std::string untouched = std::string("eb") + "WXYZ"[i] + "File";
            texts[i] = text == untouched ? "" : text;
            Replace(texts[i], (dir / "").string(), "");
        }
        return texts;
    }
};

TEST_P(Takes, FillTheEmptySlotsWhenTheSetIsComplete) {
    const TakeCase& c = GetParam();
    for (std::size_t i = 0; i < c.folder.size(); ++i)
        WriteMonoWave(dir / c.folder[i], Signal(100, static_cast<std::uint32_t>(i)));
    for (const auto& [slot, file] : c.before) Choose(slot, dir / file);
    std::vector<fs::path> files;
    for (const std::string& f : c.files) files.push_back(dir / f);
    switch (c.via) {
        case Via::Dialog: {
            std::vector<std::string> names;
            for (const fs::path& f : files) names.push_back(f.string());
            prompts.Choose(names);
            LoadButton(c.slot)->Click();
            break;
        }
        case Via::OnEdit:
            EXPECT_TRUE(DropFiles(Edit(c.slot), files));
            break;
        case Via::OnLoad:
            EXPECT_TRUE(DropFiles(LoadButton(c.slot), files));
            break;
        case Via::OnClear:
            EXPECT_TRUE(DropFiles(ClearButton(c.slot), files));
            break;
        case Via::OnWindow:
            EXPECT_TRUE(DropFiles(&form, files));
            break;
        case Via::OnOutput:
            EXPECT_TRUE(DropFiles(form.ebBFile, files));
            EXPECT_EQ(form.ebBFile->Text(), "ebBFile");
            break;
    }
    EXPECT_EQ(Slots(), c.after);
    EXPECT_FALSE(form.btnConvert->Enabled());
    EXPECT_TRUE(prompts.Messages().empty());
    // Every slot that shows a file converts it: the have-flags agree with the boxes.
    Choose('B', Out());
    const bool all = std::none_of(c.after.begin(), c.after.end(),
                                  [](const std::string& s) { return s.empty(); });
    EXPECT_EQ(form.btnConvert->Enabled(), all);
}

INSTANTIATE_TEST_SUITE_P(Table, Takes, ::testing::ValuesIn(TakeCases()),
                         [](const auto& p) { return p.param.name; });

// What is not a file is not taken: the drop is refused and every slot stays as it was.
TEST_F(Takes, DropsOfAnythingButFilesAreRefused) {
    WriteMonoWave(In('W'), Signal(100, 1));
    fs::create_directory(dir / "folder");
    const std::vector<std::function<void(QMimeData&)>> drops = {
        [](QMimeData& d) { d.setText(QStringLiteral("W.wav")); },
        [](QMimeData& d) { d.setUrls({QUrl(QStringLiteral("https://example.org/W.wav"))}); },
        [&](QMimeData& d) {
            d.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir / "folder"))});
        },
        [&](QMimeData& d) {
            d.setUrls({QUrl::fromLocalFile(QString::fromStdString(In('W'))),
                       QUrl(QStringLiteral("https://example.org/X.wav"))});
        },
    };
    for (std::size_t i = 0; i < drops.size(); ++i) {
        SCOPED_TRACE(i);
        for (QWidget* target : std::vector<QWidget*>{form.ebWFile, form.btnLoadX, &form}) {
            QMimeData data;
            drops[i](data);
            EXPECT_FALSE(Drop(target, data));
        }
        EXPECT_EQ(Slots(), (std::array<std::string, 4>{}));
    }
}

// A recorder's card assembles with two clicks and a choice of output, whichever way the
// recorder names its files.
TEST_F(Window, ATakeFromOneFileToTheJoinedFile) {
    const std::vector<std::array<std::string, 4>> namings = {
        {"T012_W.wav", "T012_X.wav", "T012_Y.wav", "T012_Z.wav"},
        {"Scene1-T003_Tr1.WAV", "Scene1-T003_Tr2.WAV", "Scene1-T003_Tr3.WAV",
         "Scene1-T003_Tr4.WAV"},
    };
    for (const auto& names : namings) {
        SCOPED_TRACE(names[0]);
        const TempDir card;
        std::array<Samples, 4> in;
        for (std::size_t i = 0; i < 4; ++i) {
            in[i] = Signal(3000, static_cast<std::uint32_t>(10 + i));
            WriteMonoWave(card / names[i], in[i]);
        }
        for (char s : std::string("WXYZ")) ClearButton(s)->Click();
        Choose('Y', card / names[2]);
        Choose('B', card / "out.amb");
        Convert();
        EXPECT_EQ(Messages(), Said{});
        EXPECT_EQ(ReadFile(card / "out.amb"), Expected(in, 3000, true));
    }
}

// A take the recorder split: each slot reads its parts one after another, whichever order
// they were chosen in, and parts that do not share their format are refused.
TEST_F(Window, ASplitTakeIsReadPartAfterPart) {
    std::array<Samples, 4> whole;
    for (std::size_t c = 0; c < 4; ++c) {
        const std::string channel(1, "WXYZ"[c]);
        const Samples first = Signal(3000, static_cast<std::uint32_t>(20 + c));
        const Samples second = Signal(2000, static_cast<std::uint32_t>(30 + c));
        WriteMonoWave(dir / ("T1_" + channel + "_1.wav"), first);
        WriteMonoWave(dir / ("T1_" + channel + "_2.wav"), second);
        whole[c] = first;
        whole[c].insert(whole[c].end(), second.begin(), second.end());
    }
    prompts.Choose(
        std::vector<std::string>{(dir / "T1_Y_2.wav").string(), (dir / "T1_Y_1.wav").string()});
    form.btnLoadY->Click();
    Choose('B', Out());
    const std::size_t files = OpenFiles();
    Convert();
    EXPECT_EQ(Messages(), Said{});
    EXPECT_EQ(ReadFile(Out()), Expected(whole, 5000, true));
    // Every part is closed again.
    EXPECT_EQ(OpenFiles(), files);

    fs::remove(Out());
    WaveBuilder().Fmt(PcmFormat(1, 48000, 24)).Data(Bytes(6000, 1)).WriteTo(dir / "T1_X_2.wav");
    Convert();
    EXPECT_EQ(Messages(), (Said{{"The X file \"" + (dir / "T1_X_2.wav").string() +
                                     "\" is 24-bit integer, unlike the file it continues; every "
                                     "input must be mono, of 16-, 24- or 32-bit integer or 32- or "
                                     "64-bit float samples, at W's sample rate.",
                                 "Error"}}));
    EXPECT_FALSE(fs::exists(Out()));
    EXPECT_EQ(OpenFiles(), files);
}

// A whole take chosen at once in one slot's dialog, or dropped on one slot, puts each
// channel in its own slot: W is W alone, and the join is the take's.
TEST_F(Takes, ChosenTogetherEachChannelFillsItsOwnSlot) {
    std::array<Samples, 4> in;
    std::vector<std::string> take;
    for (std::size_t c = 0; c < 4; ++c) {
        in[c] = Signal(1000, static_cast<std::uint32_t>(40 + c));
        take.push_back((dir / ("T1_" + std::string(1, "WXYZ"[c]) + ".wav")).string());
        WriteMonoWave(take.back(), in[c]);
    }
    for (const bool dropped : {false, true}) {
        SCOPED_TRACE(dropped ? "dropped" : "chosen");
        for (char s : std::string("WXYZ")) ClearButton(s)->Click();
        const std::vector<std::string> shuffled = {take[2], take[0], take[3], take[1]};
        if (dropped) {
            ASSERT_TRUE(DropFiles(form.ebWFile, {shuffled.begin(), shuffled.end()}));
        } else {
            prompts.Choose(shuffled);
            form.btnLoadW->Click();
        }
        EXPECT_EQ(Slots(),
                  (std::array<std::string, 4>{"T1_W.wav", "T1_X.wav", "T1_Y.wav", "T1_Z.wav"}));
        // The whole path, whatever the box has room for.
        EXPECT_EQ(form.ebWFile->Hint(), take[0]);
    }
    Choose('B', Out());
    Convert();
    EXPECT_EQ(ReadFile(Out()), Expected(in, 1000, true));
}

// Why a chosen or dropped file filled no other slot, on the status line.
TEST_F(Takes, AFileThatBringsNoTakeSaysWhy) {
    struct Case {
        std::vector<std::string> folder;
        std::string chosen;
        bool dropElsewhere;
        std::string says;
    };
    const std::vector<Case> cases = {
        {{"T1_W.wav", "T1_X.wav", "T1_Z.wav"},
         "T1_W.wav",
         false,
         "T1_Y.wav is missing: take T1 is incomplete."},
        {{"T2_W.wav", "T2_Z.wav"},
         "T2_Z.wav",
         true,
         "T2_X.wav, T2_Y.wav are missing: take T2 is incomplete."},
        {{"solo.wav"},
         "solo.wav",
         false,
         "No file beside solo.wav differs from it only in a channel mark: it brings no take."},
        {{"t3.w.wav", "t3.x.wav", "t3.y.wav"},
         "t3.x.wav",
         false,
         "Take t3 is the set W X Y; the window joins W, X, Y and Z."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        const TempDir card;
        for (const std::string& f : c.folder) WriteMonoWave(card / f, Signal(10, 1));
        for (char s : std::string("WXYZ")) ClearButton(s)->Click();
        if (c.dropElsewhere) {
            ASSERT_TRUE(DropFiles(&form, {card / c.chosen}));
        } else {
            Choose('W', card / c.chosen);
        }
        EXPECT_EQ(form.lStatus->Caption(), c.says);
    }
}

}  // namespace
