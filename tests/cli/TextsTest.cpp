// The command's table of texts: every entry says each of its values where it stands, no two
// say the same, and each is said somewhere in the command; names are shown as `ls -b` shows
// them, and take their columns on a terminal.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Texts.h"

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(CommandTexts, EveryEntrySaysEachOfItsValuesAndNoTwoAreAlike) {
    const std::vector<std::string> values = {"<a>", "<b>", "<c>", "<d>", "<e>", "<f>"};
    std::set<std::string> said;
    for (std::size_t i = 0; i < static_cast<std::size_t>(cli::Text::Count); ++i) {
        const auto text = static_cast<cli::Text>(i);
        SCOPED_TRACE(i);
        const std::string whole = cli::Fill(
            cli::WordsOf(text), {values[0], values[1], values[2], values[3], values[4], values[5]});
        ASSERT_FALSE(whole.empty());
        EXPECT_EQ(whole.find_first_of("{}"), std::string::npos) << whole;
        ASSERT_LT(cli::ValuesOf(text), values.size());
        for (std::size_t v = 0; v < values.size(); ++v)
            EXPECT_EQ(whole.find(values[v]) != std::string::npos, v < cli::ValuesOf(text)) << whole;
        EXPECT_TRUE(said.insert(whole).second) << "said twice: " << whole;
    }
}

// Each entry's name, as the enum in cli/Texts.h spells it, stands as `Text::Name` in another
// file of the command: a text nothing says is a text left behind.
TEST(CommandTexts, EveryEntryIsSaidByTheCommand) {
    const std::string header = Slurp(fs::path(AMBIMUX_CLI_DIR) / "Texts.h");
    const std::size_t from = header.find("enum class Text");
    const std::size_t to = header.find("    Count\n", from);
    ASSERT_NE(to, std::string::npos);
    std::istringstream list(header.substr(from, to - from));
    std::string sources;
    for (const auto& entry : fs::directory_iterator(AMBIMUX_CLI_DIR))
        if (entry.path().filename() != "Texts.h") sources += Slurp(entry.path());
    static const std::regex name(R"(\s+([A-Z][A-Za-z]+),)");
    std::size_t names = 0;
    for (std::string line; std::getline(list, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, name)) continue;
        ++names;
        EXPECT_NE(sources.find("Text::" + m[1].str()), std::string::npos)
            << "cli/Texts.h: " << m[1] << " is said nowhere";
    }
    EXPECT_EQ(names, static_cast<std::size_t>(cli::Text::Count));
}

TEST(CommandTexts, ValuesAreShownSafelyAndWordedTextsAsTheyAre) {
    EXPECT_EQ(cli::Say<cli::Text::UnknownOption>("-\n-"), "unknown option '-\\n-'");
    EXPECT_EQ(cli::Say<cli::Text::Diagnostic>(cli::Worded{"one\ntwo"}), "ambimux: one\ntwo");
    EXPECT_EQ(cli::HelpHint(), "Run 'ambimux --help' for more information.");
    EXPECT_EQ(cli::HelpHint("split"), "Run 'ambimux split --help' for more information.");
}

TEST(CommandTexts, NamesAreShownAsLsDashBShowsThem) {
    const struct {
        std::string name;
        std::string shown;
        std::size_t columns;
    } cases[] = {
        {"T1_W.wav", "T1_W.wav", 8},
        {"a\nb", "a\\nb", 4},
        {"tab\there", "tab\\there", 9},
        {"\033[31mred", "\\033[31mred", 11},
        {"back\\slash", "back\\\\slash", 11},
        {"del\x7f", "del\\177", 7},
        {"\r\a\b\f\v", "\\r\\a\\b\\f\\v", 10},
        // A stray byte, a cut-off sequence, an overlong one, a surrogate, and a control of
        // the second set, each byte in octal.
        {"\xff", "\\377", 4},
        {"\xc3", "\\303", 4},
        {"\xc0\xaf", "\\300\\257", 8},
        {"\xed\xa0\x80", "\\355\\240\\200", 12},
        {"\xc2\x9b"
         "2J",
         "\\302\\2332J", 10},
        // Letters of any script stay as they are, the wide ones two columns each, a
        // combining accent none.
        {"Grüße", "Grüße", 5},
        {"日本語", "日本語", 6},
        {"e\xcc\x81", "e\xcc\x81", 1},
        {"🎤", "🎤", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(cli::Shown(c.name), c.shown);
        EXPECT_EQ(cli::ColumnsOf(cli::Shown(c.name)), c.columns);
    }
}

}  // namespace
