#pragma once

// Words what the engine reports, as `ambimux: FILE: problem` on standard error, and keeps
// the progress bar out of the way of every message.

#include <cstdint>
#include <string>
#include <vector>

#include "bformat/Engine.h"
#include "cli/Progress.h"

namespace cli {

// Prints one diagnostic line; `file` may be empty for a problem that belongs to no file.
void Diagnose(const std::string& file, const std::string& problem);

class Report : public bformat::Events {
  public:
    explicit Report(Progress& progress) : progress_(progress) {}

    // The output the job writes, for the one event that does not name it.
    void SetOutputName(std::string name) { output_ = std::move(name); }
    // The label of the progress bar for the next pass.
    void SetPass(std::string label) { pass_ = std::move(label); }
    // When two passes read the same inputs, what is said about them (short, cut short,
    // of unknown size, of different formats) comes from the pass that writes the output.
    void SetInputWarnings(bool on) { inputWarnings_ = on; }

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

    void Begin(std::uint64_t totalBytes) override;
    void Advance(std::uint64_t doneBytes) override;
    void End() override;
    bool Cancelled() override;

    // How the inputs are named in what is said, in their order: the W input, the X input
    // ... of the first-order set where not given.
    void SetSlotNames(std::vector<std::string> names) { slotNames_ = std::move(names); }

  private:
    std::string SlotName(bformat::Slot slot) const;
    void Say(const std::string& file, const std::string& problem);
    void Warn(const std::string& file, const std::string& problem);

    Progress& progress_;
    std::string pass_;
    std::string output_;
    bool inputWarnings_ = true;
    std::vector<std::string> slotNames_;
};

}  // namespace cli
