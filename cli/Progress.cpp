#include "cli/Progress.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>

namespace cli {

namespace {

constexpr unsigned kWidth = 40;

// Guards standard error's lines and the bar drawn on the last of them.
std::mutex terminal;
Progress* shown = nullptr;

}  // namespace

void Progress::Start(std::string label, std::uint64_t total) {
    const std::lock_guard lock(terminal);
    label_ = std::move(label);
    total_ = total;
    if (enabled_) Draw(0);
}

void Progress::Show(std::uint64_t done) {
    const std::lock_guard lock(terminal);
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
    shown = this;
}

void Progress::Clear() {
    const std::lock_guard lock(terminal);
    Erase();
}

void Progress::Erase() {
    if (!drawn_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
    shown = nullptr;
}

void Progress::Print(const std::string& line) {
    const std::lock_guard lock(terminal);
    if (shown != nullptr) shown->Erase();
    std::fputs(line.c_str(), stderr);
}

}  // namespace cli
