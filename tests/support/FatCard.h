#pragma once

// A FAT32 image mounted through FUSE (fusefat), as the cards recorders write: a file
// system that cannot hold a file without a name (no O_TMPFILE) and keeps no owners or
// permissions. The kernel here may have no FAT driver of its own; FUSE needs none.

#include <filesystem>
#include <string>
#include <vector>

#include "support/Process.h"

namespace testwave {

class FatCard {
  public:
    explicit FatCard(const std::filesystem::path& at) : at_(at), image_(at.string() + ".img") {
        std::filesystem::create_directory(at_);
        mounted_ = Succeeds({"truncate", "-s", "256M", image_}) &&
                   Succeeds({"mkfs.vfat", "-F", "32", image_}) &&
                   Succeeds({"fusefat", "-o", "rw+", image_, at_.string()});
    }
    ~FatCard() {
        if (mounted_) Succeeds({"fusermount", "-u", "-z", at_.string()});
        std::filesystem::remove(image_);
    }
    FatCard(const FatCard&) = delete;
    FatCard& operator=(const FatCard&) = delete;
    bool Mounted() const { return mounted_; }

  private:
    static bool Succeeds(const std::vector<std::string>& argv) {
        return RunProgram(argv).status == 0;
    }

    std::filesystem::path at_;
    std::string image_;
    bool mounted_ = false;
};

inline constexpr const char* kNoFuse =
    "cannot mount a FAT image through FUSE here (fusefat, /dev/fuse)";

}  // namespace testwave
