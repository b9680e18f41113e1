#include "wave/WaveFormat.h"

#include <gtest/gtest.h>

TEST(BuildFormat, BFormatAt48k) {
    WAVEFORMATEXTENSIBLE r{};
    BuildFormat(r, 48000, kFormatBFormat);
    EXPECT_EQ(r.Format.nAvgBytesPerSec, 384000u);
    EXPECT_EQ(r.SubFormat, SUBTYPE_AMBISONIC_B_FORMAT_PCM);
}
