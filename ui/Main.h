#pragma once

// The main window: four input slots (W, X, Y, Z), the output slot (B), the sub-format,
// and the commands that join the inputs into one file and measure their peak. A running
// job stops at its next block on Escape or a close request; after a close request the
// window closes once the job has stopped.
//
// A file chosen for an input slot, or dropped on it, brings the rest of its take along:
// the recorder's names tell which files are the other channels (see takes/TakeSets.h),
// and those go into the slots still empty. Files dropped on the window away from the slots
// fill the empty ones the same way. Files chosen together that are different channels of
// one take each go to their own slot.
//
// Beside the controls the window has always had: the letter of each input slot, the
// output's samples, and a status line under the progress bar that says how far a job is,
// what it wrote or why it wrote nothing, every warning on the way, and why a chosen file
// brought no take.
//
// Beside them all, a panel shows a look at the sound field of what a conversion wrote, or of
// a multichannel file dropped on the window: a bar per channel, the picture `ambimux check`
// draws, where the sound comes from and the convention its levels show. The four slots
// may instead be a tetrahedral microphone's capsules, in the usual order, with the
// capsules' radius.

#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bformat/Engine.h"
#include "bformat/Request.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Dialogs.h"
#include "ui/Job.h"
#include "ui/Texts.h"
#include "wave/DrelWaveFile.h"
#include "wave/WaveFormat.h"

class Voice;
namespace bformat {
struct PlanResult;
}

class TForm1 : public TForm {
  public:
    TForm1();

    // The controls, in the form's declaration order; the form owns them.
    TEdit* ebWFile;
    TEdit* ebXFile;
    TEdit* ebYFile;
    TEdit* ebZFile;
    TButton* btnLoadW;
    TButton* btnLoadX;
    TButton* btnLoadY;
    TButton* btnLoadZ;
    TOpenDialog OpenDialog1;
    TLabel* Label1;
    TLabel* Label2;
    TEdit* ebBFile;
    TButton* Button1;
    TSaveDialog SaveDialog1;
    TButton* btnConvert;
    TProgressBar* ProgressBar1;
    TButton* btnClearW;
    TButton* btnClearX;
    TButton* btnClearY;
    TButton* btnClearZ;
    TButton* btnClearB;
    TRadioGroup* rgSubFormat;
    TButton* btnNormalise;
    TLabel* lNormVal;
    TCheckBox* cbNormalise;
    TLabel* lLetterW;
    TLabel* lLetterX;
    TLabel* lLetterY;
    TLabel* lLetterZ;
    TRadioGroup* rgSamples;
    TLabel* lStatus;
    TCheckBox* cbAFormat;
    TLabel* lRadius;
    TEdit* ebRadius;
    TLabel* lLook;
    TLevelMeter* lmLevels;
    TLabel* lDirection;
    TLabel* lLevels;
    TImage* imField;

    void btnLoadWClick(TObject* Sender);
    void btnClearWClick(TObject* Sender);
    void Button1Click(TObject* Sender);
    void UpdateConvertButton();
    void btnConvertClick(TObject* Sender);
    void btnNormaliseClick(TObject* Sender);

    // The output format of the latest conversion.
    WAVEFORMATEXTENSIBLE outFormat{};
    // Q15 gain (32768 is unity) applied when cbNormalise is checked.
    std::int64_t NormVal = bformat::kFirstNormVal;

    // Whether a job runs, its controls held, until what it found has been shown.
    bool Busy() const { return job_ != nullptr; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    struct SlotParts {
        DrelWaveFile& wave;
        bool& have;
        TEdit& edit;
    };
    SlotParts Slot(char letter);
    void SetSlot(char letter, std::vector<std::string> files);
    // Gives an input slot the files chosen or dropped for it, and the empty slots the rest
    // of their take.
    void ChooseFor(char letter, const std::vector<std::string>& files);
    // Each empty input slot takes its files from `sets`, W X Y Z in order; the others keep
    // theirs.
    void FillEmpty(const std::array<std::vector<std::string>, 4>& sets);
    // The input slot `control` belongs to, or 0 when it is none of theirs.
    char SlotOf(const TObject* control) const;
    void FilesDropped(TObject* Target, const std::vector<std::string>& files);
    // The four input slots' files, as a request names them.
    std::vector<std::vector<std::string>> InputNames();
    // In a message box when the text has a caption, on the status line otherwise.
    void Say(const std::string& text, std::string_view caption);
    // Shows `dialog`; a confirmed choice becomes the folder every dialog opens in next.
    bool Choose(TOpenDialog& dialog);
    // The output's name the save dialog suggests: the take's, in its folder, when the input
    // slots hold one take's channels.
    std::string SuggestedOutput() const;
    // Shows in the panel the sound field of `request`'s channels, read as `convention`
    // says (the levels decide when none), under `heading`, which names `file`, and then
    // calls `then` unless the window has closed meanwhile. A job as a conversion is.
    void Look(bformat::Request request, std::optional<bformat::Convention> convention,
              const std::string& file, ui::Text heading, std::function<void()> then = {});
    void ShowNoLook();
    // A file of several channels dropped on the window is looked at; false when it is no
    // such file.
    bool LookAtDropped(const std::string& file);
    // The request's A-format, as the choice and the radius say; none, said, when the
    // radius is no number.
    bool TakeAFormat(bformat::Request& request);
    // What a conversion wrote, said once its look at the output is shown.
    void Converted(const bformat::PlanResult& result, const Voice& voice, const std::string& output,
                   const bformat::OutputForm& form, bool uncorrected);
    void ShowLook(const bformat::FieldRun& run, const std::string& file, ui::Text heading);
    // The gain the peak measured gives, when it gives one.
    void Measured(const bformat::PeakResult& result);
    // Runs `work` on a thread of its own, `voice` wording what it reports. The controls a
    // person changes a job with are held until it is over; Escape and a close request stop
    // it at its next block, and after a close request the window closes once it has
    // stopped. Otherwise `then` follows, and may start the next job.
    void RunJob(std::unique_ptr<Voice> voice, std::function<void(bformat::Events&)> work,
                std::function<void(const Voice&)> then);
    // Says that a job was stopped, when Escape stopped it.
    void SayStopped(bformat::Outcome outcome, ui::Text stopped, const std::string& value);
    void Hold();
    void Release();
    friend class Voice;
    // The job in progress, while one is.
    std::unique_ptr<ui::Job> job_;
    bool closeRequested_ = false;
    // The controls held during a job, and whether each was enabled before.
    std::vector<std::pair<QWidget*, bool>> held_;

    DrelWaveFile waveW;
    DrelWaveFile waveX;
    DrelWaveFile waveY;
    DrelWaveFile waveZ;
    DrelWaveFile waveB;
    bool haveW = false;
    bool haveX = false;
    bool haveY = false;
    bool haveZ = false;
    bool haveB = false;
    // The files of the input slots W X Y Z, as their edit boxes show them.
    std::array<std::vector<std::string>, 4> inputFiles_;
};
