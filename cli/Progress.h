#pragma once

// A one-line progress bar on standard error, redrawn only when what it shows changes.

#include <cstdint>
#include <string>

namespace cli {

class Progress {
  public:
    // Shows nothing unless `enabled`; the caller decides (a terminal, not --quiet).
    explicit Progress(bool enabled) : enabled_(enabled) {}

    void Start(std::string label, std::uint64_t total);
    void Show(std::uint64_t done);
    // Removes the bar, so that a message or the end of the run starts on a clean line.
    void Clear();

  private:
    void Draw(unsigned permille);

    bool enabled_;
    bool drawn_ = false;
    std::string label_;
    std::uint64_t total_ = 0;
    unsigned shown_ = 0;
};

}  // namespace cli
