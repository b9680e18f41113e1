#include "platform/mmio.h"

#include <gtest/gtest.h>

TEST(Mmio, FourCharacterCodesAreTheirBytesInFileOrder) {
    EXPECT_EQ(mmioFOURCC('R', 'I', 'F', 'F'), 0x46464952u);
    EXPECT_EQ(mmioFOURCC('f', 'm', 't', ' '), 0x20746D66u);
}
