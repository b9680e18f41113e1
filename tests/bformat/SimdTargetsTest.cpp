// The kernels run on the best target this processor offers among those compiled. A
// detection that missed a feature would fall back to the baseline with every result the
// same, only slower; one that claimed a feature would stop the program on an illegal
// instruction. What the processor offers is asked of the compiler's runtime here, feature
// by feature, as each target's code is compiled with them.

#include <gtest/gtest.h>
#include <hwy/highway.h>
#include <hwy/targets.h>

#include <cstdint>
#include <string>

#include "bformat/Samples.h"

namespace {

#define HAS(name) (__builtin_cpu_supports(name) != 0)

std::int64_t Offered() {
    const bool ssse3 = HAS("sse2") && HAS("ssse3");
    const bool sse4 = ssse3 && HAS("sse4.1") && HAS("sse4.2") && HAS("pclmul") && HAS("aes");
    const bool avx2 = sse4 && HAS("avx") && HAS("avx2") && HAS("bmi") && HAS("bmi2") && HAS("fma");
    const bool avx3 =
        avx2 && HAS("avx512f") && HAS("avx512vl") && HAS("avx512dq") && HAS("avx512bw");
    return (ssse3 ? HWY_SSSE3 : 0) | (sse4 ? HWY_SSE4 : 0) | (avx2 ? HWY_AVX2 : 0) |
           (avx3 ? HWY_AVX3 : 0);
}

#undef HAS

std::string Names(std::int64_t targets) {
    std::string names;
    for (; targets != 0; targets &= targets - 1) {
        names += ' ';
        names += hwy::TargetName(targets & -targets);
    }
    return names;
}

TEST(SimdTargets, TheKernelsRunOnTheBestTargetTheProcessorOffers) {
    const std::int64_t compiled = HWY_TARGETS;
    const std::int64_t expected = (Offered() & compiled) | HWY_STATIC_TARGET;
    const std::int64_t best = expected & -expected;
    EXPECT_EQ(Names(hwy::SupportedTargets() & compiled), Names(expected));

    // The first kernel called chooses for all.
    const std::uint8_t bytes[2] = {};
    double value = 1;
    bformat::Decode(bytes, {wave::Encoding::Integer, 16, 16}, 1, 1.0, &value);
    EXPECT_EQ(value, 0.0);
    hwy::ChosenTarget only;
    only.Update(best);
    EXPECT_EQ(hwy::GetChosenTarget().GetIndex(), only.GetIndex())
        << "expected " << hwy::TargetName(best);
}

// A precondition of Highway's that fails stops the program, saying where.
TEST(SimdTargetsDeathTest, ABrokenPreconditionStopsSayingWhere) {
    EXPECT_DEATH(HWY_ASSERT(sizeof(int) == 0),
                 "SimdTargetsTest.cpp:[0-9]+: Assert sizeof\\(int\\) == 0");
}

}  // namespace
