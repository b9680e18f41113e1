#include "cli/Progress.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace cli {

namespace {

constexpr unsigned kWidth = 40;

}  // namespace

void Progress::Start(std::string label, std::uint64_t total) {
    label_ = std::move(label);
    total_ = total;
    if (enabled_) Draw(0);
}

void Progress::Show(std::uint64_t done) {
    if (!enabled_ || total_ == 0) return;
    const auto permille = static_cast<unsigned>(static_cast<double>(std::min(done, total_)) * 1000 /
                                                static_cast<double>(total_));
    // A redraw per tenth of a percent at most: a terminal is slower than the join.
    if (drawn_ && permille == shown_) return;
    Draw(permille);
}

void Progress::Draw(unsigned permille) {
    const unsigned filled = permille * kWidth / 1000;
    std::string bar(kWidth, ' ');
    bar.replace(0, filled, filled, '#');
    std::fprintf(stderr, "\r%s [%s] %3u.%u%%", label_.c_str(), bar.c_str(), permille / 10,
                 permille % 10);
    std::fflush(stderr);
    shown_ = permille;
    drawn_ = true;
}

void Progress::Clear() {
    if (!drawn_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
}

}  // namespace cli
