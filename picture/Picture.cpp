/*
 * Turns an analysed sound field into pixels with Cairo, and those pixels into a PNG file. Draw
 * allocates the buffer, wraps it in a Cairo surface and hands one context to the drawing helpers
 * in turn: map, colour scale, two plots over time, then the time axis. The helpers share only that
 * context and the layout constants, so each sets its own colours and leaves the coordinates in
 * picture pixels. The map and its scale both take their colours from ColourAt, which keeps the
 * legend true to the picture. WritePng works from a finished image alone and encodes it in memory
 * before it touches the disk.
 */
#include "picture/Picture.h"

#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include "platform/SafeFile.h"

namespace picture {

namespace {

// The map's scale: its loudest direction down to this many dB below it.
constexpr double kRangeDb = 24;
constexpr int kScaleLeft = kMap.left + kMap.width + 30;
constexpr int kScaleWidth = 18;
// With the map ending at y = 430, the azimuth plot spans 500 to 680 and the elevation plot 720 to
// 810. Both come to half a pixel per degree, so equal movements look equal in the two plots.
constexpr int kAzimuthTop = kMap.top + kMap.height + 70;
constexpr int kAzimuthHeight = 180;
constexpr int kElevationTop = kAzimuthTop + kAzimuthHeight + 40;
constexpr int kElevationHeight = 90;

// Components run from 0 to 1, as Cairo takes them; Pixel makes bytes of them.
struct Rgb {
    double r, g, b;
};

// Dark to bright, each stop lighter than the one before, so that the brightest pixel is
// the loudest direction in grey as in colour.
constexpr std::array<Rgb, 7> kStops = {{
    {0.00, 0.00, 0.02},
    {0.16, 0.04, 0.33},
    {0.40, 0.08, 0.43},
    {0.62, 0.16, 0.39},
    {0.83, 0.28, 0.26},
    {0.96, 0.49, 0.08},
    {0.99, 1.00, 0.64},
}};

// `t` from 0 (the scale's bottom) to 1 (its top).
Rgb ColourAt(double t) {
    const double at = std::clamp(t, 0.0, 1.0) * (kStops.size() - 1);
    // Capped at the last pair of stops so that i + 1 stays inside the table. At t = 1, `at` is 6,
    // i is held at 5 and f becomes 1, which gives the last stop exactly.
    const auto i = std::min(static_cast<std::size_t>(at), kStops.size() - 2);
    const double f = at - static_cast<double>(i);
    const Rgb a = kStops[i];
    const Rgb b = kStops[i + 1];
    return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f};
}

// Packs a colour into one word with the top byte full, rounding each component to the nearest
// byte: 0.5 becomes 128.
std::uint32_t Pixel(Rgb c) {
    const auto byte = [](double v) {
        return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
    };
    return 0xFF000000u | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

// The map a pixel per cell, in colours of dB below its loudest cell.
Surface MapSurface(const bformat::EnergyMap& map) {
    constexpr int kCols = static_cast<int>(bformat::EnergyMap::kColumns);
    constexpr int kRows = static_cast<int>(bformat::EnergyMap::kRows);
    Surface s(cairo_image_surface_create(CAIRO_FORMAT_RGB24, kCols, kRows), cairo_surface_destroy);
    // An empty map, or one with no energy, leaves this at 0. Every cell then takes the darkest
    // colour, and the energy vector is not indexed, so an empty one is fine here; one that is not
    // empty must hold kRows * kColumns values, row after row.
    const double loudest =
        map.energy.empty() ? 0 : *std::max_element(map.energy.begin(), map.energy.end());
    // Cairo requires a flush before its pixels are touched directly and mark_dirty afterwards;
    // without them it may work from stale contents.
    cairo_surface_flush(s.get());
    unsigned char* data = cairo_image_surface_get_data(s.get());
    const int stride = cairo_image_surface_get_stride(s.get());
    for (int row = 0; row < kRows; ++row) {
        // The stride counts bytes and may be wider than the row, so the row is found in bytes
        // before the cast to words.
        auto* line = reinterpret_cast<std::uint32_t*>(data + row * stride);
        for (int col = 0; col < kCols; ++col) {
            const std::size_t cell =
                static_cast<std::size_t>(row) * kCols + static_cast<std::size_t>(col);
            const double e = loudest > 0 ? map.energy[cell] : 0;
            // Energy is a power, hence 10 and not 20 times the logarithm. A quarter of the loudest
            // is about -6 dB, which gives 1 - 6/24 = 0.75 on the scale. Zero goes straight to the
            // bottom, as it has no logarithm; anything quieter than the range is clamped in
            // ColourAt.
            const double db = e > 0 ? 10 * std::log10(e / loudest) : -kRangeDb;
            line[col] = Pixel(ColourAt(1 + db / kRangeDb));
        }
    }
    cairo_surface_mark_dirty(s.get());
    return s;
}

// `y` is the baseline. `alignX` is the share of the text's width that lies left of `x`: 0 starts
// the text there, 0.5 centres it, 1 ends it there.
void Text(cairo_t* cr, const std::string& text, double x, double y, double alignX = 0,
          double size = 13) {
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, text.c_str(), &e);
    cairo_move_to(cr, x - e.x_advance * alignX, y);
    cairo_show_text(cr, text.c_str());
}

// "+90°", "0°", "-6 dB": built by appending, where GCC 12 at -O3 warns falsely on a string
// put in front of another.
std::string Signed(double v, const char* unit) {
    // Zero gets no sign, not even the negative zero DrawScale passes for its top mark, because the
    // cast to int drops it. Fractions are cut off, so callers pass whole numbers.
    std::string text = v > 0 ? "+" : "";
    text += std::to_string(static_cast<int>(v));
    text += unit;
    return text;
}

void Line(cairo_t* cr, double x0, double y0, double x1, double y1) {
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
}

// A plot's value axis: `top` at `height` pixels from `y`, marks every `step` degrees.
struct Axis {
    // The axis runs from +top at `y` down to -top at `y + height`. On the azimuth plot, 90 degrees
    // lies at 500 + 90/360 * 180 = 545.
    double y, height, top, step;
    double At(double degrees) const { return y + (top - degrees) / (2 * top) * height; }
};

// Positive azimuths lie to the left, as seen by a listener facing the front: 180 falls at x = 70,
// 0 at 430 and -90 at 610.
double AzimuthX(double degrees) { return kMap.left + (180 - degrees) / 360 * kMap.width; }

void DrawMap(cairo_t* cr, const bformat::EnergyMap& map) {
    const Surface cells = MapSurface(map);
    cairo_save(cr);
    cairo_rectangle(cr, kMap.left, kMap.top, kMap.width, kMap.height);
    cairo_clip(cr);
    cairo_translate(cr, kMap.left, kMap.top);
    // From here to the restore one unit is one cell, so the small surface stretches over the whole
    // map area. The source must be set after this, as Cairo fixes a pattern to the coordinates in
    // force when it is set.
    cairo_scale(cr, static_cast<double>(kMap.width) / bformat::EnergyMap::kColumns,
                static_cast<double>(kMap.height) / bformat::EnergyMap::kRows);
    cairo_set_source_surface(cr, cells.get(), 0, 0);
    // Bilinear filtering reads past the outermost cells; padding repeats them there, where the
    // default would blend in transparency and fade the edges. Both settings belong to the current
    // source and have to follow the call that sets it.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_paint(cr);
    cairo_restore(cr);

    // Dark lines only: a light one could outshine the loudest direction.
    cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
    cairo_set_line_width(cr, 1);
    const Axis el{kMap.top, kMap.height, 90, 45};
    for (double az = -135; az <= 135; az += 45)
        Line(cr, AzimuthX(az), kMap.top, AzimuthX(az), kMap.top + kMap.height);
    for (double e = -45; e <= 45; e += 45)
        Line(cr, kMap.left, el.At(e), kMap.left + kMap.width, el.At(e));

    cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
    // Both edges are the same direction, straight behind, so "back" appears twice.
    const std::array<std::pair<double, const char*>, 5> sides = {
        {{180, "back"}, {90, "left"}, {0, "front"}, {-90, "right"}, {-180, "back"}}};
    for (const auto& [az, name] : sides) {
        Text(cr, name, AzimuthX(az), kMap.top - 22, 0.5);
        Text(cr, Signed(az, "°"), AzimuthX(az), kMap.top - 6, 0.5, 11);
    }
    const std::array<std::pair<double, const char*>, 5> heights = {
        {{90, "up +90°"}, {45, "+45°"}, {0, "0°"}, {-45, "-45°"}, {-90, "down -90°"}}};
    for (const auto& [e, name] : heights) Text(cr, name, kMap.left - 6, el.At(e) + 4, 1, 11);
}

void DrawScale(cairo_t* cr) {
    for (int y = 0; y < kMap.height; ++y) {
        // Dividing by the height less one makes the first row exactly 1 and the last exactly 0, so
        // both ends of the colour range are shown.
        const Rgb c = ColourAt(1 - static_cast<double>(y) / (kMap.height - 1));
        cairo_set_source_rgb(cr, c.r, c.g, c.b);
        cairo_rectangle(cr, kScaleLeft, kMap.top + y, kScaleWidth, 1);
        cairo_fill(cr);
    }
    cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
    for (double db = 0; db <= kRangeDb; db += 6)
        Text(cr, Signed(-db, " dB"), kScaleLeft + kScaleWidth + 6,
             kMap.top + db / kRangeDb * kMap.height + 4, 0, 11);
}

// One value of the direction per segment, brighter where the sound is less diffuse.
void DrawOverTime(cairo_t* cr, const bformat::FieldResult& field, const Axis& axis,
                  const char* name, double bformat::Direction::*value) {
    cairo_set_source_rgb(cr, 0.12, 0.12, 0.14);
    cairo_rectangle(cr, kMap.left, axis.y, kMap.width, axis.height);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.33);
    cairo_set_line_width(cr, 1);
    for (double d = -axis.top; d <= axis.top; d += axis.step) {
        Line(cr, kMap.left, axis.At(d), kMap.left + kMap.width, axis.At(d));
        cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
        Text(cr, Signed(d, "°"), kMap.left - 6, axis.At(d) + 4, 1, 11);
        // Text draws in the current colour too, so the grid's grey is put back before the next
        // line.
        cairo_set_source_rgb(cr, 0.3, 0.3, 0.33);
    }
    cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
    Text(cr, name, kMap.left, axis.y - 8);
    const std::size_t n = field.segments.size();
    for (std::size_t i = 0; i < n; ++i) {
        const bformat::Direction& d = field.segments[i].direction;
        // A segment whose direction is not a finite number leaves a gap instead of a point.
        if (!std::isfinite(d.*value)) continue;
        // Each point sits in the middle of its segment's share of the width: the first of four
        // lies at 70 + 0.5/4 * 720 = 160.
        const double x =
            kMap.left + (static_cast<double>(i) + 0.5) / static_cast<double>(n) * kMap.width;
        // Opacity runs from 1 at diffuseness 0 down to 0.25 at 1, so even a fully diffuse segment
        // stays visible. The radius shrinks as segments crowd: 4 pixels up to 75 of them, 3 at
        // 100, 1.5 from 200 on.
        cairo_set_source_rgba(cr, 0.55, 0.85, 1.0, 0.25 + 0.75 * (1 - d.diffuseness));
        cairo_arc(cr, x, axis.At(d.*value), std::clamp(300.0 / static_cast<double>(n), 1.5, 4.0), 0,
                  2 * std::numbers::pi);
        cairo_fill(cr);
    }
}

void DrawTimeAxis(cairo_t* cr, const bformat::FieldResult& field) {
    if (field.segments.empty()) return;
    // The last segment's start plus one segment's spacing, taken from the first two: starts at 0,
    // 1, ... 59 give 60 s. A lone segment has no spacing to measure and counts as one second.
    const double length =
        field.segments.back().startSeconds +
        (field.segments.size() > 1 ? field.segments[1].startSeconds - field.segments[0].startSeconds
                                   : 1);
    // About eight marks, at a round number of seconds.
    double step = 1;
    for (const double s : {1.0, 2.0, 5.0, 10.0, 30.0, 60.0, 120.0, 300.0, 600.0, 1800.0, 3600.0})
        if (length / s <= 8) {
            step = s;
            break;
        }
    const double y = kElevationTop + kElevationHeight;
    cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
    // The small allowance keeps the closing mark when rounding leaves the length a hair under a
    // multiple of the step.
    for (double t = 0; t <= length + 1e-9; t += step)
        Text(cr, std::to_string(static_cast<long long>(t)) + " s",
             kMap.left + t / length * kMap.width, y + 16, 0.5, 11);
}

}  // namespace

Image Draw(const bformat::FieldResult& field, const std::string& title) {
    Image image;
    image.width = kWidth;
    image.height = kHeight;
    image.stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, kWidth);
    image.pixels.assign(static_cast<std::size_t>(image.stride) * kHeight, 0);
    // The surface draws straight into the image's own buffer, so `pixels` must not be resized
    // while the surface exists.
    Surface surface(cairo_image_surface_create_for_data(image.pixels.data(), CAIRO_FORMAT_ARGB32,
                                                        kWidth, kHeight, image.stride),
                    cairo_surface_destroy);
    Context cr(cairo_create(surface.get()), cairo_destroy);
    cairo_select_font_face(cr.get(), "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                           CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_source_rgb(cr.get(), 0.07, 0.07, 0.08);
    // Painted first because it covers everything; it is opaque, so every pixel of the finished
    // picture is too.
    cairo_paint(cr.get());
    cairo_set_source_rgb(cr.get(), 0.95, 0.95, 0.95);
    Text(cr.get(), title, 10, 24, 0, 15);

    DrawMap(cr.get(), field.map);
    DrawScale(cr.get());
    DrawOverTime(cr.get(), field, {kAzimuthTop, kAzimuthHeight, 180, 90}, "azimuth over time",
                 &bformat::Direction::azimuthDeg);
    DrawOverTime(cr.get(), field, {kElevationTop, kElevationHeight, 90, 45}, "elevation over time",
                 &bformat::Direction::elevationDeg);
    DrawTimeAxis(cr.get(), field);
    // Finishes any drawing Cairo still holds back, so that the buffer is complete before it is
    // returned.
    cairo_surface_flush(surface.get());
    return image;
}

std::optional<bformat::FileFailure> WritePng(const Image& image, const std::string& path) {
    // Cairo only reads the pixels, but takes them as writable.
    std::vector<std::uint8_t> pixels = image.pixels;
    Surface surface(cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_ARGB32,
                                                        image.width, image.height, image.stride),
                    cairo_surface_destroy);
    std::vector<std::uint8_t> png;
    const cairo_status_t status = cairo_surface_write_to_png_stream(
        surface.get(),
        [](void* to, const unsigned char* data, unsigned int length) {
            // Cairo calls this repeatedly with successive pieces of the file, which are joined
            // here in order.
            auto& bytes = *static_cast<std::vector<std::uint8_t>*>(to);
            bytes.insert(bytes.end(), data, data + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    if (status != CAIRO_STATUS_SUCCESS)
        return bformat::FileFailure{cairo_status_to_string(status), 0, {}, false};
    // Not synced: a picture is drawn again in a moment, unlike a recording.
    const auto file = platform::SafeFile::Create(path.c_str(), false);
    if (!file) return bformat::FileFailure{{}, errno, platform::SafeFile::LastRefusal(), false};
    std::size_t done = 0;
    // A write may take only part of the data, so each round goes on from `done`; one interrupted
    // by a signal is simply repeated. Any other error returns before Commit, and the SafeFile's
    // destructor then discards the unfinished file, leaving an existing picture as it was.
    while (done < png.size()) {
        const ssize_t n = write(file->Descriptor(), png.data() + done, png.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return bformat::FileFailure{{}, errno, {}, false};
        done += static_cast<std::size_t>(n);
    }
    // Only Failed means the picture is not in place. Commit keeps the errno of the step that
    // failed while it discards the file, so it can still be reported here.
    if (file->Commit(static_cast<std::int64_t>(png.size())) == platform::SafeFile::Placed::Failed)
        return bformat::FileFailure{{}, errno, {}, false};
    return std::nullopt;
}

}  // namespace picture
