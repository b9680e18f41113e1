/*
 * Fills the command's texts with their values and makes those values fit for a terminal. Say calls
 * Fill, which copies a text's words and puts each value in its place, through Shown unless it is
 * Worded. Shown and ColumnsOf both walk a string with Character, so that a sequence kept whole by
 * the one is measured as one character by the other.
 */
#include "cli/Texts.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "wave/DrelWaveFile.h"
#include "wave/Reason.h"

namespace cli {

namespace {

// The letters C writes for the control characters that have one, as `ls -b` does.
char EscapeLetter(unsigned char c) {
    switch (c) {
        case '\a':
            return 'a';
        case '\b':
            return 'b';
        case '\f':
            return 'f';
        case '\n':
            return 'n';
        case '\r':
            return 'r';
        case '\t':
            return 't';
        case '\v':
            return 'v';
        case '\\':
            return '\\';
        default:
            return 0;
    }
}

// Three digits at most, since a byte ends at 377: the escape character 0x1B becomes \033. The
// backslash, digits and closing null need five of the eight places.
void Octal(std::string& out, unsigned char c) {
    char text[8];
    std::snprintf(text, sizeof text, "\\%03o", static_cast<unsigned>(c));
    out += text;
}

// The length of the UTF-8 sequence at the start of `s` and the character it encodes; 0
// where it is no character a terminal shows: a stray byte, an overlong or cut-off
// sequence, a surrogate, or a control of the second set (U+0080 to U+009F).
std::size_t Character(std::string_view s, char32_t& c) {
    // Reads the first byte unchecked, so `s` must not be empty. Leads 0xC0, 0xC1 and those above
    // 0xF4 begin no valid sequence and leave the length 0.
    const auto lead = static_cast<unsigned char>(s[0]);
    std::size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    if (length == 0 || s.size() < length) return 0;
    // The mask keeps the lead's payload bits. For C3 A9 it is 0x1F, leaving 3; the next byte adds
    // 0x29, so 3 << 6 | 0x29 gives U+00E9.
    c = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(s[i]);
        if ((next & 0xC0) != 0x80) return 0;
        c = c << 6 | (next & 0x3F);
    }
    // The least character that needs each length, indexed by it: E0 80 80 decodes to 0, below
    // 0x800, and is refused as overlong.
    constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool valid = c >= kLeast[length] && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
    return valid && c > 0x9F ? length : 0;
}

// The East Asian wide and full-width characters, which take two columns, and the combining
// marks, which take none.
std::size_t Columns(char32_t c) {
    if (c >= 0x300 && c <= 0x36F) return 0;
    constexpr char32_t kWide[][2] = {{0x1100, 0x115F},   {0x2E80, 0x303E},  {0x3041, 0x33FF},
                                     {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},  {0xA000, 0xA4CF},
                                     {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},  {0xFE30, 0xFE4F},
                                     {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},  {0x1F300, 0x1F64F},
                                     {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD}};
    for (const auto& range : kWide)
        if (c >= range[0] && c <= range[1]) return 2;
    return 1;
}

}  // namespace

// Appended values are not scanned again, so a file name holding "{2}" stays as it is.
std::string Fill(std::string_view words, std::initializer_list<Value> values) {
    std::string said;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] != '{') {
            said += words[i];
            continue;
        }
        // A single digit is read, so a text can number its values up to 9. Say has checked that
        // the value exists.
        const Value& value = *(values.begin() + (words[i + 1] - '1'));
        said += value.IsWorded() ? std::string(value.Chars()) : Shown(value.Chars());
        // With the loop's own step this passes the three characters of "{1}".
        i += 2;
    }
    return said;
}

std::string Shown(std::string_view name) {
    std::string shown;
    for (std::size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        char32_t character = 0;
        const std::size_t length = c >= 0x80 ? Character(name.substr(i), character) : 0;
        if (length != 0) {
            shown += name.substr(i, length);
            i += length;
            continue;
        }
        // The backslash is kept out of the plain characters and doubled below; otherwise a name
        // holding a backslash and an n would look like one holding a newline.
        if (c >= 0x20 && c < 0x7F && c != '\\')
            shown += name[i];
        else if (const char letter = EscapeLetter(c))
            shown.append(1, '\\').append(1, letter);
        else
            Octal(shown, c);
        ++i;
    }
    return shown;
}

std::size_t ColumnsOf(std::string_view shown) {
    std::size_t columns = 0;
    for (std::size_t i = 0; i < shown.size();) {
        // A byte that begins no character counts as one column, and the walk resumes at the next
        // byte.
        char32_t c = static_cast<unsigned char>(shown[i]);
        const std::size_t length = c >= 0x80 ? Character(shown.substr(i), c) : 0;
        columns += length == 0 ? 1 : Columns(c);
        i += length == 0 ? 1 : length;
    }
    return columns;
}

std::string HelpHint(std::string_view command) {
    std::string line = "ambimux";
    if (!command.empty()) line.append(" ").append(command);
    return Say<Text::RunHelp>(line);
}

std::string Plural(std::size_t n, const char* one) {
    std::string text = std::to_string(n);
    text += ' ';
    text += one;
    if (n != 1) text += 's';
    return text;
}

std::string InputProblem(const DrelWaveFile& wave) {
    return InputProblem(bformat::FailureOf(wave));
}

std::string InputProblem(const bformat::FileFailure& failure) {
    // Comes before the test for an unopened file, so a pipe gets the advice whichever way it
    // failed.
    if (failure.system == ESPIPE) return Say<Text::NotSeekable>();
    if (failure.unopened) return Say<Text::CannotBeOpened>(std::strerror(failure.system));
    return wave::WithReason(failure.text, failure.system);
}

}  // namespace cli
