#pragma once

// Words what the engine reports, as `ambimux: FILE: problem` on standard error, and keeps
// the progress bar out of the way of every message.

#include <cstdint>
#include <string>

#include "bformat/Engine.h"
#include "cli/Progress.h"

namespace cli {

// Prints one diagnostic line; `file` may be empty for a problem that belongs to no file.
void Diagnose(const std::string& file, const std::string& problem);

class Report final : public bformat::Events {
  public:
    explicit Report(Progress& progress) : progress_(progress) {}

    // The output the job writes, for the one event that does not name it.
    void SetOutputName(std::string name) { output_ = std::move(name); }
    // The label of the progress bar for the next pass.
    void SetPass(std::string label) { pass_ = std::move(label); }
    // When two passes read the same inputs, a short input is told about once.
    void SetReportShort(bool on) { reportShort_ = on; }

    void InputOpenFailed(bformat::Slot slot, const std::string& file,
                         const DrelWaveFile& wave) override;
    void InputUnsuitable(bformat::Slot slot, const std::string& file, bformat::Unsuitable why,
                         const WAVEFORMATEX& format, std::uint32_t rateOfW) override;
    void OutputIsInput(bformat::Slot slot, const std::string& file) override;
    void OutputTooLarge(std::uint64_t bytes) override;
    void OutputOpenFailed(const std::string& file, const DrelWaveFile& wave) override;
    void InputShort(bformat::Slot slot, const std::string& file,
                    std::uint64_t missingSamples) override;
    void InputLong(bformat::Slot slot, const std::string& file,
                   std::uint64_t unusedSamples) override;
    void WriteFailed(const std::string& file, const DrelWaveFile& wave) override;
    void CloseFailed(const std::string& file, const DrelWaveFile& wave) override;

    void Begin(std::uint32_t totalBytes) override;
    void Advance(std::uint32_t doneBytes) override;
    void End() override;
    bool Cancelled() override;

  private:
    void Say(const std::string& file, const std::string& problem);
    void Warn(const std::string& file, const std::string& problem);

    Progress& progress_;
    std::string pass_;
    std::string output_;
    bool reportShort_ = true;
};

}  // namespace cli
