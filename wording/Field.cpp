/*
 * Turns sound field findings into short English phrases, treating a non-finite number as a finding
 * of its own rather than printing it.
 */
#include "wording/Field.h"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "bformat/Layout.h"

namespace wording {

std::string WeightingText(bformat::Weighting weighting) {
    switch (weighting) {
        case bformat::Weighting::Fuma:
            return "FuMa";
        case bformat::Weighting::Sn3d:
            return "SN3D (AmbiX)";
        case bformat::Weighting::N3d:
            return "N3D";
        case bformat::Weighting::Unclear:
            break;
    }
    // Unclear leaves the switch by break, so a value outside the enumerators would read the same.
    return "unclear";
}

std::string LevelsUnclearText(std::size_t channels) {
    const auto set = wave::FumaSet(channels);
    const bool hasZ = set && set->find('Z') != std::string_view::npos;
    return hasZ ? "too little signal in W, X, Y and Z" : "a horizontal set: no Z";
}

std::string DirectionText(const bformat::Direction& d, bool aligned) {
    // Tested before the elevation, since both formats below print the azimuth.
    if (!std::isfinite(d.azimuthDeg)) return "too little signal to tell";
    char text[96];
    // A width of 0 pads nothing; 6 and 5 hold "-135.0" and "-90.0", so aligned columns keep their
    // place.
    if (std::isfinite(d.elevationDeg))
        std::snprintf(text, sizeof text, "azimuth %*.1f°, elevation %*.1f°, diffuseness %.2f",
                      aligned ? 6 : 0, d.azimuthDeg, aligned ? 5 : 0, d.elevationDeg,
                      d.diffuseness);
    else
        std::snprintf(text, sizeof text,
                      "azimuth %*.1f° (a horizontal set: no elevation), diffuseness %.2f",
                      aligned ? 6 : 0, d.azimuthDeg, d.diffuseness);
    return text;
}

std::string Decibels(double db) {
    // NaN and positive infinity come out as "-inf" too.
    if (!std::isfinite(db)) return "-inf";
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", db);
    return text;
}

}  // namespace wording
