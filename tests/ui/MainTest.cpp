/*
 * Drives the main window, TForm1, through clicks, key presses and drops, and checks what it writes
 * to disk, what its message boxes say and how its controls are left. The Window fixture holds a
 * temporary directory, a scripted prompter that answers dialogs and records boxes, and the form
 * itself; the parameterised fixtures derive from it and add a table of cases. A typical test
 * writes wave files into the directory, picks them through the load buttons, starts a job and
 * compares the output byte for byte with a file built apart from the window. A dialog's answer has
 * to be queued before the click that opens it. Records of dialogs and boxes pile up until Forget,
 * which Convert and Normalise call first.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QDropEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/vcl/ScriptedPrompter.h"
#include "support/DirSnapshot.h"
#include "support/Process.h"
#include "support/QtEnvironment.h"
#include "support/WaveBuilder.h"
#include "ui/Main.h"

namespace {

using namespace testwave;
namespace fs = std::filesystem;
using Samples = std::vector<std::int16_t>;
using Said = std::vector<std::pair<std::string, std::string>>;

// The variable exists for its initialiser, which registers the environment before main runs;
// googletest sets environments up ahead of the first test and so ahead of the first form. The
// framework takes ownership of the object, so nothing here may delete it.
[[maybe_unused]] ::testing::Environment* const kQt =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// The file the window must write: the 80-byte header, then frame k = W[k], X[k], Y[k], Z[k]
// for the first `frames` samples, silence where an input has none.
Bytes Expected(const std::array<Samples, 4>& in, std::size_t frames, bool bFormat,
               std::uint32_t rate = 48000) {
    // The samples go in frame by frame because a wave file stores its channels interleaved: two
    // frames of inputs {1, 2}, {3, 4}, {5, 6}, {7, 8} become 1 3 5 7 2 4 6 8.
    Samples interleaved;
    // The caller's frame count bounds the loop, not the inputs' own lengths. With 3 frames, an
    // input {7} gives 7, 0, 0, and an input of five samples loses its last two.
    for (std::size_t k = 0; k < frames; ++k)
        for (const Samples& s : in) interleaved.push_back(k < s.size() ? s[k] : std::int16_t{0});
    // The header adds up to 80 bytes: 12 for RIFF and WAVE, 8 + 40 for the extensible fmt chunk, 8
    // + 4 for fact and 8 for the data chunk's own head. The sub-formats differ in their GUID and
    // channel mask: B-Format has mask 0, while quad sets four bits, one for each channel. The fact
    // payload is four zero bytes whatever the length.
    return WaveBuilder()
        .Fmt(bFormat ? ExtensibleFormat(4, rate, 16, SUBTYPE_AMBISONIC_B_FORMAT_PCM, 0)
                     : ExtensibleFormat(4, rate, 16, KSDATAFORMAT_SUBTYPE_PCM, 0x33))
        .Chunk("fact", Bytes{0, 0, 0, 0})
        .Data(interleaved)
        .Build();
}

// Shared base of the window tests. googletest builds a new one for each test and each parameter,
// so no file, slot or NormVal carries over from one test to the next.
class Window : public ::testing::Test {
  protected:
    TempDir dir;
    vcl::ScriptedPrompter prompts;
    // Its place between prompts and form matters: members are built from the top down and
    // destroyed in reverse, so use can take prompts, and the form is both created and destroyed
    // while use exists.
    vcl::UsePrompter use{prompts};
    TForm1 form;
    // The progress bar's signalled values in order, since the fixture was made or Convert last
    // cleared them. Tests read the end of a job from the last two entries.
    std::vector<int> barValues;

    Window() {
        // The connection is made once here and ends with the progress bar, its sender. A test that
        // clicks a job button without going through Convert has to clear barValues itself if it
        // wants that job's values alone.
        QObject::connect(form.ProgressBar1, &QProgressBar::valueChanged,
                         [this](int v) { barValues.push_back(v); });
    }

    // Builds a path and touches no disk: 'W' gives W.wav in the test's directory, whether or not
    // that file was written.
    fs::path In(char slot) const { return dir / (std::string(1, slot) + ".wav"); }
    fs::path Out() const { return dir / "out.amb"; }

    // A letter other than W, X, Y or Z means the output, so tests pass 'B'. The default branch
    // takes a mistyped letter there too, without failing.
    TButton* LoadButton(char slot) const {
        switch (slot) {
            case 'W':
                return form.btnLoadW;
            case 'X':
                return form.btnLoadX;
            case 'Y':
                return form.btnLoadY;
            case 'Z':
                return form.btnLoadZ;
            default:
                return form.Button1;
        }
    }
    // Uses the letters as LoadButton does, with the output as the default.
    TButton* ClearButton(char slot) const {
        switch (slot) {
            case 'W':
                return form.btnClearW;
            case 'X':
                return form.btnClearX;
            case 'Y':
                return form.btnClearY;
            case 'Z':
                return form.btnClearZ;
            default:
                return form.btnClearB;
        }
    }
    // Uses the same letters as LoadButton, so one loop over "WXYZB" reaches all five boxes.
    TEdit* Edit(char slot) const {
        switch (slot) {
            case 'W':
                return form.ebWFile;
            case 'X':
                return form.ebXFile;
            case 'Y':
                return form.ebYFile;
            case 'Z':
                return form.ebZFile;
            default:
                return form.ebBFile;
        }
    }

    // The answer is queued first because the click opens the dialog and returns only when it has
    // been answered. The name need not exist on disk.
    void Choose(char slot, const fs::path& name) {
        prompts.Choose(name.string());
        LoadButton(slot)->Click();
    }
    // Leaves all five slots chosen and Convert enabled. The files are not looked at yet:
    // DialogsAndBoxesAreTheWindowsOwn passes names that were never written and hears of it only
    // from Convert.
    void ChooseAll(const fs::path& output) {
        for (char s : std::string("WXYZ")) Choose(s, In(s));
        Choose('B', output);
    }
    // The array's order is the slots' order: in[0] goes to W.wav and in[3] to Z.wav, all at the
    // one rate. A test that needs one odd file writes over it afterwards.
    void WriteInputs(const std::array<Samples, 4>& in, std::uint32_t rate = 48000) {
        for (std::size_t c = 0; c < 4; ++c) WriteMonoWave(In("WXYZ"[c]), in[c], rate);
    }
    // Clears both records before the click, so that Messages() and barValues tell of this run and
    // not of the dialogs, boxes or bar movements before it. Reading either between Convert and the
    // checks is therefore enough.
    void Convert() {
        barValues.clear();
        prompts.Forget();
        form.btnConvert->Click();
    }
    // Forgets earlier prompts as Convert does, but leaves barValues to grow.
    void Normalise() {
        prompts.Forget();
        form.btnNormalise->Click();
    }
    // Reduces each recorded box to its text and caption, in the order shown, so a test can compare
    // the whole run with one literal. An equality with Said{} then means that no box appeared.
    Said Messages() const {
        Said said;
        for (const auto& m : prompts.Messages()) said.emplace_back(m.text, m.caption);
        return said;
    }
};

// Reads the form as its constructor leaves it; nothing is clicked or shown, so each value here is
// a starting value that other tests build on.
TEST_F(Window, StartsEmptyWithEveryControlInPlace) {
    EXPECT_EQ(form.Caption(), "Form1");
    EXPECT_EQ(form.font().pixelSize(), 11);
    EXPECT_EQ(form.font().styleHint(), QFont::SansSerif);

    struct Placed {
        QWidget* control;
        QRect bounds;
    };
    // Bounds are left, top, width and height relative to the form, which the parent check in the
    // loop makes meaningful.
    const std::vector<Placed> placed = {
        {form.ebWFile, {8, 40, 225, 21}},        {form.ebXFile, {8, 72, 225, 21}},
        {form.ebYFile, {8, 104, 225, 21}},       {form.ebZFile, {8, 136, 225, 21}},
        {form.btnLoadW, {240, 40, 17, 25}},      {form.btnLoadX, {240, 72, 17, 25}},
        {form.btnLoadY, {240, 104, 17, 25}},     {form.btnLoadZ, {240, 136, 17, 25}},
        {form.ebBFile, {288, 16, 121, 21}},      {form.Button1, {416, 16, 17, 25}},
        {form.btnConvert, {288, 112, 81, 49}},   {form.ProgressBar1, {8, 168, 449, 25}},
        {form.btnClearW, {264, 40, 17, 25}},     {form.btnClearX, {264, 72, 17, 25}},
        {form.btnClearY, {264, 104, 17, 25}},    {form.btnClearZ, {264, 136, 17, 25}},
        {form.btnClearB, {440, 16, 17, 25}},     {form.rgSubFormat, {288, 64, 169, 41}},
        {form.btnNormalise, {376, 112, 83, 49}}, {form.cbNormalise, {288, 41, 97, 17}},
    };
    for (const Placed& p : placed) {
        SCOPED_TRACE(p.control->objectName().toStdString());
        EXPECT_EQ(p.control->geometry(), p.bounds);
        EXPECT_EQ(p.control->parentWidget(), &form);
        EXPECT_TRUE(form.rect().contains(p.control->geometry()));
    }
    // Labels keep their corner and take the size of their caption.
    EXPECT_EQ(form.Label1->pos(), QPoint(8, 24));
    EXPECT_EQ(form.Label2->pos(), QPoint(288, 0));
    // lNormVal keeps its right edge instead, so that it stays clear of ebBFile.
    EXPECT_EQ(form.lNormVal->geometry().right() + 1, 184 + 82);
    EXPECT_EQ(form.lNormVal->y(), 24);

    // An untouched slot shows its own control's name, such as "ebWFile", and not an empty text.
    // Takes::Slots relies on this to tell an untouched slot, and a cleared one shows "" instead.
    for (char s : std::string("WXYZB")) {
        EXPECT_FALSE(Edit(s)->Enabled());
        EXPECT_EQ(Edit(s)->Text(), "eb" + std::string(1, s) + "File");
    }
    EXPECT_FALSE(form.btnConvert->Enabled());
    EXPECT_FALSE(form.btnNormalise->Visible());
    EXPECT_FALSE(form.cbNormalise->Visible());
    EXPECT_FALSE(form.cbNormalise->Checked());
    // Index 1 is B-Format, as the item texts below confirm, so tests need to click an item only
    // when they want another sub-format.
    EXPECT_EQ(form.rgSubFormat->ItemIndex(), 1);
    EXPECT_EQ(form.rgSubFormat->title(), "Sub format");
    EXPECT_EQ(form.rgSubFormat->Item(0)->text(), "Quad");
    EXPECT_EQ(form.rgSubFormat->Item(1)->text(), "B-Format");
    // The start value is 32767 and not 32768, so it stands just below a gain of one. The Scaled
    // tests show what that does to each sample.
    EXPECT_EQ(form.NormVal, 32767);
    EXPECT_EQ(form.lNormVal->Caption(), "NormVal = 32767");
    EXPECT_EQ(form.ProgressBar1->Max(), 100u);
    EXPECT_EQ(form.ProgressBar1->Position(), 0u);

    // Keyboard focus follows the table's tab order.
    const std::vector<QWidget*> order = {
        form.ebWFile,    form.ebXFile,      form.ebYFile,     form.ebZFile,      form.btnLoadW,
        form.btnLoadX,   form.btnLoadY,     form.btnLoadZ,    form.ebBFile,      form.Button1,
        form.btnConvert, form.ProgressBar1, form.btnClearW,   form.btnClearX,    form.btnClearY,
        form.btnClearZ,  form.btnClearB,    form.rgSubFormat, form.btnNormalise, form.cbNormalise};
    std::vector<QWidget*> chain;
    QWidget* w = form.ebWFile;
    // The focus chain is a ring that also runs through widgets outside the table, so those are
    // passed over. Coming back to ebWFile ends the walk. Should the ring turn without ever
    // reaching it, the size limit ends it at one entry more than the table has, and the comparison
    // fails instead of hanging.
    do {
        if (std::find(order.begin(), order.end(), w) != order.end()) chain.push_back(w);
        w = w->nextInFocusChain();
    } while (w != form.ebWFile && chain.size() <= order.size());
    EXPECT_EQ(chain, order);
}

// Every caption is drawn whole inside its control at the window's font.
TEST_F(Window, EveryCaptionFitsItsControl) {
    // This is the gain for a peak of 100, 327 times 32768. Its eight digits need more room than
    // the starting 32767, and the label has to hold such a caption too.
    form.lNormVal->SetCaption("NormVal = 10715136");
    // The list copies the texts, so it has to be built after SetCaption; otherwise the short
    // starting caption would be measured.
    const std::vector<std::pair<QWidget*, QString>> captions = {
        {form.Label1, form.Label1->text()},
        {form.Label2, form.Label2->text()},
        {form.lNormVal, form.lNormVal->text()},
        {form.btnLoadW, form.btnLoadW->text()},
        {form.btnClearW, form.btnClearW->text()},
        {form.Button1, form.Button1->text()},
        {form.btnClearB, form.btnClearB->text()},
        {form.btnConvert, form.btnConvert->text()},
        {form.btnNormalise, form.btnNormalise->text()},
        {form.rgSubFormat->Item(0), form.rgSubFormat->Item(0)->text()},
        {form.rgSubFormat->Item(1), form.rgSubFormat->Item(1)->text()},
    };
    for (const auto& [control, text] : captions) {
        SCOPED_TRACE(text.toStdString());
        const QFontMetrics metrics(control->font());
        EXPECT_EQ(control->font().pixelSize(), 11);
        // Buttons draw their caption inside a 1-pixel frame; radio items after their mark.
        int room = control->width();
        // The frame takes a pixel on either side: a 17-pixel load button has 15 left for its
        // caption.
        if (qobject_cast<QPushButton*>(control) != nullptr) room -= 2;
        if (qobject_cast<QRadioButton*>(control) != nullptr)
            room -= control->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
                    control->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing);
        EXPECT_LE(metrics.horizontalAdvance(text), room);
        EXPECT_LE(metrics.height(), control->height());
    }
    // The group box draws its title itself, so the title is no widget in the list above and is
    // measured apart.
    const QFontMetrics metrics(form.rgSubFormat->font());
    EXPECT_LE(metrics.horizontalAdvance(form.rgSubFormat->title()), form.rgSubFormat->width());
    // No caption runs into another control.
    const auto controls = form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // Comparing the two pointers takes each pair once and never sets a control against itself.
    // isVisibleTo asks whether a control would show if the form did, which works for a form that
    // is not on the screen; controls hidden on purpose may share space with others.
    for (const QWidget* a : controls)
        for (const QWidget* b : controls)
            if (a < b && a->isVisibleTo(&form) && b->isVisibleTo(&form)) {
                EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                    << a->objectName().toStdString() << " and " << b->objectName().toStdString();
            }
}

// A cancelled dialog is recorded like an answered one, so two cancelled clicks are enough to
// inspect how the window sets up an input's dialog and the output's.
TEST_F(Window, DialogsAndBoxesAreTheWindowsOwn) {
    prompts.Cancel();
    form.btnLoadX->Click();
    prompts.Cancel();
    form.Button1->Click();
    ASSERT_EQ(prompts.Dialogs().size(), 2u);
    EXPECT_EQ(prompts.Dialogs()[0].filter, "Wave File|*.wav");
    // Existing .amb files show beside the .wav ones, and any file at all when asked.
    EXPECT_EQ(prompts.Dialogs()[1].filter, "B-Format|*.amb|Wave File|*.wav|All Files|*");
    for (const auto& d : prompts.Dialogs()) EXPECT_EQ(d.owner, &form);
    EXPECT_FALSE(prompts.Dialogs()[0].save);
    EXPECT_TRUE(prompts.Dialogs()[1].save);
    EXPECT_TRUE(prompts.Dialogs()[1].overwritePrompt);
    // An input may be several files, the output only one.
    EXPECT_TRUE(prompts.Dialogs()[0].multiSelect);
    EXPECT_FALSE(prompts.Dialogs()[1].multiSelect);
    // The filter string alternates description and pattern, so each pair becomes one Qt name
    // filter: six fields give three filters.
    EXPECT_EQ(vcl::QtNameFilters("Wave File|*.wav"), QStringList{"Wave File (*.wav)"});
    EXPECT_EQ(vcl::QtNameFilters(prompts.Dialogs()[1].filter),
              (QStringList{"B-Format (*.amb)", "Wave File (*.wav)", "All Files (*)"}));

    // A message box: modal over the window, one OK button.
    ChooseAll(Out());
    // No input was written to the directory, so the job fails and leaves exactly one box to look
    // at. Convert has also forgotten the two dialogs above.
    Convert();
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_EQ(prompts.Messages()[0].owner, &form);
    EXPECT_EQ(prompts.Messages()[0].type, MB_OK);
}

// Each dialog opens in the folder of the file last chosen in any of them, the save dialog
// as the open one; a cancelled dialog and a cleared slot change nothing of it.
TEST_F(Window, EveryDialogOpensWhereTheLastChosenFileLives) {
    // One dialog opened by a load button, with its answer and the folder it should have opened in.
    struct Pick {
        char slot;
        // Cancelled when empty.
        std::string file;
        // Where this dialog starts, decided by the picks before it and not by its own answer;
        // empty while nothing has been chosen yet.
        std::string opensIn;
    };
    // Followed through: W opens nowhere in particular, and its file sends X and B to "take 1". B's
    // answer sends Y to "mix", and since that first Y is cancelled, the second opens in "mix"
    // again. Y's file then sends Z to "take 2", and Z's sends the last two back to "take 1".
    const std::vector<Pick> picks = {
        {'W', "take 1/W.wav", ""}, {'X', "take 1/X.wav", "take 1"}, {'B', "mix/out.amb", "take 1"},
        {'Y', "", "mix"},          {'Y', "take 2/Y.wav", "mix"},    {'Z', "take 1/Z.wav", "take 2"},
        {'B', "", "take 1"},       {'W', "W.wav", "take 1"},
    };
    for (const Pick& p : picks) {
        if (p.file.empty())
            prompts.Cancel();
        else
            prompts.Choose((dir / p.file).string());
        LoadButton(p.slot)->Click();
        // Clearing Y straight after its file was chosen proves that the folder outlives the slot:
        // Z still opens in "take 2".
        if (p.slot == 'Y') ClearButton('Y')->Click();
    }
    // Each click leaves one record, cancelled or not, so record i belongs to pick i. The assertion
    // stops the test before the loop could index past the records.
    ASSERT_EQ(prompts.Dialogs().size(), picks.size());
    for (std::size_t i = 0; i < picks.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string& folder = picks[i].opensIn;
        EXPECT_EQ(prompts.Dialogs()[i].initialDir, folder.empty() ? "" : (dir / folder).string());
    }
}

// The dialog a person answers opens in the folder it is given.
TEST(FileDialog, OpensInTheFolderItIsGiven) {
    // No scripted prompter is installed here, so Execute brings up a real QFileDialog and the test
    // has to answer it itself.
    TempDir dir;
    fs::create_directory(dir / "recordings");
    TForm form;
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "save" : "open");
        TOpenDialog open(&form);
        TSaveDialog saveAs(&form);
        // Both dialogs are built, and the reference picks one through the base type, so the same
        // steps run on either without copying it.
        TOpenDialog& dialog = save ? saveAs : open;
        dialog.SetFilter("Wave File|*.wav");
        dialog.SetInitialDir((dir / "recordings").string());
        QString shownIn;
        // Execute blocks in the dialog's own event loop, so the answer has to be arranged
        // beforehand: the timer fires once that loop runs, notes the folder and rejects the
        // dialog. Without the reject, Execute would not return and the test would hang. A failed
        // ASSERT inside the lambda leaves the lambda only.
        QTimer::singleShot(0, [&shownIn] {
            auto* box = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            shownIn = box->directory().absolutePath();
            box->reject();
        });
        // False because the lambda rejected the dialog; shownIn has been filled by the time
        // Execute returns, which makes capturing it by reference sound.
        EXPECT_FALSE(dialog.Execute());
        EXPECT_EQ(shownIn.toStdString(), (dir / "recordings").string());
    }
}

// Steps: "W" chooses a name for slot W, "w" cancels its dialog, "-W" clears it; B is the
// output. After each step, Convert's state and the slot's edit box are as given.
struct Step {
    std::string what;
    // Whether btnConvert is enabled after this step, not before it.
    bool convertEnabled;
};
struct SlotCase {
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // characters googletest accepts there, letters and digits. The other tables with a name field
    // follow the same rule.
    std::string name;
    std::vector<Step> steps;
};
// googletest finds this by argument-dependent lookup and prints the name in a failure, in place of
// a dump of the object's bytes.
void PrintTo(const SlotCase& c, std::ostream* os) { *os << c.name; }

// The fixed cases cover order, cancelling, clearing what was never chosen and choosing twice; the
// loop adds one clearing case for each slot, which makes ten in all.
std::vector<SlotCase> SlotCases() {
    // In CancelledDialogsChangeNothing the last two steps cancel dialogs of slots already filled,
    // and Convert has to stay enabled. In ClearNeverChosen, W is cleared twice without ever being
    // chosen, and choosing it at the end still completes the five.
    std::vector<SlotCase> cases = {
        {"AllFiveEnable", {{"W", false}, {"X", false}, {"Y", false}, {"Z", false}, {"B", true}}},
        {"OutputFirst", {{"B", false}, {"Z", false}, {"Y", false}, {"X", false}, {"W", true}}},
        {"CancelledDialogsChangeNothing",
         {{"w", false},
          {"W", false},
          {"X", false},
          {"Y", false},
          {"Z", false},
          {"b", false},
          {"B", true},
          {"x", true},
          {"b", true}}},
        {"ClearNeverChosen",
         {{"-W", false},
          {"-B", false},
          {"X", false},
          {"Y", false},
          {"Z", false},
          {"B", false},
          {"-W", false},
          {"W", true}}},
        {"ChoosingAgainKeepsTheSlot",
         {{"W", false},
          {"X", false},
          {"Y", false},
          {"Z", false},
          {"B", true},
          {"W", true},
          {"B", true}}},
    };
    // Clearing any one of the five disables Convert; choosing it again enables it.
    for (char s : std::string("WXYZB"))
        cases.push_back({std::string("Clear") + s,
                         {{"W", false},
                          {"X", false},
                          {"Y", false},
                          {"Z", false},
                          {"B", true},
                          {std::string{'-', s}, false},
                          {std::string{'-', s}, false},
                          {std::string(1, s), true}}});
    // Each of the added cases clears its slot twice in a row, so clearing an empty slot is covered
    // too, before the same slot is chosen again.
    return cases;
}

class Slots : public Window, public ::testing::WithParamInterface<SlotCase> {};

TEST_P(Slots, ConvertIsEnabledExactlyWhenAllFiveAreChosen) {
    // Counts the choices for each letter so that a second choice gets a new name, W1.wav and then
    // W2.wav. With one name for both, a box that ignored the second choice would pass unnoticed.
    std::map<char, int> chosen;
    for (const Step& step : GetParam().steps) {
        SCOPED_TRACE(step.what);
        const bool clear = step.what[0] == '-';
        // The slot's letter is the last character of all three forms: "W", "w" and "-W" each give
        // W here.
        const char letter = static_cast<char>(std::toupper(step.what.back()));
        const bool cancel = !clear && std::islower(step.what[0]);
        // Taken before the click because a cancelled dialog must leave this very text, be it a
        // file name or the untouched "ebWFile".
        const std::string before = Edit(letter)->Text();
        if (clear) {
            ClearButton(letter)->Click();
            // A cleared box is empty; it does not go back to showing its control's name.
            EXPECT_EQ(Edit(letter)->Text(), "");
        } else if (cancel) {
            prompts.Cancel();
            LoadButton(letter)->Click();
            EXPECT_EQ(Edit(letter)->Text(), before);
        } else {
            // The name is not written to disk, and the output gets a .wav name as well: enabling
            // Convert depends on the choices alone.
            const fs::path name =
                dir / (std::string(1, letter) + std::to_string(++chosen[letter]) + ".wav");
            Choose(letter, name);
            EXPECT_EQ(Edit(letter)->Text(), name.string());
        }
        EXPECT_EQ(form.btnConvert->Enabled(), step.convertEnabled);
    }
    // Choosing names that do not exist raises no box at any step; missing files are reported by
    // the job.
    EXPECT_TRUE(prompts.Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, Slots, ::testing::ValuesIn(SlotCases()),
                         [](const auto& p) { return p.param.name; });

// The parameter is true for B-Format and false for quad.
class EndToEnd : public Window, public ::testing::WithParamInterface<bool> {};

TEST_P(EndToEnd, FourInputsOfASecondBecomeOneFile) {
    const bool bFormat = GetParam();
    const std::array<Samples, 4> in = {Signal(48000, 1), Signal(48000, 2), Signal(48000, 3),
                                       Signal(48000, 4)};
    WriteInputs(in);
    ChooseAll(Out());
    // B-Format is selected from the start, so only the quad case has to click.
    if (!bFormat) form.rgSubFormat->Item(0)->click();
    EXPECT_EQ(form.rgSubFormat->ItemIndex(), bFormat ? 1 : 0);

    // The second run finds the first run's file at the output name and has to replace it with the
    // same bytes. It also shows that a finished job leaves the slots, the format and the bar ready
    // for another.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first run" : "again into the same name");
        Convert();
        EXPECT_EQ(Messages(), Said{});
        EXPECT_EQ(ReadFile(Out()), Expected(in, 48000, bFormat));
        EXPECT_EQ(form.outFormat.Format.nSamplesPerSec, 48000u);
        EXPECT_EQ(form.outFormat.dwChannelMask, bFormat ? 0u : 0x33u);
        // The bar counts W's bytes, ends full and is reset.
        EXPECT_EQ(form.ProgressBar1->Max(), 96000u);
        // Max is 48000 samples of 2 bytes each. The last two signalled values must be 96000 and
        // then 0, full and reset. The assertion comes first because size() is unsigned, and size()
        // - 2 would wrap to a huge index with fewer than two values.
        ASSERT_GE(barValues.size(), 2u);
        EXPECT_EQ(barValues[barValues.size() - 2], 96000);
        EXPECT_EQ(barValues.back(), 0);
        EXPECT_EQ(form.ProgressBar1->Position(), 0u);
        // Nothing is forgotten: the same names convert again.
        EXPECT_TRUE(form.btnConvert->Enabled());
        EXPECT_EQ(form.ebWFile->Text(), In('W').string());
        EXPECT_EQ(form.ebBFile->Text(), Out().string());
    }
    // The exact listing also shows that the job leaves no working file of its own behind.
    EXPECT_EQ(Listing(dir.path()),
              (std::set<std::string>{"W.wav", "X.wav", "Y.wav", "Z.wav", "out.amb"}));
}

INSTANTIATE_TEST_SUITE_P(SubFormats, EndToEnd, ::testing::Values(true, false),
                         [](const auto& p) { return p.param ? "BFormat" : "Quad"; });

// One combination of input formats with the format and sub-format the output should have.
struct FormatSet {
    const char* name;
    // In slot order, W X Y Z.
    std::array<wave::SampleFormat, 4> inputs;
    wave::SampleFormat output;  // the widest of them
    bool bFormat;
};
void PrintTo(const FormatSet& c, std::ostream* os) { *os << c.name; }

class Formats : public Window, public ::testing::WithParamInterface<FormatSet> {};

// Every input the command takes, the window takes; the output has the inputs' widest
// format, each sample widened exactly, in the header of that format.
TEST_P(Formats, ConvertInTheWidestOfTheInputsFormats) {
    // Builds the inputs and the expected file from the same real values, each scaled to its own
    // format, so the expectation does not pass through the window's conversion.
    const FormatSet& c = GetParam();
    constexpr std::size_t kFrames = 5000;
    std::array<std::vector<double>, 4> in;
    Bytes interleaved;
    for (std::size_t ch = 0; ch < 4; ++ch) {
        const bool isFloat = c.inputs[ch].encoding == wave::Encoding::Float;
        // Full scale of a signed integer format, 2 to the power of bits - 1: 32768 for 16 bits and
        // 8388608 for 24.
        const double full = std::ldexp(1.0, c.inputs[ch].bits - 1);
        // Below full scale by a fraction a 16-bit sample does not have; a float one as a
        // 32-bit float holds it.
        for (const std::int16_t s : Signal(kFrames, static_cast<std::uint32_t>(ch + 1))) {
            // The factor 0.999 puts bits below what 16 bits can hold. A sample of 1001 becomes
            // 255999 in 24 bits, which is no multiple of 256, so an output that passed through 16
            // bits would differ. In a 16-bit input the same sample is floored to 999.
            const double v = s / 32768.0 * 0.999;
            in[ch].push_back(isFloat ? static_cast<float>(v) : std::floor(v * full));
        }
        WriteFile(In("WXYZ"[ch]), MonoWave(in[ch], c.inputs[ch]));
    }
    const bool outFloat = c.output.encoding == wave::Encoding::Float;
    for (std::size_t k = 0; k < kFrames; ++k) {
        for (std::size_t ch = 0; ch < 4; ++ch) {
            const wave::SampleFormat f = c.inputs[ch];
            // Float samples already run from -1 to 1, so their full scale is 1 and dividing by it
            // changes nothing.
            const double inFull =
                f.encoding == wave::Encoding::Float ? 1.0 : std::ldexp(1.0, f.bits - 1);
            const double outFull = outFloat ? 1.0 : std::ldexp(1.0, c.output.bits - 1);
            // Scales by the ratio of the two full scales. A 16-bit 999 in a 24-bit output becomes
            // 999 × 256 = 255744, an exact widening with no rounding; a 24-bit sample in a 24-bit
            // output keeps its value.
            const Bytes sample = EncodeSamples({in[ch][k] / inFull * outFull}, c.output);
            interleaved.insert(interleaved.end(), sample.begin(), sample.end());
        }
    }
    // The GUID depends on two choices at once, the sub-format and whether the output is integer or
    // float. The sample's width is told by the bit count in the fmt chunk, not by the GUID.
    const wave::Guid& guid =
        c.bFormat
            ? (outFloat ? SUBTYPE_AMBISONIC_B_FORMAT_IEEE_FLOAT : SUBTYPE_AMBISONIC_B_FORMAT_PCM)
            : (outFloat ? KSDATAFORMAT_SUBTYPE_IEEE_FLOAT : KSDATAFORMAT_SUBTYPE_PCM);
    const Bytes expected =
        WaveBuilder()
            .Fmt(ExtensibleFormat(4, 48000, c.output.bits, guid, c.bFormat ? 0 : 0x33))
            .Chunk("fact", Bytes{0, 0, 0, 0})
            .Data(interleaved)
            .Build();
    ChooseAll(Out());
    if (!c.bFormat) form.rgSubFormat->Item(0)->click();
    Convert();
    EXPECT_EQ(Messages(), Said{});
    EXPECT_EQ(ReadFile(Out()), expected);
    EXPECT_EQ(form.outFormat.Format.wBitsPerSample, c.output.bits);
    // The bar counts W's bytes.
    EXPECT_EQ(form.ProgressBar1->Max(), kFrames * (c.inputs[0].bits / 8u));
}

// In the last set no input is 64-bit float, yet the output is: 32-bit float has 24 significant
// bits, too few for a 32-bit integer sample, and a 64-bit float holds both exactly.
INSTANTIATE_TEST_SUITE_P(
    Table, Formats,
    ::testing::Values(FormatSet{"TwentyFourBit",
                                {wave::kInt24, wave::kInt24, wave::kInt24, wave::kInt24},
                                wave::kInt24,
                                true},
                      FormatSet{"Float",
                                {wave::kFloat32, wave::kFloat32, wave::kFloat32, wave::kFloat32},
                                wave::kFloat32,
                                true},
                      FormatSet{"FloatQuad",
                                {wave::kFloat32, wave::kFloat32, wave::kFloat32, wave::kFloat32},
                                wave::kFloat32,
                                false},
                      FormatSet{"SixteenAndTwentyFourBit",
                                {wave::kInt16, wave::kInt24, wave::kInt16, wave::kInt16},
                                wave::kInt24,
                                true},
                      FormatSet{"ThirtyTwoBitAndFloat",
                                {wave::kInt32, wave::kFloat32, wave::kInt24, wave::kInt16},
                                wave::kFloat64,
                                true}),
    [](const auto& p) { return std::string(p.param.name); });

struct LengthCase {
    std::string name;
    // Sample counts in slot order, so the first is W's and sets the output's length.
    std::array<std::size_t, 4> samples;
};
void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }

class Lengths : public Window, public ::testing::WithParamInterface<LengthCase> {};

// The output always has W's length; longer inputs are cut to it without a word.
TEST_P(Lengths, OutputTakesWsLength) {
    // The same four lengths serve for writing the inputs and for the expectation, where n[0] alone
    // is the frame count.
    const auto& n = GetParam().samples;
    const std::array<Samples, 4> in = {Signal(n[0], 5), Signal(n[1], 6), Signal(n[2], 7),
                                       Signal(n[3], 8)};
    WriteInputs(in);
    ChooseAll(Out());
    Convert();
    EXPECT_EQ(Messages(), Said{});
    // For XLongerThanW this is 5000 frames, with the last 4000 of X's 9000 samples left out. With
    // an empty W it is the 80-byte header and no sample, even where the others have 100.
    EXPECT_EQ(ReadFile(Out()), Expected(in, n[0], true));
    EXPECT_EQ(form.ProgressBar1->Max(), 2 * n[0]);
    // With an empty W the bar has nowhere to go, so barValues may hold fewer than two values and
    // the index below would wrap.
    if (n[0] != 0) {
        ASSERT_GE(barValues.size(), 2u);
        EXPECT_EQ(barValues[barValues.size() - 2], static_cast<int>(2 * n[0]));
    }
    EXPECT_EQ(form.ProgressBar1->Position(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, Lengths,
                         ::testing::Values(LengthCase{"EmptyW", {0, 0, 0, 0}},
                                           LengthCase{"EmptyWLongerOthers", {0, 100, 100, 100}},
                                           LengthCase{"OneShortBlock", {2000, 2000, 2000, 2000}},
                                           LengthCase{"XLongerThanW", {5000, 9000, 5000, 5000}}),
                         [](const auto& p) { return p.param.name; });

// A refused job: its message, and afterwards nothing new on disk, a file already at the
// output name as it was, and every file closed again.
struct Refusal {
    // Also the test's name, so it follows the same naming rule as the other tables.
    std::string name;
    // Writes or breaks the inputs in `dir`; returns the output name to choose.
    std::function<fs::path(const TempDir& dir)> setUp;
    // The message, with "DIR" standing for the test's directory.
    std::string text;
    std::string caption;
};
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

// Replaces each occurrence in place. The search goes on behind the inserted text, so a replacement
// that contains the searched text does not loop: "a" to "aa" turns "aba" into "aabaa". The
// searched text must not be empty, since an empty one is found at every position.
void Replace(std::string& s, const std::string& from, const std::string& to) {
    for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

// Writes four mono files of equal length and rate, which convert without complaint. The letter's
// code picks each file's signal, so the files are told apart by their content.
void Inputs(const TempDir& dir) {
    for (char s : std::string("WXYZ"))
        WriteMonoWave(dir / (std::string(1, s) + ".wav"), Signal(3000, static_cast<unsigned>(s)));
}

// Each setUp starts from four good inputs and then spoils at most one thing, so that the message
// can have a single cause.
std::vector<Refusal> Refusals() {
    // The tail shared by the messages about an input's format. Four cases append it, and
    // PeakScanRefusesWhatTheConversionRefuses expects the same wording from the peak scan.
    const std::string rule =
        "; every input must be mono, of 16-, 24- or 32-bit integer or 32- or 64-bit float "
        "samples, at W's sample rate.";
    return {
        {"MissingW",
         [](const TempDir& d) {
             Inputs(d);
             fs::remove(d / "W.wav");
             return d / "out.amb";
         },
         "Couldn't open the W file \"DIR/W.wav\": Couldn't Enter Riff (No such file or "
         "directory)",
         "Error"},
        {"YNotAWaveFile",
         [](const TempDir& d) {
             Inputs(d);
             // A hundred bytes of the letter a, so the file opens but does not begin with a RIFF
             // header.
             WriteFile(d / "Y.wav", Bytes(100, 'a'));
             return d / "out.amb";
         },
         "Couldn't open the Y file \"DIR/Y.wav\": Not a Valid Wave File", "Error"},
        {"XStereo",
         [](const TempDir& d) {
             Inputs(d);
             // 6000 samples over two channels are 3000 frames, as long as the other inputs, which
             // leaves the channel count as the one difference.
             WaveBuilder().Fmt(PcmFormat(2, 48000, 16)).Data(Signal(6000, 1)).WriteTo(d / "X.wav");
             return d / "out.amb";
         },
         "The X file \"DIR/X.wav\" has 2 channels" + rule, "Error"},
        {"Z8Bit",
         [](const TempDir& d) {
             Inputs(d);
             // At 8 bits a sample is one byte, so 3000 bytes keep the length of the other inputs.
             WaveBuilder().Fmt(PcmFormat(1, 48000, 8)).Data(Bytes(3000, 1)).WriteTo(d / "Z.wav");
             return d / "out.amb";
         },
         "The Z file \"DIR/Z.wav\" is 8-bit integer" + rule, "Error"},
        {"YAtAnotherRate",
         [](const TempDir& d) {
             Inputs(d);
             WriteMonoWave(d / "Y.wav", Signal(3000, 1), 44100);
             return d / "out.amb";
         },
         "The Y file \"DIR/Y.wav\" is 44100 Hz where W is 48000 Hz" + rule, "Error"},
        // The output takes W's rate, so W is named, though X differs from it.
        {"WAtRateZero",
         [](const TempDir& d) {
             Inputs(d);
             WriteMonoWave(d / "W.wav", Signal(3000, 1), 0);
             return d / "out.amb";
         },
         "The W file \"DIR/W.wav\" has a sample rate of 0 Hz, which no wave file can carry.",
         "Error"},
        {"OutputIsX",
         [](const TempDir& d) {
             Inputs(d);
             return d / "X.wav";
         },
         "The output file \"DIR/X.wav\" is the X file; writing it would destroy that "
         "recording. Choose another output file.",
         "Error"},
        {"OutputIsZByAnotherName",
         [](const TempDir& d) {
             Inputs(d);
             // A hard link is a second name for the same file. The two paths differ as text and
             // neither is a link to follow, so a comparison of names would not see that the output
             // is Z.
             fs::create_hard_link(d / "Z.wav", d / "out.amb");
             return d / "out.amb";
         },
         "The output file \"DIR/out.amb\" is the Z file; writing it would destroy that "
         "recording. Choose another output file.",
         "Error"},
        {"OutputIsWThroughALink",
         [](const TempDir& d) {
             Inputs(d);
             // Here the output's name is a link to W, and writing through it would land in W.
             fs::create_symlink(d / "W.wav", d / "out.amb");
             return d / "out.amb";
         },
         "The output file \"DIR/out.amb\" is the W file; writing it would destroy that "
         "recording. Choose another output file.",
         "Error"},
        {"OutputIsAFolder",
         [](const TempDir& d) {
             Inputs(d);
             // The output name is taken by a directory, so the test below finds it there and puts
             // no old file in its place.
             fs::create_directory(d / "out.amb");
             return d / "out.amb";
         },
         "Write Open Error", "Error"},
        {"OutputFolderMissing",
         [](const TempDir& d) {
             Inputs(d);
             // The parent folder is missing as well, so no old file can be put at this name
             // beforehand.
             return d / "no such folder" / "out.amb";
         },
         "Write Open Error", "Error"},
    };
}

class Refused : public Window, public ::testing::WithParamInterface<Refusal> {};

// The state is recorded in steps: the case spoils the inputs, an old output is added, and then
// contents, names and open descriptors are noted. After the job each of them has to be as it was.
TEST_P(Refused, SaysWhyAndWritesNothing) {
    const fs::path output = GetParam().setUp(dir);
    // A case whose output already exists uses it as it is, since there it is one of the recordings
    // or a folder. Otherwise, if the folder exists, 333 bytes are put at the name so that damage
    // to an old file would show.
    const bool outputThere = fs::exists(output);
    if (!outputThere && fs::exists(output.parent_path())) WriteFile(output, Bytes(333, 7));
    // Contents are kept for regular files below a megabyte, which covers these inputs of 3000
    // short samples and the old output. Directories are left to the comparison of names.
    std::map<fs::path, Bytes> before;
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.is_regular_file() && e.file_size() < 1000000) before[e.path()] = ReadFile(e.path());
    const auto names = Listing(dir.path());
    ChooseAll(output);
    // Counted after choosing and right before the job, so a difference afterwards can come only
    // from a file the job opened and kept.
    const std::size_t descriptors = OpenDescriptors();

    Convert();
    std::string text = GetParam().text;
    // The table is built before any test directory exists, so the real path goes in only now.
    Replace(text, "DIR", dir.path().string());
    EXPECT_EQ(Messages(), (Said{{text, GetParam().caption}}));
    EXPECT_EQ(Listing(dir.path()), names);
    for (const auto& [path, bytes] : before) EXPECT_EQ(ReadFile(path), bytes) << path;
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_EQ(form.ProgressBar1->Position(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, Refused, ::testing::ValuesIn(Refusals()),
                         [](const auto& p) { return p.param.name; });

// One file may feed several slots; only the output may not be one of them.
TEST_F(Window, SameFileInSeveralInputSlots) {
    // Z alone has a signal of its own, so the expected file also shows that the repeated name did
    // not spread to the last slot.
    const Samples w = Signal(10000, 1);
    const Samples z = Signal(10000, 4);
    WriteMonoWave(In('W'), w);
    WriteMonoWave(In('Z'), z);
    Choose('W', In('W'));
    Choose('X', In('W'));
    Choose('Y', In('W'));
    Choose('Z', In('Z'));
    Choose('B', Out());
    Convert();
    EXPECT_EQ(Messages(), Said{});
    EXPECT_EQ(ReadFile(Out()), Expected({w, w, w, z}, 10000, true));
}

// A short input is padded with silence and said once, however many blocks it misses.
TEST_F(Window, ShortInputsArePaddedAndSaidOnceEach) {
    // X is 18000 samples short of W and Z is 47900 short, both far apart, so a warning raised
    // again and again during the job would give more than the two boxes expected.
    const std::array<Samples, 4> in = {Signal(48000, 1), Signal(30000, 2), Signal(48000, 3),
                                       Signal(100, 4)};
    WriteInputs(in);
    ChooseAll(Out());
    Convert();
    EXPECT_EQ(Messages(),
              (Said{{"WaveSizeError", "WaveSizeError"}, {"WaveSizeError", "WaveSizeError"}}));
    EXPECT_EQ(ReadFile(Out()), Expected(in, 48000, true));
}

// An odd W data size ends on half a sample: whole frames only.
TEST_F(Window, OddDataSizeWritesWholeFramesOnly) {
    // 2000 samples are 4000 bytes, and the extra one makes a data size of 4001, which ends on half
    // a sample.
    const Samples w = Signal(2000, 1);
    Bytes odd = SampleBytes(w);
    odd.push_back(0x55);
    WaveBuilder().Fmt(PcmFormat(1, 48000, 16)).Data(odd).WriteTo(In('W'));
    const std::array<Samples, 4> in = {w, Signal(2000, 2), Signal(2000, 3), Signal(2000, 4)};
    // The letters W to Z follow one another, so s - 'W' gives the index: X is 1 and Z is 3. W is
    // left out because its odd file was written above.
    for (char s : std::string("XYZ")) WriteMonoWave(In(s), in[static_cast<std::size_t>(s - 'W')]);
    ChooseAll(Out());
    Convert();
    EXPECT_EQ(Messages(), Said{});
    EXPECT_EQ(ReadFile(Out()), Expected(in, 2000, true));
}

// A disk that fills up, as the file-size limit makes it: one box, and the old file stays.
// A long output fails while its samples are written, a short one only when the last of it
// is flushed as the file is finished.
struct FullDisk {
    std::string name;
    std::size_t samples;
    // The largest size in bytes that a file may reach while the limit is in force.
    rlim_t limit;
    // "OUT" in it is replaced by the output's path once the test's directory is known.
    std::string text;
    std::string caption;
};
void PrintTo(const FullDisk& c, std::ostream* os) { *os << c.name; }

class DiskFull : public Window, public ::testing::WithParamInterface<FullDisk> {};

TEST_P(DiskFull, StopsAndKeepsTheOldFile) {
    const FullDisk& c = GetParam();
    // The inputs are written before the limit applies. A million samples make files of two
    // megabytes, which the limit of one megabyte would otherwise stop too.
    WriteInputs(
        {Signal(c.samples, 1), Signal(c.samples, 2), Signal(c.samples, 3), Signal(c.samples, 4)});
    const Bytes old(5000, 9);
    WriteFile(Out(), old);
    ChooseAll(Out());

    {
        // The block confines the limit to the conversion, so that the checks after it run without
        // one.
        const FileSizeLimit limit(c.limit);
        Convert();
    }

    std::string text = c.text;
    Replace(text, "OUT", Out().string());
    EXPECT_EQ(Messages(), (Said{{text, c.caption}}));
    // The old 5000 bytes are intact although the job had already begun writing, so the new samples
    // must not go into the existing file before the job is complete. The listing shows that the
    // unfinished part is gone as well.
    EXPECT_EQ(ReadFile(Out()), old);
    EXPECT_EQ(Listing(dir.path()),
              (std::set<std::string>{"W.wav", "X.wav", "Y.wav", "Z.wav", "out.amb"}));
    EXPECT_EQ(form.ProgressBar1->Position(), 0u);
}

// Four 16-bit channels take 8 bytes a frame. A million frames make 8000000 bytes and pass the
// limit long before the end; 2000 frames make 16080 bytes with the header, against a limit of
// 1000.
INSTANTIATE_TEST_SUITE_P(
    Table, DiskFull,
    ::testing::Values(FullDisk{"WhileWriting", 1000000, 1000000, "WriteSizeError",
                               "WriteSizeError"},
                      FullDisk{"WhileFinishing", 2000, 1000,
                               "Couldn't finish the output file \"OUT\": Couldn't put the "
                               "finished file in place (File too large). Nothing "
                               "was written.",
                               "Error"}),
    [](const auto& p) { return p.param.name; });

// While a job runs the window takes no click, no drop and no key but Escape, which stops
// the job: nothing reaches a slot or starts a second job meanwhile.
struct RunningJob {
    std::string name;
    // A pointer to member, because the table is built when there is no form yet; the test applies
    // it to its own form to get the button.
    TButton* TForm1::*button;
    // The text of the box shown after the stop, with "OUT" for the output's path where the job has
    // one.
    std::string stopped;
};
void PrintTo(const RunningJob& c, std::ostream* os) { *os << c.name; }

class Running : public Window, public ::testing::WithParamInterface<RunningJob> {};

TEST_P(Running, OnlyEscapeReachesTheWindowAndStopsTheJob) {
    // 64 MiB for each input, so that the job is still under way when the posted events arrive. The
    // files are sparse, so the disk need not hold that much.
    constexpr std::uint32_t kBytes = 64u << 20;
    for (char s : std::string("WXYZ")) WriteSparseSilence(In(s), kBytes);
    const Bytes old(5000, 9);
    WriteFile(Out(), old);
    ChooseAll(Out());
    // Binds as form.*(GetParam().button), since the member access comes before the pointer to
    // member.
    TButton* const job = form.*GetParam().button;
    bool posted = false;
    // This runs inside the job, on the bar's first move away from 0. The posted flag makes it act
    // once, though the bar goes on moving. The events it posts wait in the queue until the job
    // lets Qt deliver them.
    QObject::connect(form.ProgressBar1, &QProgressBar::valueChanged, [&](int value) {
        if (value == 0 || posted) return;
        posted = true;
        TButton* const clear = form.btnClearW;
        const QPointF centre = QRectF(clear->rect()).center();
        // A click takes both a press and a release. The events are created with new because Qt
        // deletes posted events after delivery.
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(
                clear,
                new QMouseEvent(type, centre, clear->mapToGlobal(centre), Qt::LeftButton,
                                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                Qt::NoModifier));
        // Space presses the button that receives it, so if it got through, it would start the same
        // job a second time.
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
            QCoreApplication::postEvent(job,
                                        new QKeyEvent(type, Qt::Key_Space, Qt::NoModifier, " "));
        // A drop is no more taken than a click: W keeps the file the job reads.
        QMimeData dropped;
        dropped.setUrls({QUrl::fromLocalFile(QString::fromStdString(In('X')))});
        // Sent and not posted, so it is handled before the call returns, while the event and its
        // data, both local here, still exist.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &dropped, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(form.ebWFile, &enter);
        EXPECT_FALSE(enter.isAccepted());
        // Escape is posted last. Events of equal priority are delivered in the order posted, so
        // the click and the space have had their chance before the job stops.
        QCoreApplication::postEvent(
            job, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
    // The button is clicked directly, since it may be either job's, so the records are cleared
    // here as Convert would do.
    barValues.clear();
    prompts.Forget();
    job->Click();

    std::string stopped = GetParam().stopped;
    Replace(stopped, "OUT", Out().string());
    EXPECT_EQ(Messages(), (Said{{stopped, "Error"}}));
    ASSERT_FALSE(barValues.empty());
    // The bar never reached W's full byte count, which shows that the job stopped on the way and
    // did not just report a stop at the end.
    EXPECT_LT(*std::max_element(barValues.begin(), barValues.end()), static_cast<int>(kBytes));
    // Had the click on Clear got through, the box would be empty; had the drop, it would name X's
    // file.
    EXPECT_EQ(form.ebWFile->Text(), In('W').string());
    EXPECT_TRUE(form.btnConvert->Enabled());
    EXPECT_EQ(form.NormVal, 32767);
    EXPECT_EQ(ReadFile(Out()), old);
    EXPECT_EQ(Listing(dir.path()),
              (std::set<std::string>{"W.wav", "X.wav", "Y.wav", "Z.wav", "out.amb"}));
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, Running,
    ::testing::Values(RunningJob{"Conversion", &TForm1::btnConvert,
                                 "The conversion was stopped. Nothing was written to \"OUT\"."},
                      RunningJob{"PeakMeasurement", &TForm1::btnNormalise,
                                 "The peak measurement was stopped; NormVal stays 32767."}),
    [](const auto& p) { return p.param.name; });

// A peak scan counts up to 4 GiB of W's bytes; the bar still goes from empty to full.
TEST_F(Window, ProgressBarSpansThirtyTwoBits) {
    // QProgressBar counts in int, which cannot hold these values, so Position() has to give back
    // the full number while value() shows it on a smaller scale.
    TProgressBar& bar = *form.ProgressBar1;
    bar.SetMax(0xFFFFFFFFu);
    bar.SetPosition(0x80000000u);
    EXPECT_EQ(bar.Position(), 0x80000000u);
    // If the widget's maximum is 2147483647, its half rounds down to 1073741823 and the expected
    // value is 1073741824, exactly half of 0x80000000.
    EXPECT_EQ(bar.value(), bar.maximum() / 2 + 1);
    bar.SetPosition(0xFFFFFFFFu);
    EXPECT_EQ(bar.value(), bar.maximum());
    // The smaller maximum pulls the position down to 96000, and a range that fits an int is shown
    // one to one.
    bar.SetMax(96000);
    EXPECT_EQ(bar.maximum(), 96000);
    EXPECT_EQ(bar.Position(), 96000u);
    EXPECT_EQ(bar.value(), 96000);
}

struct PeakCase {
    std::string name;
    std::array<Samples, 4> in;
    // The gain as a fixed-point number in which 32768 means one.
    std::int32_t normVal;
};
void PrintTo(const PeakCase& c, std::ostream* os) { *os << c.name; }

class Peaks : public Window, public ::testing::WithParamInterface<PeakCase> {};

// The scan runs twice to show that the gain comes from the files each time and does not build on
// the NormVal left by the first run.
TEST_P(Peaks, GainFromTheLoudestSample) {
    WriteInputs(GetParam().in);
    ChooseAll(Out());
    for (int run = 0; run < 2; ++run) {
        Normalise();
        EXPECT_EQ(Messages(), Said{});
        EXPECT_EQ(form.NormVal, GetParam().normVal);
        const std::string caption = "NormVal = " + std::to_string(GetParam().normVal);
        EXPECT_EQ(form.lNormVal->Caption(), caption);
        // The label has to grow with its caption, since the new number may have more digits than
        // the old.
        EXPECT_GE(form.lNormVal->width(),
                  QFontMetrics(form.lNormVal->font()).horizontalAdvance(form.lNormVal->text()));
    }
    // The scan only reads: the output is chosen, but no file appears there.
    EXPECT_FALSE(fs::exists(Out()));
    EXPECT_EQ(form.ProgressBar1->Position(), 0u);
}

// The gain is the whole number of times the peak goes into 32767, times 32768. A peak of 8000 goes
// 4 times and gives 131072, 16000 goes twice and gives 65536, and 100 goes 327 times and gives
// 10715136. The sign does not matter, but -32768 is passed over, so the fourth case has a peak of
// 100.
INSTANTIATE_TEST_SUITE_P(
    Table, Peaks,
    ::testing::Values(
        PeakCase{"FullScale",
                 {Samples{1, 32767, -5}, Samples{3, 3, 3}, Samples{-3, 0, 0}, Samples{0, 0, 0}},
                 32768},
        PeakCase{"FullScaleNegative",
                 {Samples{1, 2}, Samples{3, 4}, Samples{-32767, 2}, Samples{0, 0}},
                 32768},
        PeakCase{"EightThousandInX",
                 {Samples{100, -7999}, Samples{5, 8000}, Samples{-3, 7000}, Samples{0, 1}},
                 131072},
        PeakCase{"MinusFullScaleDoesNotCount",
                 {Samples{-32768, 100}, Samples{-100, 50}, Samples{-32768, 99}, Samples{7, -32768}},
                 10715136},
        // The loudest sample lies in the second block.
        PeakCase{"SecondBlock",
                 {[] {
                      Samples s(6000, 10);
                      s[5000] = -16000;
                      return s;
                  }(),
                  Samples(6000, 1), Samples(6000, 2), Samples(6000, 3)},
                 65536}),
    [](const auto& p) { return p.param.name; });

TEST_F(Window, SilentInputsKeepTheGain) {
    // Y holds nothing but -32768, which does not count towards the peak, so the four files pass as
    // silent although one of them is not all zeros.
    WriteInputs({Samples(500, 0), Samples(500, 0), Samples{-32768}, Samples(500, 0)});
    ChooseAll(Out());
    Normalise();
    // Y is short as well; that is said before the silence is.
    EXPECT_EQ(Messages(), (Said{{"WaveSizeError", "WaveSizeError"},
                                {"The W, X, Y and Z files are silent: there is no peak to "
                                 "normalise to.",
                                 "Error"}}));
    // With no peak there is nothing to divide by, so the gain and its label stay at the start
    // value.
    EXPECT_EQ(form.NormVal, 32767);
    EXPECT_EQ(form.lNormVal->Caption(), "NormVal = 32767");
}

TEST_F(Window, PeakScanRefusesWhatTheConversionRefuses) {
    WriteInputs({Signal(500, 1), Signal(500, 2), Signal(500, 3), Signal(500, 4)});
    // Replaces the good Y with a stereo file of 500 frames, as long as the others, so that only
    // its channel count can be refused.
    WaveBuilder().Fmt(PcmFormat(2, 48000, 16)).Data(Signal(1000, 1)).WriteTo(In('Y'));
    ChooseAll(Out());
    const std::size_t descriptors = OpenDescriptors();
    Normalise();
    EXPECT_EQ(Messages(),
              (Said{{"The Y file \"" + In('Y').string() +
                         "\" has 2 channels; every input must be mono, of 16-, 24- or "
                         "32-bit integer or 32- or 64-bit float samples, at W's sample rate.",
                     "Error"}}));
    EXPECT_EQ(form.NormVal, 32767);
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

struct ScaleCase {
    std::string name;
    // Whether the peak scan sets NormVal before the conversion; without it the start value 32767
    // applies.
    bool normaliseFirst;
    Samples w;
    // W's samples as the output should hold them, one for each in w.
    Samples expected;
};
void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }

class Scaled : public Window, public ::testing::WithParamInterface<ScaleCase> {};

// With cbNormalise checked every sample is scaled by NormVal, clipped rather than wrapped.
TEST_P(Scaled, ConversionAppliesNormValWithSaturation) {
    const ScaleCase& c = GetParam();
    // The constant 100 and -100 in X and Y set no higher peak than W's 100, so the gain is 327 in
    // the first case, and they show rounding on either side of zero in the second.
    const std::array<Samples, 4> in = {c.w, Samples(c.w.size(), 100), Samples(c.w.size(), -100),
                                       Samples(c.w.size(), 0)};
    WriteInputs(in);
    ChooseAll(Out());
    // Convert forgets the scan's boxes, so the messages checked below are the conversion's alone.
    if (c.normaliseFirst) Normalise();
    form.cbNormalise->SetChecked(true);
    Convert();
    // Nothing is clipped without a word: after normalising, -32768 times 327 is.
    const Said clipped = {{"The output file \"" + Out().string() +
                               "\" was written, but 1 sample past full scale was clipped.",
                           "Warning"}};
    // Only W's -32768 goes past full scale: times 327 it is -10715136 and is held at -32768. The
    // value 100 reaches 32700 and still fits, which is why the count is 1.
    EXPECT_EQ(Messages(), c.normaliseFirst ? clipped : Said{});
    // 100 and -100 at the start value: the shift rounds toward minus infinity.
    const std::int16_t x = c.normaliseFirst ? 32700 : 99;
    const std::int16_t y = c.normaliseFirst ? -32700 : -100;
    const std::array<Samples, 4> out = {c.expected, Samples(c.w.size(), x), Samples(c.w.size(), y),
                                        Samples(c.w.size(), 0)};
    EXPECT_EQ(ReadFile(Out()), Expected(out, c.w.size(), true));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Scaled,
    ::testing::Values(
        // Peak 100 gives 327 times: full scale negative stays there instead of wrapping to 0.
        ScaleCase{"AfterNormalising",
                  true,
                  {-32768, 100, -100, 50, 1, 0},
                  {-32768, 32700, -32700, 16350, 327, 0}},
        // The start value 32767 is just under unity, rounding toward minus infinity.
        ScaleCase{"StartValue", false, {1, -1, 32767, -32768, 0}, {0, -1, 32766, -32767, 0}}),
    [](const auto& p) { return p.param.name; });

// The window carries the recorder's chunks as the command does: W's bext with one more line
// of coding history, and its iXML naming the output's channels.
TEST_F(Window, CarriesTheRecordersChunks) {
    const std::array<Samples, 4> in = {Signal(2000, 1), Signal(2000, 2), Signal(2000, 3),
                                       Signal(2000, 4)};
    WriteInputs(in);
    const Bytes bext = BextPayload(172800000, "ZOOM F6", "");
    // In this file bext stands before the samples and iXML behind them. The output has both before
    // data, so the window must look past the samples to find the second.
    WaveBuilder()
        .Fmt(PcmFormat(1, 48000, 16))
        .Chunk("bext", bext)
        .Data(in[0])
        .Chunk("iXML", TextBytes(IxmlDocument({"Tr1"})))
        .WriteTo(In('W'));
    ChooseAll(Out());
    Convert();
    EXPECT_EQ(Messages(), Said{});
    const Bytes out = ReadFile(Out());
    EXPECT_EQ(ChunkIds(out), (std::vector<std::string>{"fmt ", "fact", "bext", "iXML", "data"}));
    const Bytes carried = ChunkPayload(out, "bext");
    // The fixed fields of a bext chunk take 602 bytes and the coding history follows. The input's
    // history is empty, so the rest must be exactly the one line added by the join.
    EXPECT_EQ(std::string(carried.begin() + 602, carried.end()),
              "A=PCM,F=48000,W=16,M=4ch,T=ambimux " AMBIMUX_VERSION "\r\n");
    const Bytes ixml = ChunkPayload(out, "iXML");
    // W's document names a single track, Tr1; a Y in the output shows that the names were written
    // anew for the four channels.
    EXPECT_NE(std::string(ixml.begin(), ixml.end()).find("<NAME>Y</NAME>"), std::string::npos);
    // Expected builds no bext or iXML, so the whole files cannot be equal and only the samples are
    // compared.
    const Bytes bare = Expected(in, 2000, true);
    EXPECT_EQ(ChunkPayload(out, "data"), ChunkPayload(bare, "data"));
}

}  // namespace

// How a file reaches a slot: through its "..." button and the dialog, or dropped on a part
// of the window.
enum class Via { Dialog, OnEdit, OnLoad, OnClear, OnWindow, OnOutput };

struct TakeCase {
    std::string name;
    // The folder's files; the names alone decide, but they are real wave files.
    std::vector<std::string> folder;
    // Slots chosen before, by the dialog.
    std::map<char, std::string> before;
    // Decides which click or drop delivers the files.
    Via via;
    // The slot chosen or dropped on (W X Y Z); ignored for the window and the output.
    char slot;
    // More than one file for a slot is passed in this order, which need not be the order the slot
    // ends up with.
    std::vector<std::string> files;
    // W X Y Z afterwards: a file's name, or "" for a slot still untouched.
    std::array<std::string, 4> after;
};
void PrintTo(const TakeCase& c, std::ostream* os) { *os << c.name; }

std::vector<TakeCase> TakeCases() {
    // The fifth file is W of another take, so a search that ignored the take's name would have two
    // candidates for W.
    const std::vector<std::string> letters = {"T012_W.wav", "T012_X.wav", "T012_Y.wav",
                                              "T012_Z.wav", "T013_W.wav"};
    const std::array<std::string, 4> whole = {"T012_W.wav", "T012_X.wav", "T012_Y.wav",
                                              "T012_Z.wav"};
    // Names with track numbers in place of letters; track 1 goes to W and track 4 to Z.
    const std::vector<std::string> tracks = {"Scene1-T003_Tr1.WAV", "Scene1-T003_Tr2.WAV",
                                             "Scene1-T003_Tr3.WAV", "Scene1-T003_Tr4.WAV"};
    // Eight names, T1_W_1.wav to T1_Z_2.wav: each channel of the take in two parts.
    std::vector<std::string> split;
    for (const char* part : {"1", "2"})
        for (const char* channel : {"W", "X", "Y", "Z"})
            split.push_back(std::string("T1_") + channel + "_" + part + ".wav");
    // A slot with several parts shows their names joined by a plus sign, in playing order.
    const std::array<std::string, 4> splitWhole = {"T1_W_1.wav+T1_W_2.wav", "T1_X_1.wav+T1_X_2.wav",
                                                   "T1_Y_1.wav+T1_Y_2.wav",
                                                   "T1_Z_1.wav+T1_Z_2.wav"};
    // The expected slots follow from a few rules seen across the cases: a complete set of four
    // fills slots that are empty, a slot chosen before keeps its file unless it is the one chosen
    // or dropped on, and a set with a missing or doubtful member fills nothing else. T013_W.wav
    // serves as the earlier choice in several drops: placed in another channel's slot, it brings
    // no files along.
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
    // Drops `data` at the centre of `target`, as Qt delivers a drop to the control under
    // it; whether the window took it.
    bool Drop(QWidget* target, QMimeData& data) {
        // A control's geometry is relative to the form, but the form's own is not, so a fixed
        // point serves for it. (150, 10) lies above the first row of edit boxes, which starts at y
        // 40.
        const QPoint at = target == &form ? QPoint(150, 10) : target->geometry().center();
        // The event goes to the child at that point, or to the form where there is none, and its
        // position is translated to that receiver's coordinates.
        QWidget* under = form.childAt(at) != nullptr ? form.childAt(at) : &form;
        const QPointF local = under->mapFrom(&form, QPointF(at));
        QDragEnterEvent enter(local.toPoint(), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(under, &enter);
        // Qt sends no drop to a target that refused the drag's entry, so a refusal ends the
        // attempt here.
        if (!enter.isAccepted()) return false;
        QDropEvent drop(local, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(under, &drop);
        return drop.isAccepted();
    }
    bool DropFiles(QWidget* target, const std::vector<fs::path>& files) {
        QMimeData data;
        QList<QUrl> urls;
        // Local files travel as file URLs, one for each path in the caller's order.
        for (const fs::path& f : files) urls << QUrl::fromLocalFile(QString::fromStdString(f));
        data.setUrls(urls);
        return Drop(target, data);
    }
    // The four inputs as the tables write them: bare names, and "" for a slot that shows no file.
    // A cleared box is empty already, so it reads the same as an untouched one.
    std::array<std::string, 4> Slots() const {
        std::array<std::string, 4> texts;
        for (std::size_t i = 0; i < 4; ++i) {
            const std::string text = Edit("WXYZ"[i])->Text();
            const std::string untouched = std::string("eb") + "WXYZ"[i] + "File";
            texts[i] = text == untouched ? "" : text;
            // Removes the directory with its trailing separator wherever it occurs, so a box with
            // two parts, each with its full path, becomes "T1_W_1.wav+T1_W_2.wav".
            Replace(texts[i], (dir / "").string(), "");
        }
        return texts;
    }
};

TEST_P(Takes, FillTheEmptySlotsWhenTheSetIsComplete) {
    const TakeCase& c = GetParam();
    // Files have to exist before the first choice, because the window looks beside the chosen file
    // for the rest of its set.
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
            // The drop is taken as one on the window at large: it fills the input slots, and the
            // output box goes on showing its untouched text.
            EXPECT_TRUE(DropFiles(form.ebBFile, files));
            EXPECT_EQ(form.ebBFile->Text(), "ebBFile");
            break;
    }
    EXPECT_EQ(Slots(), c.after);
    // Even with four inputs in place the output is still missing, so Convert has to wait for it.
    EXPECT_FALSE(form.btnConvert->Enabled());
    EXPECT_TRUE(prompts.Messages().empty());
    // Every slot that shows a file converts it: the have-flags agree with the boxes.
    Choose('B', Out());
    // Convert must come on exactly when the table leaves no slot empty. This catches a slot that
    // shows a file without counting as chosen, or the reverse.
    const bool all = std::none_of(c.after.begin(), c.after.end(),
                                  [](const std::string& s) { return s.empty(); });
    EXPECT_EQ(form.btnConvert->Enabled(), all);
}

INSTANTIATE_TEST_SUITE_P(Table, Takes, ::testing::ValuesIn(TakeCases()),
                         [](const auto& p) { return p.param.name; });

// What is not a file is not taken: the drop is refused and every slot stays as it was.
TEST_F(Takes, DropsOfAnythingButFilesAreRefused) {
    // TEST_F on a parameterised fixture runs once and has no parameter, so GetParam must not be
    // called here. The file exists so that the plain text naming it is refused for being text and
    // not for a missing file.
    WriteMonoWave(In('W'), Signal(100, 1));
    fs::create_directory(dir / "folder");
    // Functions that fill the data, because QMimeData is a QObject and cannot be copied into a
    // list, and each drop needs its own.
    const std::vector<std::function<void(QMimeData&)>> drops = {
        [](QMimeData& d) { d.setText(QStringLiteral("W.wav")); },
        [](QMimeData& d) { d.setUrls({QUrl(QStringLiteral("https://example.org/W.wav"))}); },
        [&](QMimeData& d) {
            d.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir / "folder"))});
        },
        [&](QMimeData& d) {
            // One address that is not a local file spoils the whole drop; the good file beside it
            // is not taken on its own.
            d.setUrls({QUrl::fromLocalFile(QString::fromStdString(In('W'))),
                       QUrl(QStringLiteral("https://example.org/X.wav"))});
        },
    };
    for (std::size_t i = 0; i < drops.size(); ++i) {
        SCOPED_TRACE(i);
        // An edit box, another slot's button and the bare window, so each kind of drop is refused
        // at each kind of target.
        for (QWidget* target : std::vector<QWidget*>{form.ebWFile, form.btnLoadX, &form}) {
            QMimeData data;
            drops[i](data);
            EXPECT_FALSE(Drop(target, data));
        }
        // The value-initialised array is four empty strings: no slot changed.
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
        // A new folder for each naming, so files of the other naming cannot take part in the
        // search.
        const TempDir card;
        std::array<Samples, 4> in;
        for (std::size_t i = 0; i < 4; ++i) {
            in[i] = Signal(3000, static_cast<std::uint32_t>(10 + i));
            WriteMonoWave(card / names[i], in[i]);
        }
        // Slots that hold a file keep it, so the first naming's files have to go before the second
        // can fill the slots. The first round clears slots that were never chosen, which does no
        // harm.
        for (char s : std::string("WXYZ")) ClearButton(s)->Click();
        // Y alone is picked; the other three slots fill from the set, and the byte comparison
        // below fails if one of them got the wrong file.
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
        // The expected channel is the first part followed directly by the second: 3000 samples and
        // 2000 make 5000 with no gap.
        whole[c] = first;
        whole[c].insert(whole[c].end(), second.begin(), second.end());
    }
    // Y's parts are chosen second before first on purpose. The slot has to sort them, and W, X and
    // Z get their two parts from the set.
    prompts.Choose(
        std::vector<std::string>{(dir / "T1_Y_2.wav").string(), (dir / "T1_Y_1.wav").string()});
    form.btnLoadY->Click();
    Choose('B', Out());
    // Taken before the first job and used again after the second, so both a finished and a refused
    // job have to close each part.
    const std::size_t descriptors = OpenDescriptors();
    Convert();
    EXPECT_EQ(Messages(), Said{});
    EXPECT_EQ(ReadFile(Out()), Expected(whole, 5000, true));
    // Every part is closed again.
    EXPECT_EQ(OpenDescriptors(), descriptors);

    // The first job's output goes away, so that its absence at the end proves the refused job
    // wrote nothing.
    fs::remove(Out());
    // 6000 bytes at 24 bits are 2000 samples, as many as the part it replaces, so only the format
    // differs. The slots keep their names, so the next job reads the new file without another
    // choice.
    WaveBuilder().Fmt(PcmFormat(1, 48000, 24)).Data(Bytes(6000, 1)).WriteTo(dir / "T1_X_2.wav");
    Convert();
    EXPECT_EQ(Messages(), (Said{{"The X file \"" + (dir / "T1_X_2.wav").string() +
                                     "\" is 24-bit integer, unlike the file it continues; every "
                                     "input must be mono, of 16-, 24- or 32-bit integer or 32- or "
                                     "64-bit float samples, at W's sample rate.",
                                 "Error"}}));
    EXPECT_FALSE(fs::exists(Out()));
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

namespace {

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
        // The order is Y, W, Z, X, so neither the first file nor the order decides the slots: the
        // names do. The files are given to slot W both times.
        const std::vector<std::string> shuffled = {take[2], take[0], take[3], take[1]};
        if (dropped) {
            // The iterator pair converts the strings to paths, which DropFiles takes.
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
    // The slots still hold the dropped round's files, so this conversion checks that round's
    // assignment by its samples.
    Choose('B', Out());
    Convert();
    EXPECT_EQ(ReadFile(Out()), Expected(in, 1000, true));
}

// Why a chosen or dropped file filled no other slot, on the status line.
TEST_F(Takes, AFileThatBringsNoTakeSaysWhy) {
    struct Case {
        std::vector<std::string> folder;
        std::string chosen;
        // Drops the file on the window at large instead of choosing it in slot W, to cover both
        // ways in.
        bool dropElsewhere;
        std::string says;
    };
    // In order: one member missing, two missing with the wording in the plural, no sibling at all,
    // and a set that is complete but has three channels where the window needs four.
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
        // Each case starts from empty slots, since files left by the case before would stand in
        // the slots the new take should fill.
        for (char s : std::string("WXYZ")) ClearButton(s)->Click();
        if (c.dropElsewhere) {
            ASSERT_TRUE(DropFiles(&form, {card / c.chosen}));
        } else {
            Choose('W', card / c.chosen);
        }
        EXPECT_EQ(form.lStatus->Caption(), c.says);
    }
}

// A job over no samples leaves the bar empty at its start, never drawn as busy.
TEST_F(Window, AnEmptyWLeavesTheBarEmpty) {
    // The other inputs have one sample each, so an output length taken from any of them instead of
    // W would move the bar.
    WriteInputs({Samples{}, Samples{1}, Samples{2}, Samples{3}});
    ChooseAll(Out());
    Convert();
    // Max() answers with the 0 it was given, while the widget below keeps a range above zero. The
    // two differ on purpose for this case.
    EXPECT_EQ(form.ProgressBar1->Max(), 0u);
    EXPECT_EQ(form.ProgressBar1->Position(), 0u);
    // Qt draws a bar whose maximum equals its minimum as busy.
    EXPECT_LT(form.ProgressBar1->minimum(), form.ProgressBar1->maximum());
    EXPECT_EQ(form.ProgressBar1->value(), 0);
}

// The save dialog shows the filter of the chosen sub-format, and offers the take's name in
// its folder when the slots hold one take's channels, and nothing otherwise.
TEST_F(Window, TheSaveDialogOffersTheTakesName) {
    // The files sit in a folder below the test's directory, so the offered path shows that the
    // take's folder is used.
    const fs::path card = dir / "card";
    fs::create_directory(card);
    for (char s : std::string("WXYZ"))
        WriteMonoWave(card / ("F6_0012_" + std::string(1, s) + ".wav"), Signal(10, 1));
    struct Case {
        int subFormat;
        bool oneTake;
        // Counts from 1 in the filter string: 1 is B-Format with *.amb, 2 is Wave File with *.wav.
        int filterIndex;
        std::string offered;
    };
    // Sub-format 1 offers the .amb name; 0 and 2 offer the same name as .wav. The last case
    // repeats sub-format 1 without a single take and offers no name.
    const std::vector<Case> cases = {
        {1, true, 1, (card / "F6_0012.amb").string()},
        {0, true, 2, (card / "F6_0012.wav").string()},
        {2, true, 2, (card / "F6_0012.wav").string()},
        {1, false, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subFormat);
        for (char s : std::string("WXYZ")) ClearButton(s)->Click();
        // Choosing X brings the other three channels of the take with it.
        Choose('X', card / "F6_0012_X.wav");
        // Puts W's file in slot Z, so the slots no longer hold one take's four channels and no
        // name can be offered.
        if (!c.oneTake) Choose('Z', card / "F6_0012_W.wav");
        // Set before the dialog opens, because both the filter and the offered extension follow
        // from it.
        form.rgSubFormat->SetItemIndex(c.subFormat);
        // Drops the records of the dialogs used for choosing, which leaves the save dialog's as
        // the single one checked below.
        prompts.Forget();
        prompts.Cancel();
        form.Button1->Click();
        ASSERT_EQ(prompts.Dialogs().size(), 1u);
        EXPECT_EQ(prompts.Dialogs()[0].filterIndex, c.filterIndex);
        EXPECT_EQ(prompts.Dialogs()[0].fileName, c.offered);
    }
}

// After a join the status line says what was written, and every warning on the way.
TEST_F(Window, TheStatusLineSaysWhatWasWritten) {
    // Y is 100 samples longer than W. That raises no box, as the Lengths tests show, so the status
    // line is where it is said.
    WriteInputs({Signal(48000, 1), Signal(48000, 2), Signal(48100, 3), Signal(48000, 4)});
    ChooseAll(Out());
    Convert();
    // 48000 frames at 48000 Hz last one second, shown as 0:00:01.000. The file is named without
    // its folder.
    EXPECT_EQ(form.lStatus->Caption(),
              "Wrote out.amb: 48000 frames, 0:00:01.000, B-Format, 16-bit integer. The Y file is "
              "100 samples longer than W; they are not used.");
    EXPECT_EQ(form.lStatus->Hint(), form.lStatus->Caption());
}

}  // namespace

namespace {

// One choice in each of the two radio groups, with the command's options for the same job.
struct Deliverable {
    // Index in rgSubFormat; from the options in the table, 0 is quad, 1 is B-Format and 2 is
    // AmbiX.
    int subFormat;
    // Index in rgSamples: 0 keeps the inputs' own format, and 1 to 4 are 16, 24 and 32 bits and
    // float.
    int samples;
    // What the command is given for the same job.
    std::vector<std::string> options;
    // Inputs at full scale, which AmbiX's W gain takes past an integer output's full
    // scale: the window refuses the job as the command does.
    bool loud = false;
};
// This table has no names, so googletest numbers its cases; the printed form, such as "2/0 loud",
// tells which one failed.
void PrintTo(const Deliverable& d, std::ostream* os) {
    *os << d.subFormat << "/" << d.samples << (d.loud ? " loud" : "");
}

class Deliverables : public Window, public ::testing::WithParamInterface<Deliverable> {};

// Each sub-format and each choice of samples writes what the command writes for the same
// job, to the byte, from 24-bit inputs that every choice but their own must convert.
TEST_P(Deliverables, WriteTheCommandsBytes) {
    const Deliverable& d = GetParam();
    for (std::size_t c = 0; c < 4; ++c) {
        Bytes data;
        // A different start for each channel gives four different signals, the same on each run.
        std::uint32_t x = 12345u + static_cast<std::uint32_t>(c);
        for (int i = 0; i < 3000; ++i) {
            // A linear congruential step; unsigned arithmetic wraps at 2 to the power of 32 by
            // definition. Read as signed and shifted right by 8, the 32 bits span the whole 24-bit
            // range, and shifted by 10 they reach at most 2097152, a quarter of 8388608.
            x = x * 1103515245u + 12345u;
            // A quiet take stays below half of full scale.
            const std::int32_t sample = static_cast<std::int32_t>(x) >> (d.loud ? 8 : 10);
            // Wave files store the low byte first. Converting to unsigned keeps the sign's bits,
            // so -2 becomes FE FF FF.
            for (int byte = 0; byte < 3; ++byte)
                data.push_back(
                    static_cast<std::uint8_t>(static_cast<std::uint32_t>(sample) >> (8 * byte)));
        }
        WaveBuilder().Fmt(PcmFormat(1, 48000, 24)).Data(data).WriteTo(In("WXYZ"[c]));
    }
    ChooseAll(Out());
    // Both groups are set in each case, index 0 included, so no case depends on what the window
    // starts with.
    form.rgSubFormat->SetItemIndex(d.subFormat);
    form.rgSamples->SetItemIndex(d.samples);
    Convert();

    // The command gets the same four inputs in slot order and writes to a name of its own in the
    // same folder, so the two outputs can stand side by side.
    std::vector<std::string> args = {"join"};
    for (char s : std::string("WXYZ")) args.push_back(In(s).string());
    args.insert(args.end(), d.options.begin(), d.options.end());
    args.insert(args.end(), {"-o", (dir / "by-command.amb").string()});
    const Ran ran = RunProgram(CommandLine(AMBIMUX_BINARY, args));
    // Float holds any level.
    if (d.loud && d.samples != 4) {
        // The command fails on the same inputs, so the window's refusal agrees with it. 3.01 dB is
        // a factor of about 1.414: a sample near 8388607 would come to about 11860000, past what
        // 24 bits hold.
        EXPECT_EQ(ran.status, 1);
        EXPECT_EQ(Messages(),
                  (Said{{"Nothing was written to \"" + Out().string() +
                             "\": its samples would go up to 3.01 dB past the full scale of "
                             "24-bit integer output. Choose 32-bit float samples, or lower the "
                             "level.",
                         "Error"}}));
        EXPECT_FALSE(fs::exists(Out()));
        EXPECT_EQ(form.lStatus->Caption(), "Nothing was written to out.amb.");
        return;
    }
    EXPECT_EQ(Messages(), Said{});
    // Checked before the files are compared, so that a failed command shows its own error text and
    // not a puzzling difference in bytes.
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ReadFile(Out()), ReadFile(dir / "by-command.amb"));
}

// The cases without a --bits option use samples index 0. The two loud ones end differently: with
// the inputs' own 24 bits the job is refused, and with float it is written and compared like the
// rest.
INSTANTIATE_TEST_SUITE_P(
    Table, Deliverables,
    ::testing::Values(Deliverable{1, 0, {}}, Deliverable{1, 1, {"--bits", "16"}},
                      Deliverable{1, 2, {"--bits", "24"}}, Deliverable{1, 3, {"--bits", "32"}},
                      Deliverable{1, 4, {"--bits", "float"}}, Deliverable{0, 0, {"--quad"}},
                      Deliverable{0, 1, {"--quad", "--bits", "16"}},
                      Deliverable{0, 4, {"--quad", "--bits", "float"}},
                      Deliverable{2, 0, {"--ambix"}},
                      Deliverable{2, 1, {"--ambix", "--bits", "16"}},
                      Deliverable{2, 4, {"--ambix", "--bits", "float"}},
                      Deliverable{2, 0, {"--ambix"}, true},
                      Deliverable{2, 4, {"--ambix", "--bits", "float"}, true}));

}  // namespace
