#pragma once

// The picture of a sound field, drawn once for both front ends: where the energy comes
// from over the whole file (an equirectangular map, the front in the middle, a colour scale
// in dB) and beneath it the direction over time. The command writes it as PNG; the window
// shows the same pixels.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bformat/Analysis.h"
#include "bformat/Engine.h"

namespace picture {

// A rectangle of the picture, in pixels.
struct Area {
    int left, top, width, height;
};
// Where the map lies: two columns per degree of azimuth and two rows per degree of
// elevation.
inline constexpr Area kMap = {70, 70, 720, 360};
// The whole picture.
inline constexpr int kWidth = 920;
inline constexpr int kHeight = 880;

// Pixels as Cairo's ARGB32 holds them (QImage::Format_ARGB32_Premultiplied): one 32-bit
// word per pixel in the machine's byte order, alpha in the top byte, rows `stride` bytes
// apart.
struct Image {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<std::uint8_t> pixels;
};

// `title` heads the picture: the file's name, say.
Image Draw(const bformat::FieldResult& field, const std::string& title);

// Writes `image` to `path` as PNG, through the safe replace as every output: why not, with
// the system's reason and what the replace refused, or Cairo's text; none on success.
std::optional<bformat::FileFailure> WritePng(const Image& image, const std::string& path);

}  // namespace picture
