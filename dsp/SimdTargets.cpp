// What the kernels (bformat/Samples.cpp, dsp/Bands.cpp) ask of Highway's library: the two
// functions through which its dispatch learns which compiled target this processor runs,
// and the report of a broken precondition. The program gives them itself rather than
// linking Highway's shared library, whose load-time initialisation costs every process
// about 5 ms before main, an eighth of a ten-minute join, for a look at the processor that
// the compiler's runtime makes anyway.

#include <hwy/highway.h>
#include <hwy/targets.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

namespace {

struct Feature {
    std::string_view name;
    bool present;
};

// Every feature the compiled targets' code is built with, by the names Highway's target
// strings and the compiler's runtime share. The runtime counts AVX and AVX-512 present only
// when the operating system saves their registers too. A feature missing here counts as
// absent, so a target that comes to need another is never chosen on trust.
#define AMBIMUX_FEATURE(name) \
    Feature { name, __builtin_cpu_supports(name) != 0 }
auto ProcessorFeatures() {
    // Should the first dispatch come from a constructor that runs before the runtime's own.
    __builtin_cpu_init();
    return std::to_array<Feature>(
        {AMBIMUX_FEATURE("sse2"), AMBIMUX_FEATURE("ssse3"), AMBIMUX_FEATURE("sse4.1"),
         AMBIMUX_FEATURE("sse4.2"), AMBIMUX_FEATURE("pclmul"), AMBIMUX_FEATURE("aes"),
         AMBIMUX_FEATURE("avx"), AMBIMUX_FEATURE("avx2"), AMBIMUX_FEATURE("bmi"),
         AMBIMUX_FEATURE("bmi2"), AMBIMUX_FEATURE("fma"), AMBIMUX_FEATURE("avx512f"),
         AMBIMUX_FEATURE("avx512vl"), AMBIMUX_FEATURE("avx512dq"), AMBIMUX_FEATURE("avx512bw")});
}
#undef AMBIMUX_FEATURE

// Whether every feature named in a comma-separated target string is present.
bool OffersAll(std::span<const Feature> features, std::string_view required) {
    while (!required.empty()) {
        const std::size_t comma = required.find(',');
        const std::string_view name = required.substr(0, comma);
        required =
            comma == std::string_view::npos ? std::string_view{} : required.substr(comma + 1);
        const auto present = [name](const Feature& f) { return f.present && f.name == name; };
        if (std::ranges::none_of(features, present)) return false;
    }
    return true;
}

struct Target {
    std::int64_t bit;
    std::string_view features;
};

// The dynamic targets, each with the features its code is compiled with as Highway
// spells them.
constexpr std::array kTargets{
    Target{HWY_SSSE3, HWY_TARGET_STR_SSSE3}, Target{HWY_SSE4, HWY_TARGET_STR_SSE4},
    Target{HWY_AVX2, HWY_TARGET_STR_AVX2}, Target{HWY_AVX3, HWY_TARGET_STR_AVX3}};

constexpr std::int64_t Checked() {
    std::int64_t bits = 0;
    for (const Target& t : kTargets) bits |= t.bit;
    return bits;
}
// The baseline needs no check: the whole program is compiled for it.
static_assert((HWY_TARGETS & ~(Checked() | HWY_STATIC_TARGET)) == 0,
              "a target is compiled whose features are not checked here");

// constinit: a dispatch from any static constructor finds it in its first state.
constinit hwy::ChosenTarget chosen;

}  // namespace

namespace hwy {

std::int64_t SupportedTargets() {
    const auto features = ProcessorFeatures();
    std::int64_t targets = HWY_STATIC_TARGET;
    for (const Target& t : kTargets)
        if (OffersAll(features, t.features)) targets |= t.bit;
    return targets;
}

ChosenTarget& GetChosenTarget() { return chosen; }

// Highway's checks of its own preconditions, compiled in only when debugging or under a
// sanitizer: one that fails is a fault in a kernel, said where it is before the stop.
void Abort(const char* file, int line, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::fprintf(stderr, "%s:%d: ", file, line);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::abort();
}

}  // namespace hwy
