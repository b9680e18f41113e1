// Gives arbitrary text to the matrix reader. What it takes is four rows of four finite
// numbers, which written out again read back as the same matrix; what it refuses it refuses
// at one of the text's lines, or at none.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <variant>

#include "Expect.h"
#include "dsp/Capsules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto read = dsp::ParseMatrix(text);
    if (const auto* refusal = std::get_if<dsp::MatrixRefusal>(&read)) {
        Expect(refusal->line <=
               static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
        return 0;
    }
    const dsp::Matrix& m = std::get<dsp::Matrix>(read);
    std::string again;
    for (const auto& row : m) {
        for (const double v : row) {
            Expect(std::isfinite(v));
            char number[32];
            std::snprintf(number, sizeof number, "%.17g ", v);
            again += number;
        }
        again += '\n';
    }
    const auto reread = dsp::ParseMatrix(again);
    Expect(std::holds_alternative<dsp::Matrix>(reread) && std::get<dsp::Matrix>(reread) == m);
    return 0;
}
