#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/ExpectedTexts.h"
#include "ui/Texts.h"

namespace {

using namespace testwave;

// Every text: it says each value it is given where it stands, leaves no placeholder
// behind, differs from every other text, and a box's caption is one the window uses.
TEST(Texts, EveryEntrySaysEachOfItsValues) {
    const std::set<std::string> captions = {"", "Error", "Warning", kWaveSizeError,
                                            kWriteSizeError};
    std::set<std::string> said;
    for (std::size_t i = 0; i < static_cast<std::size_t>(ui::Text::Count); ++i) {
        const auto text = static_cast<ui::Text>(i);
        SCOPED_TRACE(i);
        const std::string a = "<a>", b = "<b>", c = "<c>", d = "<d>", e = "<e>";
        const std::string whole = ui::Say(text, {a, b, c, d, e});
        ASSERT_FALSE(whole.empty());
        EXPECT_EQ(whole.find('{'), std::string::npos) << whole;
        EXPECT_LE(ui::ValuesOf(text), 5u);
        const std::string values[] = {a, b, c, d, e};
        for (std::size_t v = 0; v < 5; ++v)
            EXPECT_EQ(whole.find(values[v]) != std::string::npos, v < ui::ValuesOf(text)) << whole;
        EXPECT_TRUE(said.insert(whole).second) << "said twice: " << whole;
        EXPECT_EQ(captions.count(std::string(ui::CaptionOf(text))), 1u) << ui::CaptionOf(text);
    }
}

TEST(Texts, ValuesStandWhereTheirNumbersSay) {
    EXPECT_EQ(ui::Say(ui::Text::IsRate, {"44100", "48000"}), "is 44100 Hz where W is 48000 Hz");
    EXPECT_EQ(ui::Say(ui::Text::WriteOpenError), kWriteOpenError);
    EXPECT_EQ(ui::CaptionOf(ui::Text::WriteOpenError), "Error");
    EXPECT_EQ(ui::CaptionOf(ui::Text::WaveSizeError), kWaveSizeError);
}

}  // namespace
