#include "platform/SameFile.h"

#include <sys/stat.h>

namespace platform {

std::optional<FileIdentity> IdentityOf(const std::string& name) {
    struct stat st {};
    if (stat(name.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

bool SameFile(const std::string& a, const std::string& b) {
    const auto first = IdentityOf(a);
    return first && first == IdentityOf(b);
}

}  // namespace platform
