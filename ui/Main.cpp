#include "ui/Main.h"

#include <QCloseEvent>
#include <QFont>
#include <QFontMetrics>
#include <QKeyEvent>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "bformat/Layout.h"
#include "bformat/Plan.h"
#include "picture/Picture.h"
#include "takes/TakeSets.h"
#include "ui/Texts.h"
#include "ui/Voice.h"
#include "wave/Reason.h"
#include "wording/Field.h"
#include "wording/Quantities.h"

namespace fs = std::filesystem;
using ui::Text;

namespace {

// The window's controls of old keep the 463 by 202 pixels inside the frame they were drawn
// for; the output's samples and the A-format choice stand to their right, the status line
// below them, and the panel beside them all, as tall as its picture needs.
constexpr int kClientWidth = 933;
constexpr int kClientHeight = 502;

// The input slots' letters, the first-order set in its order.
const std::string_view kInputs = *wave::FumaSet(4);

std::size_t IndexOf(char letter) { return kInputs.find(letter); }

// Parts are shown as the command takes them: "a.wav+b.wav".
std::string Joined(const std::vector<std::string>& files) {
    std::string joined;
    for (const std::string& f : files) joined += (joined.empty() ? "" : "+") + f;
    return joined;
}

std::vector<std::string> Names(const std::vector<fs::path>& files) {
    std::vector<std::string> names;
    names.reserve(files.size());
    for (const fs::path& f : files) names.push_back(f.string());
    return names;
}

// What a look reads: the channels of one file, or mono inputs.
bformat::Request SourceRequest(const std::string& file, std::uint16_t channels) {
    bformat::Request request;
    request.source = file;
    request.sourceChannels = channels;
    return request;
}
bformat::Request InputsRequest(std::vector<std::vector<std::string>> inputs) {
    bformat::Request request;
    request.inputs = std::move(inputs);
    return request;
}

std::vector<fs::path> Paths(const std::vector<std::string>& names) {
    return {names.begin(), names.end()};
}

// Why a file brought no take, for the status line: the complete set it is in, which is
// not the first-order one, or what is wrong with its set.
std::string WhyNoTake(const takes::TakeSet* other, const takes::SetProblem* problem,
                      const std::string& file) {
    if (other != nullptr) {
        std::string letters;
        for (const char c : other->letters) {
            if (!letters.empty()) letters += ' ';
            letters += c;
        }
        return ui::Say(Text::NotAWaveName, {other->take, letters});
    }
    const std::string name = fs::path(file).filename().string();
    if (problem->problem == takes::Problem::NoSet) return ui::Say(Text::NoTake, {name});
    if (problem->problem == takes::Problem::Ambiguous) return ui::Say(Text::TakeAmbiguous, {name});
    std::string missing;
    for (const std::string& m : problem->missing) {
        if (!missing.empty()) missing += ", ";
        missing += m;
    }
    missing += problem->missing.size() == 1 ? " is" : " are";
    return ui::Say(Text::TakeIncomplete, {missing, problem->take});
}

template <class Found>
std::string WhyNoTake(const Found& found, const std::string& file) {
    return WhyNoTake(std::get_if<takes::TakeSet>(&found), std::get_if<takes::SetProblem>(&found),
                     file);
}

}  // namespace

namespace {

struct Bounds {
    int left, top, width, height;
};

// One control of the window: an edit box shows its own name until a file is chosen for
// it, the others their caption.
struct ControlRow {
    std::variant<TEdit * TForm1::*, TButton * TForm1::*, TLabel * TForm1::*,
                 TProgressBar * TForm1::*, TRadioGroup * TForm1::*, TCheckBox * TForm1::*,
                 TLevelMeter * TForm1::*, TImage * TForm1::*>
        field;
    const char* name;
    Bounds at;
    const char* caption = nullptr;
    void (TForm1::*onClick)(TObject*) = nullptr;
};

// In the form's declaration order, which is also the order focus moves in among those
// that take it.
const ControlRow kControls[] = {
    {&TForm1::ebWFile, "ebWFile", {8, 40, 225, 21}},
    {&TForm1::ebXFile, "ebXFile", {8, 72, 225, 21}},
    {&TForm1::ebYFile, "ebYFile", {8, 104, 225, 21}},
    {&TForm1::ebZFile, "ebZFile", {8, 136, 225, 21}},
    {&TForm1::btnLoadW, "btnLoadW", {240, 40, 17, 25}, "...", &TForm1::btnLoadWClick},
    {&TForm1::btnLoadX, "btnLoadX", {240, 72, 17, 25}, "...", &TForm1::btnLoadWClick},
    {&TForm1::btnLoadY, "btnLoadY", {240, 104, 17, 25}, "...", &TForm1::btnLoadWClick},
    {&TForm1::btnLoadZ, "btnLoadZ", {240, 136, 17, 25}, "...", &TForm1::btnLoadWClick},
    {&TForm1::Label1, "Label1", {8, 24, 79, 13}, "B-Format Waves"},
    {&TForm1::Label2, "Label2", {288, 0, 131, 13}, "Wave Format-EX File Name"},
    {&TForm1::ebBFile, "ebBFile", {288, 16, 121, 21}},
    {&TForm1::Button1, "Button1", {416, 16, 17, 25}, "...", &TForm1::Button1Click},
    {&TForm1::btnConvert, "btnConvert", {288, 112, 81, 49}, "btnConvert", &TForm1::btnConvertClick},
    {&TForm1::ProgressBar1, "ProgressBar1", {8, 168, 449, 25}},
    {&TForm1::btnClearW, "btnClearW", {264, 40, 17, 25}, "clr", &TForm1::btnClearWClick},
    {&TForm1::btnClearX, "btnClearX", {264, 72, 17, 25}, "clr", &TForm1::btnClearWClick},
    {&TForm1::btnClearY, "btnClearY", {264, 104, 17, 25}, "clr", &TForm1::btnClearWClick},
    {&TForm1::btnClearZ, "btnClearZ", {264, 136, 17, 25}, "clr", &TForm1::btnClearWClick},
    {&TForm1::btnClearB, "btnClearB", {440, 16, 17, 25}, "clr", &TForm1::btnClearWClick},
    {&TForm1::rgSubFormat, "rgSubFormat", {288, 64, 169, 41}, "Sub format"},
    {&TForm1::btnNormalise,
     "btnNormalise",
     {376, 112, 83, 49},
     "btnNormalise",
     &TForm1::btnNormaliseClick},
    {&TForm1::lNormVal, "lNormVal", {184, 24, 82, 13}},
    {&TForm1::cbNormalise, "cbNormalise", {288, 41, 97, 17}, "cbNormalise"},
    // Each slot's letter in the 8 pixels left of its edit box.
    {&TForm1::lLetterW, "lLetterW", {0, 44, 8, 13}, "W"},
    {&TForm1::lLetterX, "lLetterX", {0, 76, 8, 13}, "X"},
    {&TForm1::lLetterY, "lLetterY", {0, 108, 8, 13}, "Y"},
    {&TForm1::lLetterZ, "lLetterZ", {0, 140, 8, 13}, "Z"},
    {&TForm1::rgSamples, "rgSamples", {468, 0, 121, 105}, "Samples"},
    {&TForm1::lStatus, "lStatus", {8, 198, 581, 30}},
    {&TForm1::cbAFormat, "cbAFormat", {468, 112, 121, 17}, "A-format inputs"},
    {&TForm1::lRadius, "lRadius", {468, 140, 72, 13}, "Radius (mm)"},
    {&TForm1::ebRadius, "ebRadius", {542, 136, 47, 21}},
    // The panel.
    {&TForm1::lLook, "lLook", {605, 0, 320, 13}},
    {&TForm1::lmLevels, "lmLevels", {605, 16, 320, 128}},
    {&TForm1::lDirection, "lDirection", {605, 146, 320, 13}},
    {&TForm1::lLevels, "lLevels", {605, 160, 320, 26}},
    {&TForm1::imField, "imField", {605, 188, 320, 306}},
};

// rgSubFormat's items are the forms offered, in their order.
std::vector<std::string> FormCaptions() {
    std::vector<std::string> captions;
    for (const bformat::OutputForm& f : bformat::kOutputForms)
        if (f.Offered()) captions.emplace_back(f.caption);
    return captions;
}

const bformat::OutputForm& FormOfItem(int item) {
    return bformat::kOutputForms.at(static_cast<std::size_t>(item));
}

int ItemOf(bformat::Form form) { return static_cast<int>(form); }

// The save dialog's choices: each kind of file once, the one the window starts on first,
// then any file.
std::vector<std::string_view> OutputFilters() {
    std::vector<std::string_view> filters{bformat::Described(bformat::Request{}.form).filter};
    for (const bformat::OutputForm& f : bformat::kOutputForms)
        if (f.Offered() && std::find(filters.begin(), filters.end(), f.filter) == filters.end())
            filters.push_back(f.filter);
    return filters;
}

std::string OutputFilter() {
    std::string filter;
    for (const std::string_view f : OutputFilters()) filter.append(f).append("|");
    return filter + "All Files|*";
}

// Counted from 1, as the dialog counts its choices.
int FilterIndexOf(const bformat::OutputForm& form) {
    const std::vector<std::string_view> filters = OutputFilters();
    return static_cast<int>(std::find(filters.begin(), filters.end(), form.filter) -
                            filters.begin()) +
           1;
}

std::vector<std::string> SampleCaptions() {
    std::vector<std::string> captions;
    captions.reserve(bformat::kSampleChoices.size());
    for (const bformat::SampleChoice& c : bformat::kSampleChoices) captions.emplace_back(c.caption);
    return captions;
}

// A label keeps the bounds it is given where it is to show a caption of a size not known
// yet, or wider than its room.
void Place(TForm1& form, const ControlRow& row) {
    std::visit(
        [&](auto field) {
            using Control = std::remove_pointer_t<std::remove_reference_t<decltype(form.*field)>>;
            auto* c = new Control(&form, row.name);
            c->SetBounds(row.at.left, row.at.top, row.at.width, row.at.height);
            if constexpr (std::is_same_v<Control, TEdit>) {
                c->SetText(row.name);
                c->SetEnabled(false);
            } else if constexpr (std::is_same_v<Control, TButton>) {
                c->SetCaption(row.caption);
                c->SetOnClick([&form, onClick = row.onClick](TObject* s) { (form.*onClick)(s); });
            } else if constexpr (requires { c->SetCaption(""); }) {
                if (row.caption != nullptr) c->SetCaption(row.caption);
            }
            form.*field = c;
        },
        row.field);
}

}  // namespace

TForm1::TForm1() : OpenDialog1(this), SaveDialog1(this) {
    SetCaption("Form1");
    SetPlacement(192, 114, kClientWidth, kClientHeight);
    for (const ControlRow& row : kControls) Place(*this, row);

    OpenDialog1.SetFilter("Wave File|*.wav");
    // Several files at once are the parts of a take the recorder split, in name order, or
    // the channels of one take.
    OpenDialog1.SetAllowMultiSelect(true);
    SaveDialog1.SetFilter(OutputFilter());
    SaveDialog1.SetOverwritePrompt(true);
    btnConvert->SetEnabled(false);
    rgSubFormat->SetItems(FormCaptions(), 2);
    rgSubFormat->SetItemIndex(ItemOf(bformat::Request{}.form));
    btnNormalise->SetVisible(false);
    cbNormalise->SetVisible(false);
    // Right-justified: at the system font its caption is wider than the 82 pixels it was
    // drawn for, and growing to the right it would run into ebBFile.
    lNormVal->SetAlignment(taRightJustify);
    lNormVal->SetCaption(ui::Say(Text::NormVal, {std::to_string(NormVal)}));
    // W is wider than its 8 pixels at the window's font: the four letters are drawn at one
    // size, as large as lets each fit them, centred.
    const std::array<TLabel*, 4> letters = {lLetterW, lLetterX, lLetterY, lLetterZ};
    QFont font = lLetterW->font();
    const auto fits = [&] {
        return std::all_of(letters.begin(), letters.end(), [&](const TLabel* letter) {
            return QFontMetrics(font).horizontalAdvance(letter->text()) <= 8;
        });
    };
    while (font.pixelSize() > 1 && !fits()) font.setPixelSize(font.pixelSize() - 1);
    for (TLabel* letter : letters) {
        letter->SetAutoSize(false);
        letter->SetAlignment(taCenter);
        letter->SetBounds(0, letter->y(), 8, 13);
        letter->setFont(font);
    }
    rgSamples->SetItems(SampleCaptions(), 1);
    rgSamples->SetItemIndex(0);
    lStatus->SetAutoSize(false);
    lStatus->SetWordWrap(true);
    ebRadius->SetText("");
    ebRadius->SetEnabled(true);
    ebRadius->setPlaceholderText("none");
    lRadius->SetAutoSize(false);
    lRadius->SetBounds(468, 140, 72, 13);
    // The slots are the capsules in the usual order; each letter's hint says which.
    QObject::connect(cbAFormat, &QCheckBox::toggled, [letters](bool capsules) {
        for (std::size_t i = 0; i < letters.size(); ++i)
            letters[i]->SetHint(capsules ? std::string(dsp::CapsuleName(dsp::kUsualCapsules[i]))
                                         : "");
    });
    for (TLabel* line : {lLook, lDirection, lLevels}) line->SetAutoSize(false);
    lLevels->SetWordWrap(true);

    SetOnDropFiles([this](TObject* target, const std::vector<std::string>& files) {
        FilesDropped(target, files);
    });
    SetTabOrder({ebWFile,      ebXFile,     ebYFile,   ebZFile,   btnLoadW,   btnLoadX,
                 btnLoadY,     btnLoadZ,    ebBFile,   Button1,   btnConvert, ProgressBar1,
                 btnClearW,    btnClearX,   btnClearY, btnClearZ, btnClearB,  rgSubFormat,
                 btnNormalise, cbNormalise, rgSamples, cbAFormat, ebRadius});
}

TForm1::SlotParts TForm1::Slot(char letter) {
    switch (letter) {
        case 'X':
            return {waveX, haveX, *ebXFile};
        case 'Y':
            return {waveY, haveY, *ebYFile};
        case 'Z':
            return {waveZ, haveZ, *ebZFile};
        case 'B':
            return {waveB, haveB, *ebBFile};
        default:
            return {waveW, haveW, *ebWFile};
    }
}

void TForm1::SetSlot(char letter, std::vector<std::string> files) {
    const SlotParts slot = Slot(letter);
    if (slot.have) slot.wave.Close();
    slot.have = true;
    slot.edit.SetText(Joined(files));
    slot.edit.SetHint(Joined(files));
    inputFiles_[IndexOf(letter)] = std::move(files);
}

// Files of different channels of one take go to their slots, whichever slot they were
// chosen for; the rest of their take then fills the slots still empty.
void TForm1::ChooseFor(char letter, const std::vector<std::string>& files) {
    const takes::ByChannel by = takes::SortByChannel(Paths(files));
    std::string said;
    if (by.letters.empty()) {
        SetSlot(letter, Names(by.files.front()));
    } else {
        for (std::size_t c = 0; c < by.letters.size(); ++c) {
            if (IndexOf(by.letters[c]) == std::string_view::npos) continue;
            letter = by.letters[c];
            SetSlot(letter, Names(by.files[c]));
        }
        for (const fs::path& stray : by.strays)
            said += ui::Say(Text::NotChannelsOfOneTake, {stray.filename().string()}) + " ";
    }
    const std::vector<std::string>& parts = inputFiles_[IndexOf(letter)];
    const auto found = takes::ChannelsOf(Paths(parts), letter, kInputs);
    if (const auto* sets = std::get_if<takes::Parted>(&found)) {
        std::array<std::vector<std::string>, 4> inSlots;
        for (std::size_t c = 0; c < inSlots.size(); ++c) inSlots[c] = Names((*sets)[c]);
        FillEmpty(inSlots);
    } else if (!(haveW && haveX && haveY && haveZ)) {
        said += WhyNoTake(found, parts.front());
    }
    // What an earlier choice said no longer holds.
    lStatus->SetCaption(said);
}

void TForm1::FillEmpty(const std::array<std::vector<std::string>, 4>& sets) {
    for (const char letter : kInputs)
        if (!Slot(letter).have) SetSlot(letter, sets[IndexOf(letter)]);
}

char TForm1::SlotOf(const TObject* control) const {
    const std::array<std::array<const TObject*, 4>, 4> rows = {{
        {ebWFile, btnLoadW, btnClearW, lLetterW},
        {ebXFile, btnLoadX, btnClearX, lLetterX},
        {ebYFile, btnLoadY, btnClearY, lLetterY},
        {ebZFile, btnLoadZ, btnClearZ, lLetterZ},
    }};
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (std::find(rows[i].begin(), rows[i].end(), control) != rows[i].end()) return kInputs[i];
    return 0;
}

// Files dropped on a slot are chosen for it. Files dropped anywhere else, the output's
// slot too, are taken as a take: when they are all channels of one complete set, the empty
// slots take its files.
void TForm1::FilesDropped(TObject* Target, const std::vector<std::string>& files) {
    if (files.size() == 1 && LookAtDropped(files.front())) return;
    if (const char letter = SlotOf(Target); letter != 0) {
        ChooseFor(letter, files);
        UpdateConvertButton();
        return;
    }
    const auto found = takes::FindSet(files.front());
    const auto* set = std::get_if<takes::TakeSet>(&found);
    if (set == nullptr || set->letters != kInputs) {
        Say(WhyNoTake(found, files.front()), "");
        return;
    }
    const auto inSet = [&](const std::string& file) {
        return std::any_of(set->files.begin(), set->files.end(), [&](const fs::path& f) {
            return f.filename() == fs::path(file).filename();
        });
    };
    if (!std::all_of(files.begin(), files.end(), inSet)) {
        Say(ui::Say(Text::NothingFilled), "");
        return;
    }
    if (haveW && haveX && haveY && haveZ) {
        Say(ui::Say(Text::SlotsFull), "");
        return;
    }
    std::array<std::vector<std::string>, 4> inSlots;
    for (std::size_t c = 0; c < inSlots.size(); ++c) inSlots[c] = {set->files[c].string()};
    FillEmpty(inSlots);
    UpdateConvertButton();
}

// Each slot's files, in the order they continue.
std::vector<std::vector<std::string>> TForm1::InputNames() {
    std::vector<std::vector<std::string>> inputs;
    for (const char letter : kInputs) {
        const std::vector<std::string>& files = inputFiles_[IndexOf(letter)];
        if (files.size() <= 1)
            inputs.push_back({Slot(letter).edit.Text()});
        else
            inputs.push_back(files);
    }
    return inputs;
}

// Nothing to say leaves the status line as it is.
void TForm1::Say(const std::string& text, std::string_view caption) {
    if (caption.empty()) {
        if (!text.empty()) lStatus->SetCaption(text);
        return;
    }
    MessageBoxA(Handle(), text.c_str(), std::string(caption).c_str(), MB_OK);
}

// A close request during a job waits for the job to stop; RunJob then closes the window.
void TForm1::closeEvent(QCloseEvent* event) {
    if (job_ == nullptr) {
        event->accept();
        return;
    }
    closeRequested_ = true;
    job_->Stop();
    event->ignore();
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    if (job_ != nullptr && event->key() == Qt::Key_Escape)
        job_->Stop();
    else
        TForm::keyPressEvent(event);
}

void TForm1::RunJob(std::unique_ptr<Voice> voice, std::function<void(bformat::Events&)> work,
                    std::function<void(const Voice&)> then) {
    Hold();
    Voice& heard = *voice;
    job_ = std::make_unique<ui::Job>(
        *this, heard, std::move(work),
        [this, voice = std::shared_ptr<Voice>(std::move(voice)), then = std::move(then)] {
            job_.reset();
            if (closeRequested_) {
                closeRequested_ = false;
                Release();
                close();
                return;
            }
            then(*voice);
            if (job_ == nullptr) Release();
        });
}

void TForm1::SayStopped(bformat::Outcome outcome, Text stopped, const std::string& value) {
    if (outcome == bformat::Outcome::Cancelled)
        Say(ui::Say(stopped, {value}), ui::CaptionOf(stopped));
}

// A click or a key there could start another job or change a slot this one reads; a drop
// too. A job that follows another keeps the window held.
void TForm1::Hold() {
    if (!held_.empty()) return;
    for (const ControlRow& row : kControls)
        std::visit(
            [&](auto field) {
                using Control =
                    std::remove_pointer_t<std::remove_reference_t<decltype(this->*field)>>;
                if constexpr (std::is_same_v<Control, TEdit> || std::is_same_v<Control, TButton> ||
                              std::is_same_v<Control, TRadioGroup> ||
                              std::is_same_v<Control, TCheckBox>)
                    held_.emplace_back(this->*field, (this->*field)->isEnabled());
            },
            row.field);
    for (const auto& [control, enabled] : held_) control->setEnabled(false);
    setAcceptDrops(false);
}

void TForm1::Release() {
    for (const auto& [control, enabled] : held_) control->setEnabled(enabled);
    held_.clear();
    setAcceptDrops(true);
}

bool TForm1::Choose(TOpenDialog& dialog) {
    if (!dialog.Execute()) return false;
    // A bare name lives in the current folder, where a dialog given no folder opens.
    const std::string folder = fs::path(dialog.FileName()).parent_path().string();
    OpenDialog1.SetInitialDir(folder);
    SaveDialog1.SetInitialDir(folder);
    return true;
}

std::string TForm1::SuggestedOutput() const {
    const std::vector<std::string>& w = inputFiles_[0];
    if (w.empty()) return {};
    const auto found = takes::FindSet(w.front());
    const auto* set = std::get_if<takes::TakeSet>(&found);
    if (set == nullptr || set->letters != kInputs) return {};
    for (std::size_t c = 0; c < set->files.size(); ++c) {
        const std::vector<std::string>& files = inputFiles_[c];
        if (files.empty() || fs::path(files.front()).filename() != set->files[c].filename())
            return {};
    }
    const std::string_view extension = FormOfItem(rgSubFormat->ItemIndex()).extension;
    return (fs::path(w.front()).parent_path() / (set->take + std::string(extension))).string();
}

// Serves the four load buttons: "btnLoadW" names slot W by its eighth letter.
void TForm1::btnLoadWClick(TObject* Sender) {
    const char letter = NameOf(Sender)[7];
    if (Choose(OpenDialog1)) ChooseFor(letter, OpenDialog1.Files());
    UpdateConvertButton();
}

// Serves the five clear buttons: "btnClearW" names slot W by its ninth letter.
void TForm1::btnClearWClick(TObject* Sender) {
    const char letter = NameOf(Sender)[8];
    const SlotParts slot = Slot(letter);
    if (slot.have) {
        slot.wave.Close();
        slot.have = false;
    }
    slot.edit.SetText("");
    slot.edit.SetHint("");
    if (letter != 'B') inputFiles_[IndexOf(letter)].clear();
    UpdateConvertButton();
}

// The dialog shows the files of the form chosen, and the take's name when there is one.
void TForm1::Button1Click(TObject*) {
    SaveDialog1.SetFilterIndex(FilterIndexOf(FormOfItem(rgSubFormat->ItemIndex())));
    const std::string suggested = SuggestedOutput();
    SaveDialog1.SetFileName(suggested);
    if (!suggested.empty()) SaveDialog1.SetInitialDir(fs::path(suggested).parent_path().string());
    if (Choose(SaveDialog1)) {
        ebBFile->SetText(SaveDialog1.FileName());
        ebBFile->SetHint(SaveDialog1.FileName());
        haveB = true;
    }
    UpdateConvertButton();
}

void TForm1::UpdateConvertButton() {
    btnConvert->SetEnabled(haveW && haveX && haveY && haveZ && haveB);
}

// The window asks what the command's join asks: integer outputs that a gain would take
// past full scale are refused, and nothing takes the output's name.
void TForm1::btnConvertClick(TObject*) {
    const bformat::OutputForm& form = FormOfItem(rgSubFormat->ItemIndex());
    bformat::Request request;
    request.inputs = InputNames();
    request.output = ebBFile->Text();
    request.form = form.form;
    request.samples =
        bformat::kSampleChoices.at(static_cast<std::size_t>(rgSamples->ItemIndex())).samples;
    request.normalise = cbNormalise->Checked();
    request.normVal = NormVal;
    request.checks.headroom = true;
    if (!TakeAFormat(request)) return;
    const bool uncorrected = request.aformat && !request.aformat->radius;
    const std::string output = request.output;
    const auto plan = std::make_shared<bformat::Plan>(std::move(request));
    // Whether there is a problem first, then which: compared as an optional in one step,
    // GCC compares the flag and the value at once, and memcheck calls that a jump on the
    // value left uninitialised when there is none.
    if (const auto problem = plan->Problem()) {
        if (*problem == bformat::Unplannable::CapsulesToBFormat) {
            Say(ui::Say(Text::CapsulesToQuad), ui::CaptionOf(Text::CapsulesToQuad));
            return;
        }
    }
    ShowNoLook();
    auto voice = std::make_unique<Voice>(*this, output, Text::Converting);
    voice->NameInputs(*plan);
    auto result = std::make_shared<bformat::PlanResult>();
    RunJob(
        std::move(voice), [plan, result](bformat::Events& events) { *result = plan->Run(events); },
        [this, result, output, &form, uncorrected](const Voice& heard) {
            Converted(*result, heard, output, form, uncorrected);
        });
}

void TForm1::Converted(const bformat::PlanResult& result, const Voice& voice,
                       const std::string& output, const bformat::OutputForm& form,
                       bool uncorrected) {
    outFormat = result.format;
    SayStopped(result.outcome, Text::ConversionStopped, output);
    const std::string name = fs::path(output).filename().string();
    if (result.outcome != bformat::Outcome::Done) {
        lStatus->SetCaption(voice.Failure().empty()
                                ? ui::Say(Text::NothingWritten, {name})
                                : ui::Say(Text::WriteFailed, {name, voice.Failure()}));
        return;
    }
    std::string status =
        ui::Say(Text::Wrote,
                {name, std::to_string(result.frames), wording::Duration(result.frames, result.rate),
                 std::string(form.caption), wording::SampleText(result.samples)});
    if (uncorrected) status += " " + ui::Say(Text::NoRadius);
    for (const std::string& warning : voice.Warnings()) status += " " + warning;
    // The window always waits for the disk; the disk may still not confirm the new name.
    const std::string notDurable =
        result.durable ? std::string() : ui::Say(Text::NotDurable, {output, voice.SyncProblem()});
    const auto said = [this, status, notDurable] {
        lStatus->SetCaption(status);
        lStatus->SetHint(status);
        if (!notDurable.empty()) Say(notDurable, ui::CaptionOf(Text::NotDurable));
    };
    // Quad holds speaker feeds, whose field is the inputs'.
    if (form.form == bformat::Form::Quad)
        Look(InputsRequest(InputNames()), form.convention, output, Text::LookInputsTitle, said);
    else
        Look(SourceRequest(output, result.format.Format.nChannels), form.convention, output,
             Text::LookTitle, said);
}

// An empty radius, or "none", is none: the matrix alone, as the command does without one.
bool TForm1::TakeAFormat(bformat::Request& request) {
    if (!cbAFormat->Checked()) return true;
    dsp::AFormat a;
    const std::string text = ebRadius->Text();
    if (!text.empty() && text != "none") {
        double mm = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), mm);
        if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(mm)) {
            Say(ui::Say(Text::RadiusNotANumber, {text}), ui::CaptionOf(Text::RadiusNotANumber));
            return false;
        }
        a.radius = mm / 1000;
    }
    request.aformat = a;
    return true;
}

// What the panel showed was of another file, or of what a conversion replaces.
void TForm1::ShowNoLook() {
    lmLevels->SetRows({});
    imField->Clear();
    for (TLabel* line : {lLook, lDirection, lLevels}) {
        line->SetCaption("");
        line->SetHint("");
    }
}

void TForm1::Look(bformat::Request request, std::optional<bformat::Convention> convention,
                  const std::string& file, Text heading, std::function<void()> then) {
    request.form = bformat::Form::Look;
    request.from = convention;
    const auto plan = std::make_shared<bformat::Plan>(std::move(request));
    bformat::FieldSetup setup;
    setup.convention = convention;
    ShowNoLook();
    auto voice = std::make_unique<Voice>(*this, file, Text::Looking);
    voice->KeepOffTheBar();
    voice->NameInputs(*plan);
    auto run = std::make_shared<bformat::FieldRun>();
    RunJob(
        std::move(voice),
        [plan, setup, run](bformat::Events& events) { *run = plan->MeasureField(setup, events); },
        [this, run, file, heading, then = std::move(then)](const Voice&) {
            ShowLook(*run, file, heading);
            if (then) then();
        });
}

void TForm1::ShowLook(const bformat::FieldRun& run, const std::string& file, Text heading) {
    const std::string name = fs::path(file).filename().string();
    if (run.outcome != bformat::Outcome::Done) {
        if (run.outcome == bformat::Outcome::Cancelled)
            lLook->SetCaption(ui::Say(Text::LookStopped, {name}));
        return;
    }
    const bformat::FieldResult& f = run.field;
    lLook->SetCaption(ui::Say(heading, {name}));
    const std::string_view set = wave::FumaSet(f.channels.size()).value_or("");
    std::vector<TLevelMeter::Row> rows;
    for (std::size_t k = 0; k < f.channels.size(); ++k) {
        const bformat::ChannelLevel& l = f.channels[k];
        rows.push_back({bformat::ChannelName(f.readAs, set, k), l.peakDbfs, l.rmsDbfs,
                        ui::Say(Text::LookChannel,
                                {wording::Decibels(l.peakDbfs), wording::Decibels(l.rmsDbfs)})});
    }
    lmLevels->SetRows(std::move(rows));
    lDirection->SetCaption(
        ui::Say(Text::LookDirection, {wording::DirectionText(f.direction, false)}));
    std::string levels;
    if (std::isfinite(f.levelRatio)) {
        char ratio[16];
        std::snprintf(ratio, sizeof ratio, "%.2f", f.levelRatio);
        levels = ui::Say(Text::LookLevels, {f.levels == bformat::Weighting::Unclear
                                                ? ui::Say(Text::NoConvention)
                                                : wording::WeightingText(f.levels),
                                            ratio});
    } else {
        levels = ui::Say(Text::LookLevelsUnclear, {wording::LevelsUnclearText(f.channels.size())});
    }
    if (f.levels != bformat::Weighting::Unclear && f.levels != f.readWeighting)
        levels += " " + ui::Say(Text::LookMismatch, {wording::WeightingText(f.levels),
                                                     wording::WeightingText(f.readWeighting)});
    lLevels->SetCaption(levels);
    lLevels->SetHint(levels);
    const picture::Image image = picture::Draw(f, name);
    imField->SetPicture(image.pixels.data(), image.width, image.height, image.stride);
}

// A file that is not a wave file, or of one channel, is left to fill the slots, which say
// what is wrong with it.
bool TForm1::LookAtDropped(const std::string& file) {
    DrelWaveFile wave;
    if (Failed(wave.Open(file.c_str(), nullptr, DrelWaveFile::kModeRead))) return false;
    const std::uint16_t channels = wave.Format()->Header().nChannels;
    const bool marked = wave.IsBFormat();
    wave.Close();
    if (channels <= 1) return false;
    if (!wave::FumaSet(channels)) {
        Say(ui::Say(Text::NotASet, {file, std::to_string(channels)}), ui::CaptionOf(Text::NotASet));
        return true;
    }
    const auto convention =
        bformat::SaysFuma(marked, file) ? std::optional(bformat::Convention::Fuma) : std::nullopt;
    Look(SourceRequest(file, channels), convention, file, Text::LookTitle);
    return true;
}

void TForm1::btnNormaliseClick(TObject*) {
    auto voice = std::make_unique<Voice>(*this, ebBFile->Text(), Text::Measuring);
    bformat::Request request;
    request.inputs = InputNames();
    const auto plan = std::make_shared<bformat::Plan>(std::move(request));
    auto result = std::make_shared<bformat::PeakResult>();
    RunJob(
        std::move(voice),
        [plan, result](bformat::Events& events) { *result = plan->MeasurePeak(events); },
        [this, result](const Voice&) { Measured(*result); });
}

void TForm1::Measured(const bformat::PeakResult& result) {
    SayStopped(result.outcome, Text::PeakStopped, std::to_string(NormVal));
    if (result.outcome != bformat::Outcome::Done) return;
    const std::optional<std::int64_t> gain = bformat::NormValFor(result.peak, result.format);
    // No gain brings silence up; the one in use stays.
    if (!gain) {
        Say(ui::Say(Text::Silent), ui::CaptionOf(Text::Silent));
        return;
    }
    NormVal = *gain;
    lNormVal->SetCaption(ui::Say(Text::NormVal, {std::to_string(NormVal)}));
}
