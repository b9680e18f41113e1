#pragma once

// A-format: the four capsule signals of a tetrahedral microphone, turned into first-order
// B-format (FuMa W X Y Z; the AmbiX form follows from it as for any first-order set). The
// capsules are taken as ideal cardioids at the corners of a regular tetrahedron, unless a
// measured matrix says otherwise; their distance from the centre, when given, is corrected
// for by a filter on W and one on X, Y and Z.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dsp/Filters.h"

namespace dsp {

// Where a capsule points: front or back, left or right, up or down. The first four are one
// tetrahedron, the last four the other; a microphone's capsules are all of one.
enum class Capsule : std::uint8_t { FLU, FRD, BLD, BRU, FLD, FRU, BLU, BRD };

// Its name as a user writes it: "FLU" and so on.
std::string_view CapsuleName(Capsule c);

// Which capsule each of the four inputs is, in the order they are given.
using CapsuleOrder = std::array<Capsule, 4>;
inline constexpr CapsuleOrder kUsualCapsules = {Capsule::FLU, Capsule::FRD, Capsule::BLD,
                                                Capsule::BRU};

// Why a list of capsule names is not an order of one tetrahedron's four.
enum class CapsuleProblem : std::uint8_t { NotFour, UnknownName, Repeated, MixedSets };
struct CapsuleRefusal {
    CapsuleProblem problem;
    // The name at fault, where one is.
    std::string name;
};

// Four names separated by commas, in any case: "FLD,FRU,BLU,BRD".
std::variant<CapsuleOrder, CapsuleRefusal> ParseCapsules(std::string_view text);

// Rows W X Y Z in FuMa's scale (W at -3 dB), columns the four inputs as given: row r of
// the output is the sum over c of m[r][c] times input c.
using Matrix = std::array<std::array<double, 4>, 4>;

// What ideal cardioids in `order` give: a plane wave comes out exactly as the FuMa encoding
// equations say, at frequencies low enough for the capsules to be taken as coincident.
Matrix CardioidMatrix(const CapsuleOrder& order);

// Why a matrix file's text was refused.
enum class MatrixProblem : std::uint8_t {
    Utf16,        // written in UTF-16, as some editors save "Unicode" text
    NotANumber,   // `word` on `line`
    NotFinite,    // `word` on `line`: infinite or NaN
    RowLength,    // `line` holds `count` numbers, not four
    TooFewRows,   // `count` rows in all
    TooManyRows,  // a fifth row, on `line`
    AllZero,      // every number 0
    Singular,     // its rows span only `count` dimensions of the four
};
struct MatrixRefusal {
    MatrixProblem problem;
    // Counted from 1; 0 where the fault is of the whole file.
    std::size_t line = 0;
    std::string word;
    std::size_t count = 0;
};

// Four rows of four numbers, separated by spaces, tabs or commas. Blank lines and anything
// after a '#' are passed over, so a calibration sheet may say what it is; so is a UTF-8
// byte-order mark at the start, which some editors write. A matrix that loses some
// direction of sound (its rank below four) is refused: no microphone's capsules are that.
std::variant<Matrix, MatrixRefusal> ParseMatrix(std::string_view text);

// How a job turns its four inputs into B-format.
struct AFormat {
    CapsuleOrder capsules = kUsualCapsules;
    // Hung upside down: turned half a turn about its front axis, so that what its capsules
    // call left and up are right and down.
    bool inverted = false;
    // A measured matrix, used as written in place of CardioidMatrix(capsules).
    std::optional<Matrix> matrix;
    // The capsules' distance from the centre in metres; no correction when not given.
    std::optional<double> radius;
    // The corner of a second-order high-pass on every output channel, in Hz.
    std::optional<double> highPass;
};

// The radii taken, in metres. The correction acts about c / (2 pi r): past 100 mm that is
// below 550 Hz, where the capsules are no coincident array to correct; below 1 mm it is
// above 54 kHz, past anything a capsule picks up, and the filters' terms in r squared
// lose their precision, then vanish (a radius of 1e-160 mm makes W no number at all).
inline constexpr double kMinRadius = 0.001;
inline constexpr double kMaxRadius = 0.1;

// Whether `metres` is in that range; NaN is not.
constexpr bool RadiusTaken(double metres) { return metres >= kMinRadius && metres <= kMaxRadius; }

enum class AFormatProblem : std::uint8_t {
    RadiusOutOfRange,    // not from kMinRadius to kMaxRadius
    HighPassOutOfRange,  // not above 0 and below half the rate
};
std::optional<AFormatProblem> Check(const AFormat& a, std::uint32_t rate);

// Turns blocks of the four inputs into W X Y Z, carrying the filters' state from one block
// to the next: a take is the same however it is cut into blocks.
class AFormatDecoder {
  public:
    // `a` has passed Check at `rate`.
    AFormatDecoder(const AFormat& a, std::uint32_t rate);

    // `frames` samples of each input, channels[c] holding input c's, become W X Y Z in
    // place: channels[0] holds W afterwards, and so on.
    void Process(std::span<double* const, 4> channels, std::size_t frames);

  private:
    Matrix matrix_;
    bool corrected_;
    std::array<Biquad, 4> correction_;
    bool highPassed_;
    std::array<Biquad, 4> highPass_;
};

}  // namespace dsp
