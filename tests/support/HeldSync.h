#pragma once

// The FUSE file system of tests/fault/FailingSync.cpp, mounted over a folder beside its
// mount point: a disk whose syncs fail (data, folder) or are slow (held-data,
// held-folder), so that a test meets the kernel's real answer to a real sync, or acts
// while the program under test waits on one. FAILING_SYNC is the file system's program.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "support/Process.h"

namespace testwave {

class FailingSyncMount {
  public:
    FailingSyncMount(const std::filesystem::path& at, const std::string& what)
        : at_(at), backing_(at.string() + ".backing") {
        std::filesystem::create_directory(at_);
        std::filesystem::create_directory(backing_);
        mounted_ = RunProgram({FAILING_SYNC, what, backing_, at_}).status == 0;
    }
    ~FailingSyncMount() {
        if (mounted_) RunProgram({"fusermount3", "-u", "-z", at_});
    }
    FailingSyncMount(const FailingSyncMount&) = delete;
    FailingSyncMount& operator=(const FailingSyncMount&) = delete;
    bool Mounted() const { return mounted_; }

    // Waits until a sync, held, has begun; does `act` while it is held, then lets it go
    // on. False when none began.
    bool WhileHeld(const std::function<void()>& act) const {
        const std::filesystem::path mark = backing_ + ".held";
        for (int waited = 0; waited < 2000 && !std::filesystem::exists(mark); ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!std::filesystem::exists(mark)) return false;
        act();
        std::filesystem::remove(mark);
        return true;
    }

  private:
    std::string at_;
    std::string backing_;
    bool mounted_ = false;
};

inline constexpr const char* kNoFuseMount = "cannot mount a FUSE file system here (/dev/fuse)";

}  // namespace testwave
