// The five slots and the rule that enables Convert.

#include "ui/Window.h"

namespace {

using namespace testwave;

// Steps: "W" chooses a name for slot W, "w" cancels its dialog, "-W" clears it; B is the
// output. After each step, Convert's state and the slot's edit box are as given.
struct Step {
    std::string what;
    bool convertEnabled;
};
struct SlotCase {
    std::string name;
    std::vector<Step> steps;
};
void PrintTo(const SlotCase& c, std::ostream* os) { *os << c.name; }

std::vector<SlotCase> SlotCases() {
    std::vector<SlotCase> cases = {
        {"AllFiveEnable", {{"W", false}, {"X", false}, {"Y", false}, {"Z", false}, {"B", true}}},
        {"OutputFirst", {{"B", false}, {"Z", false}, {"Y", false}, {"X", false}, {"W", true}}},
        {"CancelledDialogsChangeNothing",
         {{"w", false},
          {"W", false},
          {"X", false},
          {"Y", false},
          {"Z", false},
          {"b", false},
          {"B", true},
          {"x", true},
          {"b", true}}},
        {"ClearNeverChosen",
         {{"-W", false},
          {"-B", false},
          {"X", false},
          {"Y", false},
          {"Z", false},
          {"B", false},
          {"-W", false},
          {"W", true}}},
        {"ChoosingAgainKeepsTheSlot",
         {{"W", false},
          {"X", false},
          {"Y", false},
          {"Z", false},
          {"B", true},
          {"W", true},
          {"B", true}}},
    };
    // Clearing any one of the five disables Convert; choosing it again enables it.
    for (char s : std::string("WXYZB"))
        cases.push_back({std::string("Clear") + s,
                         {{"W", false},
                          {"X", false},
                          {"Y", false},
                          {"Z", false},
                          {"B", true},
                          {std::string{'-', s}, false},
                          {std::string{'-', s}, false},
                          {std::string(1, s), true}}});
    return cases;
}

class Slots : public Window, public ::testing::WithParamInterface<SlotCase> {};

TEST_P(Slots, ConvertIsEnabledExactlyWhenAllFiveAreChosen) {
    std::map<char, int> chosen;
    for (const Step& step : GetParam().steps) {
        SCOPED_TRACE(step.what);
        const bool clear = step.what[0] == '-';
        const char letter = static_cast<char>(std::toupper(step.what.back()));
        const bool cancel = !clear && std::islower(step.what[0]);
        const std::string before = Edit(letter)->Text();
        if (clear) {
            ClearButton(letter)->Click();
            EXPECT_EQ(Edit(letter)->Text(), "");
        } else if (cancel) {
            prompts.Cancel();
            LoadButton(letter)->Click();
            EXPECT_EQ(Edit(letter)->Text(), before);
        } else {
            // Appended, for GCC 12's Release build.
            std::string file(1, letter);
            file += std::to_string(++chosen[letter]);
            file += ".wav";
            const fs::path name = dir / file;
            Choose(letter, name);
            EXPECT_EQ(Edit(letter)->Text(), name.string());
        }
        EXPECT_EQ(form.btnConvert->Enabled(), step.convertEnabled);
    }
    EXPECT_TRUE(prompts.Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, Slots, ::testing::ValuesIn(SlotCases()),
                         [](const auto& p) { return p.param.name; });

}  // namespace
