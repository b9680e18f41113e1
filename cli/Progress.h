#pragma once

// A one-line progress bar on standard error, redrawn only when what it shows changes.
// Standard error has room for one bar: every line printed there goes through Print, which
// takes the bar out of its way, so that jobs running at once never write into each
// other's lines.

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

    // Prints `line` (ending in a newline) on standard error, whole, below no bar.
    static void Print(const std::string& line);

  private:
    void Draw(unsigned permille);
    void Erase();

    bool enabled_;
    bool drawn_ = false;
    std::string label_;
    std::uint64_t total_ = 0;
    unsigned shown_ = 0;
};

}  // namespace cli
