#pragma once

// Every number in a RIFF file is little-endian, whatever the machine: these read and
// write them byte by byte, so that no layout or alignment of ours reaches the file.

#include <cstddef>
#include <cstdint>

namespace le {

template <class T>
constexpr T Get(const std::uint8_t* b) {
    T v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        v = static_cast<T>(v | static_cast<T>(b[i]) << (8 * i));
    return v;
}

template <class T>
constexpr void Put(std::uint8_t* b, T v) {
    for (std::size_t i = 0; i < sizeof(T); ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

constexpr std::uint16_t Get16(const std::uint8_t* b) { return Get<std::uint16_t>(b); }
constexpr std::uint32_t Get32(const std::uint8_t* b) { return Get<std::uint32_t>(b); }
constexpr std::uint64_t Get64(const std::uint8_t* b) { return Get<std::uint64_t>(b); }
constexpr void Put16(std::uint8_t* b, std::uint16_t v) { Put(b, v); }
constexpr void Put32(std::uint8_t* b, std::uint32_t v) { Put(b, v); }
constexpr void Put64(std::uint8_t* b, std::uint64_t v) { Put(b, v); }

}  // namespace le
