#include "dsp/Capsules.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <numbers>
#include <vector>

namespace dsp {

namespace {

struct CapsuleInfo {
    Capsule capsule;
    std::string_view name;
    // Front, left, up: +1 or -1. Each direction is these over sqrt 3.
    std::array<int, 3> signs;
};

constexpr std::array<CapsuleInfo, 8> kCapsules = {{
    {Capsule::FLU, "FLU", {1, 1, 1}},
    {Capsule::FRD, "FRD", {1, -1, -1}},
    {Capsule::BLD, "BLD", {-1, 1, -1}},
    {Capsule::BRU, "BRU", {-1, -1, 1}},
    {Capsule::FLD, "FLD", {1, 1, -1}},
    {Capsule::FRU, "FRU", {1, -1, 1}},
    {Capsule::BLU, "BLU", {-1, 1, 1}},
    {Capsule::BRD, "BRD", {-1, -1, -1}},
}};

const CapsuleInfo& InfoOf(Capsule c) { return kCapsules[static_cast<std::size_t>(c)]; }

// The product of a capsule's three signs tells its tetrahedron: +1 for FLU's, -1 for FLD's.
int Tetrahedron(Capsule c) {
    const auto& s = InfoOf(c).signs;
    return s[0] * s[1] * s[2];
}

bool SameLetters(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::toupper(static_cast<unsigned char>(x)) ==
               std::toupper(static_cast<unsigned char>(y));
    });
}

}  // namespace

std::string_view CapsuleName(Capsule c) { return InfoOf(c).name; }

std::variant<CapsuleOrder, CapsuleRefusal> ParseCapsules(std::string_view text) {
    CapsuleOrder order{};
    std::size_t count = 0;
    for (std::size_t from = 0; from <= text.size();) {
        const std::size_t comma = std::min(text.find(',', from), text.size());
        const std::string_view name = text.substr(from, comma - from);
        from = comma + 1;
        if (count == order.size()) return CapsuleRefusal{CapsuleProblem::NotFour, {}};
        const auto* info =
            std::find_if(kCapsules.begin(), kCapsules.end(),
                         [&](const CapsuleInfo& i) { return SameLetters(i.name, name); });
        if (info == kCapsules.end())
            return CapsuleRefusal{CapsuleProblem::UnknownName, std::string(name)};
        if (std::find(order.begin(), order.begin() + count, info->capsule) != order.begin() + count)
            return CapsuleRefusal{CapsuleProblem::Repeated, std::string(info->name)};
        if (count != 0 && Tetrahedron(info->capsule) != Tetrahedron(order[0]))
            return CapsuleRefusal{CapsuleProblem::MixedSets, std::string(info->name)};
        order[count++] = info->capsule;
    }
    if (count != order.size()) return CapsuleRefusal{CapsuleProblem::NotFour, {}};
    return order;
}

// Capsule i, pointing along u_i, gives 1/2 + (u_i . s) / 2 of a plane wave from s. The
// corners of a regular tetrahedron sum to nothing and their outer products to 4/3 of the
// identity, so the four capsules sum to 2 whatever s is, and the sum of u_i times capsule i
// is 2/3 of s. FuMa's W is 1/sqrt 2: a quarter of the sum over sqrt 2. X, Y, Z are s itself:
// 3/2 of the weighted sum, each weight being a sign over sqrt 3, so sqrt 3 / 2 of the sum
// of signs times capsules.
Matrix CardioidMatrix(const CapsuleOrder& order) {
    Matrix m{};
    for (std::size_t c = 0; c < order.size(); ++c) {
        const auto& signs = InfoOf(order[c]).signs;
        m[0][c] = 1 / (2 * std::numbers::sqrt2);
        for (std::size_t axis = 0; axis < 3; ++axis)
            m[axis + 1][c] = std::numbers::sqrt3 / 2 * signs[axis];
    }
    return m;
}

namespace {

MatrixRefusal Refused(MatrixProblem problem, std::size_t line, std::string word = {},
                      std::size_t count = 0) {
    return {problem, line, std::move(word), count};
}

bool Separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r'; }

// A number as C writes one, with a '+' allowed in front, or none. One too large for a
// double is taken as the infinity it would round to.
std::optional<double> Number(std::string_view word) {
    if (word.size() > 1 && word[0] == '+' && word[1] != '-') word.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (end != word.data() + word.size()) return std::nullopt;
    if (error == std::errc::result_out_of_range) return HUGE_VAL;
    if (error != std::errc{}) return std::nullopt;
    return value;
}

// The numbers on one line, or why it has none that can be used.
std::variant<std::vector<double>, MatrixRefusal> Numbers(std::string_view line,
                                                         std::size_t number) {
    line = line.substr(0, line.find('#'));
    std::vector<double> values;
    for (std::size_t at = 0; at < line.size();) {
        if (Separator(line[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < line.size() && !Separator(line[end])) ++end;
        const std::string_view word = line.substr(at, end - at);
        at = end;
        const std::optional<double> value = Number(word);
        if (!value) return Refused(MatrixProblem::NotANumber, number, std::string(word));
        if (!std::isfinite(*value))
            return Refused(MatrixProblem::NotFinite, number, std::string(word));
        values.push_back(*value);
    }
    return values;
}

// A pivot at most this part of the largest number is taken as none: the direction it
// stands for would come out 120 dB below the rest, buried in the capsules' noise, where a
// measured matrix's pivots are within a few times one another.
constexpr double kRankTolerance = 1e-6;

// How many dimensions the rows span: Gaussian elimination with full pivoting, which reveals
// the rank of so small a matrix.
std::size_t RankOf(Matrix m) {
    double scale = 0;
    for (const auto& row : m)
        for (const double v : row) scale = std::max(scale, std::abs(v));
    std::size_t rank = 0;
    for (; rank < m.size(); ++rank) {
        std::size_t pivotRow = rank;
        std::size_t pivotColumn = rank;
        for (std::size_t r = rank; r < m.size(); ++r)
            for (std::size_t c = rank; c < m.size(); ++c)
                if (std::abs(m[r][c]) > std::abs(m[pivotRow][pivotColumn])) {
                    pivotRow = r;
                    pivotColumn = c;
                }
        if (!(std::abs(m[pivotRow][pivotColumn]) > kRankTolerance * scale)) break;
        std::swap(m[rank], m[pivotRow]);
        for (auto& row : m) std::swap(row[rank], row[pivotColumn]);
        for (std::size_t r = rank + 1; r < m.size(); ++r) {
            const double factor = m[r][rank] / m[rank][rank];
            for (std::size_t c = rank; c < m.size(); ++c) m[r][c] -= factor * m[rank][c];
        }
    }
    return rank;
}

std::optional<MatrixRefusal> Degenerate(const Matrix& m) {
    const std::size_t rank = RankOf(m);
    if (rank == 0) return Refused(MatrixProblem::AllZero, 0);
    if (rank < m.size()) return Refused(MatrixProblem::Singular, 0, {}, rank);
    return std::nullopt;
}

// A UTF-8 byte-order mark is passed over; UTF-16's, either way round, cannot be read.
std::variant<std::string_view, MatrixRefusal> Unmarked(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) return text.substr(3);
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF"))
        return Refused(MatrixProblem::Utf16, 0);
    return text;
}

}  // namespace

std::variant<Matrix, MatrixRefusal> ParseMatrix(std::string_view marked) {
    const auto unmarked = Unmarked(marked);
    if (const auto* refusal = std::get_if<MatrixRefusal>(&unmarked)) return *refusal;
    const std::string_view text = std::get<std::string_view>(unmarked);
    Matrix m{};
    std::size_t rows = 0;
    std::size_t number = 0;
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t end = std::min(text.find('\n', from), text.size());
        auto parsed = Numbers(text.substr(from, end - from), ++number);
        from = end + 1;
        if (auto* refusal = std::get_if<MatrixRefusal>(&parsed)) return std::move(*refusal);
        const auto& values = std::get<std::vector<double>>(parsed);
        if (values.empty()) continue;
        if (rows == m.size()) return Refused(MatrixProblem::TooManyRows, number);
        if (values.size() != m[rows].size())
            return Refused(MatrixProblem::RowLength, number, {}, values.size());
        std::copy(values.begin(), values.end(), m[rows++].begin());
    }
    if (rows != m.size()) return Refused(MatrixProblem::TooFewRows, 0, {}, rows);
    if (auto refusal = Degenerate(m)) return std::move(*refusal);
    return m;
}

std::optional<AFormatProblem> Check(const AFormat& a, std::uint32_t rate) {
    // Written so that NaN fails each test.
    if (a.radius && !RadiusTaken(*a.radius)) return AFormatProblem::RadiusOutOfRange;
    if (a.highPass && !(*a.highPass > 0 && *a.highPass < rate / 2.0))
        return AFormatProblem::HighPassOutOfRange;
    return std::nullopt;
}

namespace {

// The speed of sound in air at 20 degrees C, in metres per second.
constexpr double kSpeedOfSound = 343.0;

// The non-coincidence correction, with t the time sound takes to cross the radius. A wave
// reaches the capsules facing it first, so the capsules' sums lose their highs: W's diffuse
// level falls and X, Y, Z's rises as the capsules' spacing nears a wavelength. Gerzon's
// filters undo this to second order in s t, W's as (1 + s t + (s t)^2 / 3) / (1 + s t / 3)
// and X, Y, Z's with a squared magnitude of 1 - (2/3) (w t)^2 at low frequencies, but each
// grows with frequency without limit. Far above c / (2 pi r) the capsules add without regard to
// phase: W's diffuse power is then 1/3 of its low-frequency power and X, Y, Z's 3 times it. So W's
// filter keeps Gerzon's numerator and gains a second-order term below that levels it at sqrt 3, its
// first-order term chosen so that the squared magnitude's low-frequency term stays Gerzon's, 1 +
// (2/9) (w t)^2; X, Y, Z's is the first-order shelf that has Gerzon's low-frequency magnitude and
// levels at 1 / sqrt 3.
Biquad WCorrection(double t, double k) {
    const double levelled = t * t / (3 * std::numbers::sqrt3);
    const double first = t * std::sqrt(1.0 / 9 + 2 * levelled / (t * t));
    return Bilinear({1, t, t * t / 3}, {1, first, levelled}, k);
}

Biquad XyzCorrection(double t, double k) {
    return Bilinear({1, t / std::numbers::sqrt3, 0}, {1, t, 0}, k);
}

}  // namespace

AFormatDecoder::AFormatDecoder(const AFormat& a, std::uint32_t rate)
    : matrix_(a.matrix.value_or(CardioidMatrix(a.capsules))),
      corrected_(a.radius.has_value()),
      highPassed_(a.highPass.has_value()) {
    if (a.inverted)
        for (const std::size_t row : {std::size_t{2}, std::size_t{3}})
            for (double& v : matrix_[row]) v = -v;
    const double k = 2.0 * rate;
    if (corrected_) {
        const double t = *a.radius / kSpeedOfSound;
        correction_ = {WCorrection(t, k), XyzCorrection(t, k), XyzCorrection(t, k),
                       XyzCorrection(t, k)};
    }
    if (highPassed_) highPass_.fill(HighPass(*a.highPass, rate));
}

void AFormatDecoder::Process(std::span<double* const, 4> channels, std::size_t frames) {
    for (std::size_t i = 0; i < frames; ++i) {
        const std::array<double, 4> in = {channels[0][i], channels[1][i], channels[2][i],
                                          channels[3][i]};
        for (std::size_t r = 0; r < 4; ++r) {
            const auto& m = matrix_[r];
            const double v = m[0] * in[0] + m[1] * in[1] + m[2] * in[2] + m[3] * in[3];
            // A sample that is no number would stay in the filters' state for the rest of
            // the take: it goes out as it came, in its own frame, and the filters hear
            // silence in its place.
            const bool finite = std::isfinite(v);
            double y = finite ? v : 0;
            if (corrected_) y = correction_[r].Step(y);
            if (highPassed_) y = highPass_[r].Step(y);
            channels[r][i] = finite ? y : v;
        }
    }
    for (Biquad& f : correction_) Settle(f);
    for (Biquad& f : highPass_) Settle(f);
}

}  // namespace dsp
