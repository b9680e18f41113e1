#pragma once

// What one sample of a file is: integer or float, how many bits it occupies, and how
// many of them carry the signal.

#include <cstdint>

namespace wave {

enum class Encoding : std::uint8_t { Integer, Float };

struct SampleFormat {
    Encoding encoding = Encoding::Integer;
    std::uint16_t bits = 16;       // the container: what each sample occupies
    std::uint16_t validBits = 16;  // as an extensible header says, else the same as bits
    constexpr std::uint32_t Bytes() const { return bits / 8u; }
    friend constexpr bool operator==(const SampleFormat&, const SampleFormat&) = default;
};

inline constexpr SampleFormat kInt16{Encoding::Integer, 16, 16};
inline constexpr SampleFormat kInt24{Encoding::Integer, 24, 24};
inline constexpr SampleFormat kInt32{Encoding::Integer, 32, 32};
inline constexpr SampleFormat kFloat32{Encoding::Float, 32, 32};
inline constexpr SampleFormat kFloat64{Encoding::Float, 64, 64};

}  // namespace wave
