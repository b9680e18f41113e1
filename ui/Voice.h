#pragma once

// Words what the engine reports in the window's own texts (ui/Texts.h): a refusal in a
// message box, a warning kept for the status line, and how far the job is, on the bar
// and as a percentage on the status line.

#include <cstdint>
#include <string>
#include <vector>

#include "bformat/Engine.h"
#include "ui/Texts.h"

class TForm1;
namespace bformat {
class Plan;
}

class Voice : public bformat::Events {
  public:
    // `doing` is what the status line says while the job runs (Converting, Measuring).
    Voice(TForm1& form, std::string output, ui::Text doing);

    // The warnings said on the way, in order, for the status line.
    const std::vector<std::string>& Warnings() const { return warnings_; }
    // Why nothing was written, in the system's words, when a write or its finish failed.
    const std::string& Failure() const { return failure_; }
    // Why the disk would not say it holds the output, when it would not.
    const std::string& SyncProblem() const { return syncProblem_; }
    // The input slots the plan reads each channel from, for naming them.
    void NameInputs(const bformat::Plan& plan);
    // How far the job is shows on the status line alone: the bar is the conversion's.
    void KeepOffTheBar() { onBar_ = false; }

    void Tell(const bformat::Event& event) override;
    void Begin(std::uint64_t totalBytes) override;
    void Advance(std::uint64_t doneBytes) override;
    void End() override;

  private:
    void On(const bformat::event::InputOpenFailed& e);
    void On(const bformat::event::InputUnsuitable& e);
    void On(const bformat::event::RateUnusable& e);
    void On(const bformat::event::FormatsDiffer& e);
    void On(const bformat::event::InputSizeUnknown& e);
    void On(const bformat::event::OutputIsInput& e);
    void On(const bformat::event::OutputTooLarge& e);
    void On(const bformat::event::OutputOpenFailed& e);
    void On(const bformat::event::InputCutShort& e);
    void On(const bformat::event::InputShort& e);
    void On(const bformat::event::InputLong& e);
    void On(const bformat::event::CapsuleLong& e);
    void On(const bformat::event::Clipped& e);
    void On(const bformat::event::ChunkLeftBehind& e);
    void On(const bformat::event::TimeReferenceDiffers& e);
    void On(const bformat::event::TimeCodeNotCarried& e);
    void On(const bformat::event::PartDoesNotContinue& e);
    void On(const bformat::event::WriteFailed& e);
    void On(const bformat::event::CloseFailed& e);
    void On(const bformat::event::GainsClip& e);
    void On(const bformat::event::SyncFailed& e);
    // The window asks for no normalising gain to be measured, and a pass's start shows
    // in the bar and the status line.
    void On(const bformat::event::Silent&) {}
    void On(const bformat::PassStart&) {}
    void On(const bformat::event::AFormatUnusable& e);
    void On(const bformat::event::NamesDisagree& e);
    void On(const bformat::event::ChannelsMissing& e);
    void On(const bformat::event::CapsulesMisnumbered& e);
    void On(const bformat::event::CapsulesNamedAsChannels& e);
    void On(const bformat::event::InputTwice& e);
    void On(const bformat::event::SameSamples& e);
    void On(const bformat::event::LevelsDisagree& e);
    void On(const bformat::event::LikeCapsules& e);
    void On(const bformat::event::AmbixNamedAmb& e);

    std::string LetterOf(bformat::Slot slot) const;
    void Say(ui::Text text, std::initializer_list<std::string> values);
    void Warn(std::string warning) { warnings_.push_back(std::move(warning)); }

    TForm1& form_;
    std::string output_;
    ui::Text doing_;
    std::vector<std::string> warnings_;
    std::string failure_;
    std::string syncProblem_;
    std::uint64_t total_ = 0;
    bool onBar_ = true;
    std::string letters_;
};
