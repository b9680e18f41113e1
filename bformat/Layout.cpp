/*
 * Works out what a set of ambisonic channels is and what a gain does to its samples. The channel
 * half rests on positions in `wave::kFumaLetters`, which give a letter's order and its place in a
 * FuMa file. The level half compares scaled samples with an integer format's uneven range, either
 * from measured extremes or from the format's ends alone. The functions are independent and keep
 * no state.
 */
#include "bformat/Layout.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

#include "bformat/Ambix.h"
#include "bformat/Samples.h"

namespace bformat {

// Each direction takes the highest order among its letters: "WXYZUV" gives horizontal 2 from U and
// V, vertical 1 from Z.
Orders OrdersOf(std::string_view set) {
    constexpr std::string_view kHorizontal = "WXYUVPQ";
    Orders orders;
    for (const char c : set) {
        const std::size_t at = wave::kFumaLetters.find(c);
        const int order = at < 4 ? 1 : at < 9 ? 2 : 3;
        int& o =
            kHorizontal.find(c) != std::string_view::npos ? orders.horizontal : orders.vertical;
        if (c != 'W') o = std::max(o, order);
    }
    return orders;
}

bool SaysFuma(bool markedBFormat, std::string_view file) {
    if (markedBFormat) return true;
    // A shorter name would make the subtraction below wrap and `substr` throw.
    if (file.size() < 4) return false;
    std::string ext(file.substr(file.size() - 4));
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".amb";
}

std::string ChannelName(std::optional<Convention> convention, std::string_view set, std::size_t k) {
    if (convention == Convention::Ambix) return "ACN" + std::to_string(k);
    if (convention == Convention::Fuma && k < set.size()) return std::string(1, set[k]);
    return std::to_string(k + 1);
}

// `from[j]` is the input that feeds output j. At first order, ACN runs W, Y, Z, X, so `from` is
// {0, 2, 3, 1} towards AmbiX and {0, 3, 1, 2} towards FuMa.
std::optional<Reorder> Converting(std::size_t channels, Convention to) {
    const auto acn = AmbixChannels(channels);
    if (acn.empty()) return std::nullopt;
    Reorder r;
    if (to == Convention::Ambix) {
        for (const AmbixChannel& c : acn) {
            r.from.push_back(wave::kFumaLetters.find(c.fuma));
            r.gain.push_back(c.gain);
        }
        return r;
    }
    // FuMa channel j is the ACN channel made from its letter, the gain undone.
    r.from.resize(channels);
    r.gain.resize(channels);
    for (std::size_t k = 0; k < channels; ++k) {
        const std::size_t j = wave::kFumaLetters.find(acn[k].fuma);
        r.from[j] = k;
        r.gain[j] = 1 / acn[k].gain;
    }
    return r;
}

std::optional<double> Overshoot(std::span<const Extremes> channels, wave::SampleFormat measured,
                                std::span<const double> gains, wave::SampleFormat output) {
    if (output.encoding == wave::Encoding::Float) return std::nullopt;
    const double full = FullScale(output);
    const double scale = full / FullScale(measured);
    // The steps the format has: the most negative has no positive twin.
    const double top = full - 1;
    const double bottom = -full;
    double worst = 0;
    bool over = false;
    for (std::size_t c = 0; c < channels.size(); ++c) {
        const Extremes e = channels[c];
        if (e.lowest > e.highest) continue;  // no samples
        const double a = e.lowest * scale * gains[c];
        const double b = e.highest * scale * gains[c];
        // A negative gain swaps the ends: -32768 times -1 becomes the high one.
        const double high = std::max(a, b);
        const double low = std::min(a, b);
        // Judged after rounding: in 16 bits 32767.4 still fits, 32767.5 does not.
        over = over || std::nearbyint(high) > top || std::nearbyint(low) < bottom;
        worst = std::max({worst, high / top, low / bottom});
    }
    if (!over) return std::nullopt;
    // A 16-bit peak of 20000 doubled is 40000 / 32767, about 1.73 dB over.
    return 20 * std::log10(worst);
}

// `factor` goes straight from input steps to output steps, so 16 bits into 24 at unity is 256.
bool WithinSteps(wave::SampleFormat from, double factor, wave::SampleFormat output) {
    if (output.encoding == wave::Encoding::Float) return true;
    if (from.encoding == wave::Encoding::Float) return false;
    // A product rounded is monotonic in the sample: the format's ends give the channel's.
    const double full = FullScale(from);
    const double a = -full * factor;
    const double b = (full - 1) * factor;
    return std::min(a, b) >= -FullScale(output) && std::max(a, b) <= FullScale(output) - 1;
}

}  // namespace bformat
