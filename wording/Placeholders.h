#pragma once

// The rule both front ends' tables of texts keep: a text's "{1}", "{2}" ... stand for its
// values, in that order, numbered from 1 without a gap.

#include <array>
#include <cstddef>
#include <string_view>

namespace wording {

// The highest "{n}" in `words`, or -1 when they are not numbered 1 to n without a gap or
// a stray brace.
constexpr int Placeholders(std::string_view words) {
    std::array<bool, 10> seen{};
    int highest = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] != '{' && words[i] != '}') continue;
        if (words[i] == '}' || i + 2 >= words.size() || words[i + 2] != '}') return -1;
        const int n = words[i + 1] - '0';
        if (n < 1 || n > 9) return -1;
        seen[static_cast<std::size_t>(n)] = true;
        highest = n > highest ? n : highest;
        i += 2;
    }
    for (int n = 1; n <= highest; ++n)
        if (!seen[static_cast<std::size_t>(n)]) return -1;
    return highest;
}

}  // namespace wording
