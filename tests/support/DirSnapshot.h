#pragma once

// Every entry of a directory with the size and a digest of each file, so that a test can
// say "after this failure nothing here changed": no input touched, no earlier output
// lost, and no temporary left behind under any name. Digests rather than bytes, so that
// inputs of a few hundred megabytes cost no memory.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace testwave {

struct FileState {
    std::uintmax_t size = 0;
    std::uint64_t digest = 0;
    bool operator==(const FileState&) const = default;
};

// FNV-1a over 64-bit words (the tail zero-padded): no cryptography, only a change
// detector that keeps up with the disk.
inline FileState StateOf(const std::filesystem::path& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot read " + path.string());
    FileState state;
    std::uint64_t h = 14695981039346656037ull;
    std::vector<std::uint64_t> words(1 << 17);
    for (;;) {
        const ssize_t n = read(fd, words.data(), words.size() * sizeof(std::uint64_t));
        if (n < 0) {
            close(fd);
            throw std::runtime_error("cannot read " + path.string());
        }
        if (n == 0) break;
        const auto bytes = static_cast<std::size_t>(n);
        state.size += bytes;
        const std::size_t whole = (bytes + 7) / 8;
        if (bytes % 8 != 0) {
            auto* tail = reinterpret_cast<unsigned char*>(words.data()) + bytes;
            std::fill(tail, tail + (8 - bytes % 8), 0);
        }
        for (std::size_t i = 0; i < whole; ++i) h = (h ^ words[i]) * 1099511628211ull;
    }
    close(fd);
    state.digest = h;
    return state;
}

using DirSnapshot = std::map<std::string, FileState>;

inline DirSnapshot Snapshot(const std::filesystem::path& dir) {
    DirSnapshot snap;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        // Entries that are not regular files are recorded by name alone.
        snap[entry.path().filename().string()] =
            entry.is_regular_file() ? StateOf(entry.path()) : FileState{};
    }
    return snap;
}

// The names in a directory, for a test that needs no more than that.
inline std::set<std::string> Listing(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

// A readable account of how two snapshots differ, empty when they are the same.
inline std::string Changes(const DirSnapshot& before, const DirSnapshot& after) {
    std::string out;
    for (const auto& [name, state] : before) {
        const auto it = after.find(name);
        if (it == after.end())
            out += "removed " + name + "\n";
        else if (!(it->second == state))
            out += "changed " + name + "\n";
    }
    for (const auto& [name, state] : after)
        if (!before.contains(name))
            out += "added " + name + " (" + std::to_string(state.size) + " bytes)\n";
    return out;
}

}  // namespace testwave
