#include "ui/Main.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "bformat/Plan.h"
#include "takes/TakeSets.h"
#include "wave/Reason.h"

namespace {

// The window is 471 by 236 pixels with its frame; inside a 4-pixel border and a caption
// bar this leaves the area the controls are placed in.
constexpr int kClientWidth = 463;
constexpr int kClientHeight = 202;

// How often a long job lets the window repaint and hear Escape or a close request: often
// enough for the bar to move and for a stop to come at once, seldom enough to cost nothing.
constexpr qint64 kRepaintMs = 50;

constexpr std::string_view kInputs = "WXYZ";

std::size_t IndexOf(char letter) { return kInputs.find(letter); }

std::string Quoted(const std::string& file) { return "\"" + file + "\""; }

// Parts are shown as the command takes them: "a.wav+b.wav".
std::string Joined(const std::vector<std::string>& files) {
    std::string joined;
    for (const std::string& f : files) joined += (joined.empty() ? "" : "+") + f;
    return joined;
}

// The complete first-order set `file` belongs to by its name, W X Y Z in order and named
// from `file`'s folder as `file` is; nothing for a set of another size, or none.
std::optional<std::array<std::string, 4>> FirstOrderSet(const std::string& file) {
    const auto found = takes::FindSet(file);
    const auto* set = std::get_if<takes::TakeSet>(&found);
    if (set == nullptr || set->letters != kInputs) return std::nullopt;
    const std::filesystem::path folder = std::filesystem::path(file).parent_path();
    std::array<std::string, 4> files;
    for (std::size_t i = 0; i < files.size(); ++i)
        files[i] = (folder / set->files[i].filename()).string();
    return files;
}

// The files of the takes `parts` are channels of, part by part, when each is the channel
// of slot `at` in a complete set: every slot's parts, W X Y Z in order.
std::optional<std::array<std::vector<std::string>, 4>> SetsOf(
    std::size_t at, const std::vector<std::string>& parts) {
    std::array<std::vector<std::string>, 4> inSlots;
    for (const std::string& part : parts) {
        const auto set = FirstOrderSet(part);
        if (!set ||
            std::filesystem::path((*set)[at]).filename() != std::filesystem::path(part).filename())
            return std::nullopt;
        for (std::size_t i = 0; i < inSlots.size(); ++i) inSlots[i].push_back((*set)[i]);
    }
    return inSlots;
}

// What a person does to the window: a job in progress takes none of it.
bool IsUserInput(const QEvent& event) {
    switch (event.type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return event.isInputEvent();
    }
}

std::string What(bformat::Unsuitable why, const bformat::event::InputUnsuitable& e) {
    switch (why) {
        case bformat::Unsuitable::ChannelCount:
            return "has " + std::to_string(e.channels) + " channels";
        case bformat::Unsuitable::SampleFormat:
            return "is " + std::to_string(e.samples.bits) + "-bit " +
                   (e.samples.encoding == wave::Encoding::Float ? "float" : "integer");
        case bformat::Unsuitable::RateDiffers:
            return "is " + std::to_string(e.rate) + " Hz where W is " + std::to_string(e.rateOfW) +
                   " Hz";
        case bformat::Unsuitable::PartDiffers:
            return What(bformat::Unsuitable::SampleFormat, e) + ", unlike the file it continues";
    }
    return {};
}

std::string WithReason(const bformat::FileFailure& failure) {
    return wave::WithReason(failure.text, failure.system);
}

// The bar counts to 32 bits; W's bytes past that are shown in proportion.
std::uint32_t BarUnits(std::uint64_t bytes, std::uint64_t total) {
    constexpr std::uint64_t kMax = 0xFFFFFFFFu;
    if (total <= kMax) return static_cast<std::uint32_t>(bytes);
    return static_cast<std::uint32_t>(static_cast<double>(bytes) / static_cast<double>(total) *
                                      static_cast<double>(kMax));
}

}  // namespace

// Words what the engine reports in the window's own texts, and moves the progress bar.
// For as long as the job runs it also holds the window: a click or a key there could start
// another job or change a slot this one reads, so the window takes none of them, except
// Escape and the close request, which stop the job at its next block.
class TForm1::Messages : public QObject, public bformat::Events {
  public:
    Messages(TForm1& form, std::string output) : form_(form), output_(std::move(output)) {
        form_.running_ = this;
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~Messages() override { Release(); }
    Messages(const Messages&) = delete;
    Messages& operator=(const Messages&) = delete;

    void CloseRequested() { stop_ = close_ = true; }
    // Gives the window back: a close request that came during the job closes it now;
    // a job that Escape stopped says so with `stopped`. False once the window is closed.
    bool Finish(bformat::Outcome outcome, const std::string& stopped) {
        Release();
        if (close_) return !form_.close();
        if (outcome == bformat::Outcome::Cancelled) form_.Say(stopped, "Error");
        return true;
    }

    void Tell(const bformat::Event& event) override {
        std::visit([this](const auto& e) { On(e); }, event);
    }
    // Said once the window is back, after the job.
    const std::string& SyncProblem() const { return syncProblem_; }

    void Begin(std::uint64_t totalBytes) override {
        total_ = totalBytes;
        form_.ProgressBar1->SetMax(BarUnits(totalBytes, total_));
        sinceRepaint_.start();
    }
    void Advance(std::uint64_t doneBytes) override {
        if (doneBytes != total_ && sinceRepaint_.elapsed() < kRepaintMs) return;
        form_.ProgressBar1->SetPosition(BarUnits(doneBytes, total_));
        QCoreApplication::processEvents();
        sinceRepaint_.restart();
    }
    void End() override { form_.ProgressBar1->SetPosition(0); }
    bool Cancelled() override { return stop_; }

  protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        const auto* widget = qobject_cast<QWidget*>(target);
        // Message boxes are windows of their own and take their input as usual.
        if (!IsUserInput(*event) || widget == nullptr || widget->window() != &form_) return false;
        if (event->type() == QEvent::KeyPress &&
            static_cast<const QKeyEvent*>(event)->key() == Qt::Key_Escape)
            stop_ = true;
        return true;
    }

  private:
    void On(const bformat::event::InputOpenFailed& e) {
        form_.Say("Couldn't open the " + std::string(1, bformat::Letter(e.slot)) + " file " +
                      Quoted(e.file) + ": " + WithReason(e.failure),
                  "Error");
    }
    void On(const bformat::event::InputUnsuitable& e) {
        form_.Say("The " + std::string(1, bformat::Letter(e.slot)) + " file " + Quoted(e.file) +
                      " " + What(e.why, e) +
                      "; every input must be mono, of 16-, 24- or 32-bit integer or 32- or "
                      "64-bit float samples, at W's sample rate.",
                  "Error");
    }
    void On(const bformat::event::RateUnusable& e) {
        form_.Say("The " + std::string(1, bformat::Letter(e.slot)) + " file " + Quoted(e.file) +
                      " has a sample rate of " + std::to_string(e.rate) +
                      " Hz, which no wave file can carry.",
                  "Error");
    }
    void On(const bformat::event::OutputIsInput& e) {
        form_.Say("The output file " + Quoted(e.file) + " is the " +
                      std::string(1, bformat::Letter(e.slot)) +
                      " file; writing it would destroy that recording. Choose another "
                      "output file.",
                  "Error");
    }
    void On(const bformat::event::OutputTooLarge& e) {
        form_.Say("The output file " + Quoted(output_) + " would be " + std::to_string(e.bytes) +
                      " bytes, more than a file can hold.",
                  "Error");
    }
    void On(const bformat::event::OutputOpenFailed& /*e*/) {
        form_.Say("Write Open Error", "Error");
    }
    void On(const bformat::event::InputCutShort& /*e*/) {
        form_.Say("WaveSizeError", "WaveSizeError");
    }
    void On(const bformat::event::InputShort& /*e*/) {
        form_.Say("WaveSizeError", "WaveSizeError");
    }
    void On(const bformat::event::Clipped& e) {
        const auto samples = [](std::uint64_t n, const char* what) {
            return std::to_string(n) + (n == 1 ? " sample " : " samples ") + what +
                   (n == 1 ? " was " : " were ");
        };
        std::string what;
        if (e.clipped != 0) what = samples(e.clipped, "past full scale") + "clipped";
        if (e.notANumber != 0)
            what += (what.empty() ? "" : " and ") + samples(e.notANumber, "not a number") +
                    "written as 0";
        form_.Say("The output file " + Quoted(output_) + " was written, but " + what + ".",
                  "Warning");
    }
    void On(const bformat::event::WriteFailed& /*e*/) {
        form_.Say("WriteSizeError", "WriteSizeError");
    }
    void On(const bformat::event::CloseFailed& e) {
        form_.Say("Couldn't finish the output file " + Quoted(e.file) + ": " +
                      WithReason(e.failure) + ". Nothing was written.",
                  "Error");
    }
    void On(const bformat::event::SyncFailed& e) { syncProblem_ = WithReason(e.failure); }
    // The rest needs no word in the window: the output takes the inputs' widest format; an
    // input of unknown size is read to its end and one longer than W is cut to W's
    // length; the recorder's chunks and time references are the command's to discuss.
    template <class Other>
    void On(const Other& /*e*/) {}

    void Release() {
        if (form_.running_ != this) return;
        form_.running_ = nullptr;
        QCoreApplication::instance()->removeEventFilter(this);
    }

    TForm1& form_;
    std::string output_;
    std::string syncProblem_;
    std::uint64_t total_ = 0;
    QElapsedTimer sinceRepaint_;
    bool stop_ = false;
    bool close_ = false;
};

TForm1::TForm1() : OpenDialog1(this), SaveDialog1(this) {
    SetCaption("Form1");
    SetPlacement(192, 114, kClientWidth, kClientHeight);

    const auto edit = [this](const char* name, int left, int top, int width, int height) {
        auto* e = new TEdit(this, name);
        e->SetBounds(left, top, width, height);
        e->SetText(name);
        e->SetEnabled(false);
        return e;
    };
    const auto button = [this](const char* name, int left, int top, int width, int height,
                               const char* caption, void (TForm1::*onClick)(TObject*)) {
        auto* b = new TButton(this, name);
        b->SetBounds(left, top, width, height);
        b->SetCaption(caption);
        b->SetOnClick([this, onClick](TObject* sender) { (this->*onClick)(sender); });
        return b;
    };
    const auto label = [this](const char* name, int left, int top, int width, int height,
                              const char* caption) {
        auto* l = new TLabel(this, name);
        l->SetBounds(left, top, width, height);
        l->SetCaption(caption);
        return l;
    };

    ebWFile = edit("ebWFile", 8, 40, 225, 21);
    ebXFile = edit("ebXFile", 8, 72, 225, 21);
    ebYFile = edit("ebYFile", 8, 104, 225, 21);
    ebZFile = edit("ebZFile", 8, 136, 225, 21);
    btnLoadW = button("btnLoadW", 240, 40, 17, 25, "...", &TForm1::btnLoadWClick);
    btnLoadX = button("btnLoadX", 240, 72, 17, 25, "...", &TForm1::btnLoadWClick);
    btnLoadY = button("btnLoadY", 240, 104, 17, 25, "...", &TForm1::btnLoadWClick);
    btnLoadZ = button("btnLoadZ", 240, 136, 17, 25, "...", &TForm1::btnLoadWClick);
    OpenDialog1.SetFilter("Wave File|*.wav");
    // Several files at once are the parts of a take the recorder split, in name order.
    OpenDialog1.SetAllowMultiSelect(true);
    Label1 = label("Label1", 8, 24, 79, 13, "B-Format Waves");
    Label2 = label("Label2", 288, 0, 131, 13, "Wave Format-EX File Name");
    ebBFile = edit("ebBFile", 288, 16, 121, 21);
    Button1 = button("Button1", 416, 16, 17, 25, "...", &TForm1::Button1Click);
    SaveDialog1.SetFilter("Wave File|*.wav");
    SaveDialog1.SetOverwritePrompt(true);
    btnConvert = button("btnConvert", 288, 112, 81, 49, "btnConvert", &TForm1::btnConvertClick);
    btnConvert->SetEnabled(false);
    ProgressBar1 = new TProgressBar(this, "ProgressBar1");
    ProgressBar1->SetBounds(8, 168, 449, 25);
    btnClearW = button("btnClearW", 264, 40, 17, 25, "clr", &TForm1::btnClearWClick);
    btnClearX = button("btnClearX", 264, 72, 17, 25, "clr", &TForm1::btnClearWClick);
    btnClearY = button("btnClearY", 264, 104, 17, 25, "clr", &TForm1::btnClearWClick);
    btnClearZ = button("btnClearZ", 264, 136, 17, 25, "clr", &TForm1::btnClearWClick);
    btnClearB = button("btnClearB", 440, 16, 17, 25, "clr", &TForm1::btnClearWClick);
    rgSubFormat = new TRadioGroup(this, "rgSubFormat");
    rgSubFormat->SetBounds(288, 64, 169, 41);
    rgSubFormat->SetCaption("Sub format");
    rgSubFormat->SetItems({"Quad", "B-Format"}, 2);
    rgSubFormat->SetItemIndex(1);
    btnNormalise =
        button("btnNormalise", 376, 112, 83, 49, "btnNormalise", &TForm1::btnNormaliseClick);
    btnNormalise->SetVisible(false);
    // Right-justified: at the system font its caption is wider than the 82 pixels it was
    // drawn for, and growing to the right it would run into ebBFile.
    lNormVal = new TLabel(this, "lNormVal");
    lNormVal->SetBounds(184, 24, 82, 13);
    lNormVal->SetAlignment(taRightJustify);
    lNormVal->SetCaption("NormVal = 32767");
    cbNormalise = new TCheckBox(this, "cbNormalise");
    cbNormalise->SetBounds(288, 41, 97, 17);
    cbNormalise->SetCaption("cbNormalise");
    cbNormalise->SetVisible(false);

    SetOnDropFiles([this](TObject* target, const std::vector<std::string>& files) {
        FilesDropped(target, files);
    });

    SetTabOrder({ebWFile,   ebXFile,   ebYFile,   ebZFile,     btnLoadW,     btnLoadX,   btnLoadY,
                 btnLoadZ,  ebBFile,   Button1,   btnConvert,  ProgressBar1, btnClearW,  btnClearX,
                 btnClearY, btnClearZ, btnClearB, rgSubFormat, btnNormalise, cbNormalise});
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
    inputFiles_[IndexOf(letter)] = std::move(files);
}

void TForm1::ChooseFor(char letter, std::vector<std::string> files) {
    std::stable_sort(files.begin(), files.end(), takes::ReadsBefore);
    const auto sets = SetsOf(IndexOf(letter), files);
    SetSlot(letter, std::move(files));
    if (sets) FillEmpty(*sets);
}

void TForm1::FillEmpty(const std::array<std::vector<std::string>, 4>& sets) {
    for (const char letter : kInputs)
        if (!Slot(letter).have) SetSlot(letter, sets[IndexOf(letter)]);
}

char TForm1::SlotOf(const TObject* control) const {
    const std::array<std::array<const TObject*, 3>, 4> rows = {{
        {ebWFile, btnLoadW, btnClearW},
        {ebXFile, btnLoadX, btnClearX},
        {ebYFile, btnLoadY, btnClearY},
        {ebZFile, btnLoadZ, btnClearZ},
    }};
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (std::find(rows[i].begin(), rows[i].end(), control) != rows[i].end()) return kInputs[i];
    return 0;
}

// Files dropped on a slot are chosen for it, several as the parts of a split take. Files
// dropped anywhere else, the output's slot too, are taken as a take: when they all belong
// to one complete set, the empty slots take its files.
void TForm1::FilesDropped(TObject* Target, const std::vector<std::string>& files) {
    if (const char letter = SlotOf(Target); letter != 0) {
        ChooseFor(letter, files);
    } else if (const auto set = FirstOrderSet(files.front())) {
        const auto inSet = [&](const std::string& file) {
            return std::any_of(set->begin(), set->end(), [&](const std::string& f) {
                return std::filesystem::path(f).filename() ==
                       std::filesystem::path(file).filename();
            });
        };
        if (!std::all_of(files.begin(), files.end(), inSet)) return;
        FillEmpty({{{(*set)[0]}, {(*set)[1]}, {(*set)[2]}, {(*set)[3]}}});
    }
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

void TForm1::Say(const std::string& text, const char* caption) {
    MessageBoxA(Handle(), text.c_str(), caption, MB_OK);
}

// A close request during a job waits for the job to stop; Finish then closes the window.
void TForm1::closeEvent(QCloseEvent* event) {
    if (running_ == nullptr) {
        event->accept();
        return;
    }
    running_->CloseRequested();
    event->ignore();
}

bool TForm1::Choose(TOpenDialog& dialog) {
    if (!dialog.Execute()) return false;
    // A bare name lives in the current folder, where a dialog given no folder opens.
    const std::string folder = std::filesystem::path(dialog.FileName()).parent_path().string();
    OpenDialog1.SetInitialDir(folder);
    SaveDialog1.SetInitialDir(folder);
    return true;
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
    if (letter != 'B') inputFiles_[IndexOf(letter)].clear();
    UpdateConvertButton();
}

void TForm1::Button1Click(TObject*) {
    if (Choose(SaveDialog1)) {
        ebBFile->SetText(SaveDialog1.FileName());
        haveB = true;
    }
    UpdateConvertButton();
}

void TForm1::UpdateConvertButton() {
    btnConvert->SetEnabled(haveW && haveX && haveY && haveZ && haveB);
}

void TForm1::btnConvertClick(TObject*) {
    bformat::Request request;
    request.inputs = InputNames();
    request.output = ebBFile->Text();
    request.form = rgSubFormat->ItemIndex() == 1 ? bformat::Form::Fuma : bformat::Form::Quad;
    request.normalise = cbNormalise->Checked();
    request.normVal = NormVal;
    bformat::Plan plan(std::move(request));
    const std::string output = ebBFile->Text();
    Messages messages(*this, output);
    const bformat::PlanResult result = plan.Run(messages);
    outFormat = result.format;
    const std::string stopped =
        "The conversion was stopped. Nothing was written to " + Quoted(output) + ".";
    const bool open = messages.Finish(result.outcome, stopped);
    // The window always waits for the disk; the disk may still not confirm the new name.
    if (open && result.outcome == bformat::Outcome::Done && !result.durable)
        Say("The output file " + Quoted(output) +
                " was written, but it may not survive a crash or power cut: " +
                messages.SyncProblem() + ".",
            "Warning");
}

void TForm1::btnNormaliseClick(TObject*) {
    bformat::Request request;
    request.inputs = InputNames();
    bformat::Plan plan(std::move(request));
    Messages messages(*this, ebBFile->Text());
    const bformat::PeakResult result = plan.MeasurePeak(messages);
    const bool open =
        messages.Finish(result.outcome, "The peak measurement was stopped; NormVal stays " +
                                            std::to_string(NormVal) + ".");
    if (!open || result.outcome != bformat::Outcome::Done) return;
    const std::optional<std::int64_t> gain = bformat::NormValFor(result.peak, result.format);
    // No gain brings silence up; the one in use stays.
    if (!gain) {
        Say("The W, X, Y and Z files are silent: there is no peak to normalise to.", "Error");
        return;
    }
    NormVal = *gain;
    lNormVal->SetCaption("NormVal = " + std::to_string(NormVal));
}
