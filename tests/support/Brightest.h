#pragma once

// Where a direction picture (picture/Picture.h) shows its loudest place: the centre of its
// map's brightest pixels, as the top colour covers a few degrees around it.

#include <cmath>
#include <cstdint>
#include <functional>

#include "picture/Picture.h"

namespace testwave {

struct MapPlace {
    double azimuthDeg;
    double elevationDeg;
};

// The picture is `width` pixels wide: picture::kWidth, or scaled to it in proportion;
// `pixel(x, y)` gives its pixels as 0xAARRGGBB.
inline MapPlace Brightest(int width, const std::function<std::uint32_t(int, int)>& pixel) {
    const double scale = static_cast<double>(width) / picture::kWidth;
    const int left = static_cast<int>(std::ceil(picture::kMap.left * scale));
    const int top = static_cast<int>(std::ceil(picture::kMap.top * scale));
    const int right = static_cast<int>((picture::kMap.left + picture::kMap.width) * scale);
    const int bottom = static_cast<int>((picture::kMap.top + picture::kMap.height) * scale);
    double best = -1, sumX = 0, sumY = 0, count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const std::uint32_t p = pixel(x, y);
            const double light =
                0.2126 * (p >> 16 & 0xFF) + 0.7152 * (p >> 8 & 0xFF) + 0.0722 * (p & 0xFF);
            if (light > best) {
                best = light;
                sumX = sumY = count = 0;
            }
            if (light == best) {
                sumX += x + 0.5;
                sumY += y + 0.5;
                ++count;
            }
        }
    const double mapX = sumX / count / scale - picture::kMap.left;
    const double mapY = sumY / count / scale - picture::kMap.top;
    return {180 - mapX * 360 / picture::kMap.width, 90 - mapY * 180 / picture::kMap.height};
}

}  // namespace testwave
