#pragma once

// A file system of its own that is full after `bytes`: a real ENOSPC. Mounting one needs
// root (or CAP_SYS_ADMIN); where the machine does not allow it the test is skipped.

#include <sys/mount.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace testwave {

class SmallDisk {
  public:
    SmallDisk(const std::filesystem::path& at, std::uintmax_t bytes) : at_(at) {
        std::filesystem::create_directory(at_);
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        mounted_ = mount("tmpfs", at_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) umount2(at_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Mounted() const { return mounted_; }

  private:
    std::filesystem::path at_;
    bool mounted_ = false;
};

}  // namespace testwave
