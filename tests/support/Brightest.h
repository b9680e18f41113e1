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
    const int left = static_cast<int>(std::ceil(picture::kMapLeft * scale));
    const int top = static_cast<int>(std::ceil(picture::kMapTop * scale));
    const int right = static_cast<int>((picture::kMapLeft + picture::kMapWidth) * scale);
    const int bottom = static_cast<int>((picture::kMapTop + picture::kMapHeight) * scale);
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
    const double mapX = sumX / count / scale - picture::kMapLeft;
    const double mapY = sumY / count / scale - picture::kMapTop;
    return {180 - mapX * 360 / picture::kMapWidth, 90 - mapY * 180 / picture::kMapHeight};
}

}  // namespace testwave
