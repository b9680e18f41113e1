#include "wave/DrelWaveFile.h"

#include <gtest/gtest.h>

#include "support/WaveBuilder.h"

using namespace testwave;

TEST(DrelWaveFileWrite, OpenThenCloseIsAnEightyByteHeader) {
    TempDir dir;
    const auto name = (dir / "out.wav").string();
    WAVEFORMATEXTENSIBLE r{};
    BuildFormat(r, 48000, kFormatBFormat);
    DrelWaveFile f;
    ASSERT_EQ(f.Open(name.c_str(), &r, 2), S_OK);
    ASSERT_EQ(f.Close(), S_OK);
    const Bytes b = ReadFile(name);
    ASSERT_EQ(b.size(), 80u);
    EXPECT_EQ(Get32(b, 4), 72u);
    EXPECT_EQ(Get32(b, 68), 0u);
}
