#pragma once

// Words what the engine reports, as `ambimux: FILE: problem` on standard error, and keeps
// the progress bar out of the way of every message.

#include <cstdint>
#include <string>
#include <vector>

#include "bformat/Engine.h"
#include "bformat/Plan.h"
#include "cli/Progress.h"

namespace cli {

// Prints one diagnostic line; `file` may be empty for a problem that belongs to no file.
void Diagnose(const std::string& file, const std::string& problem);

class Report : public bformat::Events {
  public:
    explicit Report(Progress& progress) : progress_(progress) {}

    // The output the job writes, for the events that do not name it; each write of a
    // plan names its own.
    void SetOutputName(std::string name) { output_ = std::move(name); }
    const std::string& OutputName() const { return output_; }
    // The progress bar's label for a write: "join", "convert", "split" (with the
    // channel's name after it).
    void SetWriteLabel(std::string label) { writeLabel_ = std::move(label); }
    // The inputs named as the plan reads them: "the W input", or "the input" for the
    // channels of one file.
    void NameInputs(const bformat::Plan& plan);

    void InputOpenFailed(bformat::Slot slot, const std::string& file,
                         const DrelWaveFile& wave) override;
    void InputUnsuitable(bformat::Slot slot, const std::string& file, bformat::Unsuitable why,
                         const DrelWaveFile& wave, std::uint32_t rateOfW) override;
    void RateUnusable(bformat::Slot slot, const std::string& file, std::uint32_t rate,
                      std::uint64_t bytesPerSecond) override;
    void FormatsDiffer(wave::SampleFormat widest) override;
    void InputSizeUnknown(bformat::Slot slot, const std::string& file,
                          std::uint64_t samples) override;
    void OutputIsInput(bformat::Slot slot, const std::string& file) override;
    void OutputTooLarge(std::uint64_t bytes) override;
    void OutputOpenFailed(const std::string& file, const DrelWaveFile& wave) override;
    void InputCutShort(bformat::Slot slot, const std::string& file,
                       std::uint64_t missingSamples) override;
    void InputShort(bformat::Slot slot, const std::string& file,
                    std::uint64_t missingSamples) override;
    void InputLong(bformat::Slot slot, const std::string& file,
                   std::uint64_t unusedSamples) override;
    void Clipped(std::uint64_t clipped, std::uint64_t notANumber) override;
    void ChunkLeftBehind(const std::string& file, const char* chunk,
                         bformat::ChunkProblem why) override;
    void PartDoesNotContinue(bformat::Slot slot, const std::string& file,
                             std::int64_t samples) override;
    void TimeReferenceDiffers(bformat::Slot slot, const std::string& file,
                              std::int64_t samples) override;
    void WriteFailed(const std::string& file, const DrelWaveFile& wave) override;
    void CloseFailed(const std::string& file, const DrelWaveFile& wave) override;

    void PassBegins(const bformat::PassStart& start) override;
    void Silent() override;
    void GainsClip(double overDb, wave::SampleFormat samples) override;
    void SyncFailed(const std::string& file, const DrelWaveFile& wave) override;

    void Begin(std::uint64_t totalBytes) override;
    void Advance(std::uint64_t doneBytes) override;
    void End() override;
    bool Cancelled() override;

  private:
    std::string SlotName(bformat::Slot slot) const;
    void Say(const std::string& file, const std::string& problem);
    void Warn(const std::string& file, const std::string& problem);

    Progress& progress_;
    std::string pass_;
    std::string writeLabel_;
    std::string output_;
    std::vector<std::string> slotNames_;
};

}  // namespace cli
