#pragma once

// Words what the engine reports, as `ambimux: FILE: problem` on standard error, and keeps
// the progress bar out of the way of every message.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bformat/Engine.h"
#include "bformat/Plan.h"
#include "cli/Progress.h"
#include "cli/Signals.h"

namespace cli {

// Prints one diagnostic line; `file` may be empty for a problem that belongs to no file.
void Diagnose(const std::string& file, const std::string& problem);
// The same of one take of a batch, named first.
void DiagnoseTake(const std::string& take, const std::string& file, const std::string& problem);

// Why an output could not be created, in words: what stands at its name, which rule refused
// it, or the system's reason.
std::string OutputProblem(const bformat::FileFailure& failure);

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
    // The output's samples where the user chose them, for saying what becomes of inputs
    // wider than those.
    void SetChosenSamples(std::optional<wave::SampleFormat> samples) { chosen_ = samples; }
    // The inputs named as the plan reads them: "the W input", or "the input" for the
    // channels of one file.
    void NameInputs(const bformat::Plan& plan);
    // The first part of each of the request's inputs, for saying which part an event about
    // a later one follows.
    void NameFirstParts(const std::vector<std::vector<std::string>>& inputs);

    void Tell(const bformat::Event& event) override;
    // Memory ran out while the job ran: nothing of its output is left.
    void OutOfMemory();
    // A job the plan will not make, said as a usage error of `command` is, naming the job
    // where a report of one job among several does: kUsage.
    int Misused(const std::string& problem, std::string_view command);
    // How many warnings the job has said.
    std::size_t Warnings() const { return warnings_; }
    // The bar of the pass that runs; a stop signal stops it.
    void Begin(std::uint64_t totalBytes) override { progress_.Start(pass_, totalBytes); }
    void Advance(std::uint64_t doneBytes) override { progress_.Show(doneBytes); }
    void End() override { progress_.Clear(); }
    bool Cancelled() override { return StopSignal() != 0; }

  protected:
    // Says one line of the job's: as Diagnose does, unless a report of one job among
    // several names the job.
    virtual void Speak(const std::string& file, const std::string& problem);

  private:
    // How each event is worded; one for every event, so that an event the engine adds and
    // nothing words fails to link.
    template <typename Event>
    void On(const Event& e);

    std::string SlotName(bformat::Slot slot) const;
    // The first part of the slot's input, where `file` is a later one; empty otherwise.
    std::string FirstPartBefore(bformat::Slot slot, const std::string& file) const;
    void Warn(const std::string& file, const std::string& problem);

    Progress& progress_;
    std::string pass_;
    std::string writeLabel_;
    std::string output_;
    std::vector<std::string> slotNames_;
    // Of each slot: the request's input it reads, and that input's first part.
    std::vector<std::size_t> slotInputs_;
    std::vector<std::string> firstParts_;
    std::optional<wave::SampleFormat> chosen_;
    std::atomic<std::size_t> warnings_{0};
};

}  // namespace cli
