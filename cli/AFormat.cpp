#include "cli/AFormat.h"

#include <cstring>

#include "cli/Inputs.h"
#include "cli/Report.h"

namespace cli {

namespace {

// Both tetrahedra's names, as the engine spells them.
std::string CapsuleNames() {
    std::string names;
    for (auto c = static_cast<int>(bformat::Capsule::FLU);
         c <= static_cast<int>(bformat::Capsule::BRD); ++c) {
        names
            .append(names.empty()                                  ? ""
                    : c == static_cast<int>(bformat::Capsule::FLD) ? "; "
                                                                   : ", ")
            .append(bformat::CapsuleName(static_cast<bformat::Capsule>(c)));
    }
    return names;
}

std::string CapsuleProblem(const bformat::CapsuleRefusal& refusal) {
    std::string text = "--capsules: ";
    switch (refusal.problem) {
        case bformat::CapsuleProblem::NotFour:
            return text + "name four capsules, separated by commas (" + CapsuleNames() + ")";
        case bformat::CapsuleProblem::UnknownName:
            return text + "'" + refusal.name + "' names no capsule; the capsules are " +
                   CapsuleNames();
        case bformat::CapsuleProblem::Repeated:
            return text + refusal.name + " is named twice";
        case bformat::CapsuleProblem::MixedSets:
            break;
    }
    return text + refusal.name +
           " is of the other tetrahedron than the capsules before it; a microphone's four are " +
           "all of one: " + CapsuleNames();
}

std::string Rows(std::size_t n) { return std::to_string(n) + (n == 1 ? " row" : " rows"); }

std::string MatrixProblem(const bformat::MatrixRefusal& r) {
    const std::string line = "line " + std::to_string(r.line) + ": ";
    switch (r.problem) {
        case bformat::MatrixProblem::Unreadable:
            return std::string("cannot read it: ") + std::strerror(r.error);
        case bformat::MatrixProblem::TooLarge:
            return "it is larger than " + std::to_string(bformat::kMaxMatrixBytes / 1024) +
                   " KiB: no matrix of four rows of four numbers";
        case bformat::MatrixProblem::NotANumber:
            return line + "'" + r.word + "' is not a number";
        case bformat::MatrixProblem::NotFinite:
            return line + "'" + r.word + "' is not a finite number";
        case bformat::MatrixProblem::RowLength:
            return line + "it holds " + std::to_string(r.count) +
                   " numbers; each row holds four, one for each input";
        case bformat::MatrixProblem::TooFewRows:
            return "it holds " + Rows(r.count) + " of numbers; a matrix has four (W, X, Y, Z)";
        case bformat::MatrixProblem::TooManyRows:
            break;
    }
    return line + "a fifth row; a matrix has four (W, X, Y, Z)";
}

}  // namespace

bool AnyGiven(const CapsuleOptions& o) {
    return !o.capsules.empty() || o.inverted || !o.matrix.empty() || o.radiusMm || o.highPass;
}

std::variant<bformat::AFormat, int> AFormatOf(const CapsuleOptions& o) {
    bformat::AFormat a;
    if (!o.capsules.empty()) {
        const auto order = bformat::ParseCapsules(o.capsules);
        if (const auto* refusal = std::get_if<bformat::CapsuleRefusal>(&order)) {
            Diagnose("", CapsuleProblem(*refusal));
            return kUsage;
        }
        a.capsules = std::get<bformat::CapsuleOrder>(order);
    }
    if (!o.matrix.empty()) {
        const auto read = bformat::ReadMatrix(o.matrix);
        if (const auto* refusal = std::get_if<bformat::MatrixRefusal>(&read)) {
            Diagnose(o.matrix, MatrixProblem(*refusal));
            return kFailed;
        }
        a.matrix = std::get<bformat::Matrix>(read);
    }
    a.inverted = o.inverted;
    if (o.radiusMm) a.radius = *o.radiusMm / 1000;
    a.highPass = o.highPass;
    if (!a.radius)
        Diagnose("",
                 "note: no --radius given: the capsules are taken as coincident, and their "
                 "spacing is not corrected for");
    return a;
}

std::string AFormatProblemText(bformat::AFormatProblem why, std::uint32_t rate) {
    if (why == bformat::AFormatProblem::RadiusOutOfRange)
        return "the capsules' radius must be above 0 and at most " +
               std::to_string(static_cast<int>(bformat::kMaxRadius * 1000)) + " mm";
    return "--hpf must be above 0 and below half the inputs' rate of " + std::to_string(rate) +
           " Hz";
}

}  // namespace cli
