#include "cli/AFormat.h"

#include <cstring>

#include "cli/Inputs.h"
#include "cli/Report.h"

namespace cli {

namespace {

// Both tetrahedra's names, as the engine spells them.
std::string CapsuleNames() {
    std::string names;
    for (auto c = static_cast<int>(dsp::Capsule::FLU); c <= static_cast<int>(dsp::Capsule::BRD);
         ++c) {
        names.append(names.empty()                              ? ""
                     : c == static_cast<int>(dsp::Capsule::FLD) ? "; "
                                                                : ", ")
            .append(dsp::CapsuleName(static_cast<dsp::Capsule>(c)));
    }
    return names;
}

std::string CapsuleProblem(const dsp::CapsuleRefusal& refusal) {
    std::string text = "--capsules: ";
    switch (refusal.problem) {
        case dsp::CapsuleProblem::NotFour:
            return text + "name four capsules, separated by commas (" + CapsuleNames() + ")";
        case dsp::CapsuleProblem::UnknownName:
            return text + "'" + refusal.name + "' names no capsule; the capsules are " +
                   CapsuleNames();
        case dsp::CapsuleProblem::Repeated:
            return text + refusal.name + " is named twice";
        case dsp::CapsuleProblem::MixedSets:
            break;
    }
    return text + refusal.name +
           " is of the other tetrahedron than the capsules before it; a microphone's four are " +
           "all of one: " + CapsuleNames();
}

std::string Rows(std::size_t n) { return std::to_string(n) + (n == 1 ? " row" : " rows"); }

std::string MatrixProblem(const dsp::MatrixRefusal& r) {
    const std::string line = "line " + std::to_string(r.line) + ": ";
    switch (r.problem) {
        case dsp::MatrixProblem::Unreadable:
            return std::string("cannot read it: ") + std::strerror(r.error);
        case dsp::MatrixProblem::TooLarge:
            return "it is larger than " + std::to_string(dsp::kMaxMatrixBytes / 1024) +
                   " KiB: no matrix of four rows of four numbers";
        case dsp::MatrixProblem::NotANumber:
            return line + "'" + r.word + "' is not a number";
        case dsp::MatrixProblem::NotFinite:
            return line + "'" + r.word + "' is not a finite number";
        case dsp::MatrixProblem::RowLength:
            return line + "it holds " + std::to_string(r.count) +
                   " numbers; each row holds four, one for each input";
        case dsp::MatrixProblem::TooFewRows:
            return "it holds " + Rows(r.count) + " of numbers; a matrix has four (W, X, Y, Z)";
        case dsp::MatrixProblem::TooManyRows:
            break;
    }
    return line + "a fifth row; a matrix has four (W, X, Y, Z)";
}

}  // namespace

bool AnyGiven(const CapsuleOptions& o) {
    return !o.capsules.empty() || o.inverted || !o.matrix.empty() || o.radiusMm || o.highPass;
}

std::variant<dsp::AFormat, int> AFormatOf(const CapsuleOptions& o) {
    dsp::AFormat a;
    if (!o.capsules.empty()) {
        const auto order = dsp::ParseCapsules(o.capsules);
        if (const auto* refusal = std::get_if<dsp::CapsuleRefusal>(&order)) {
            Diagnose("", CapsuleProblem(*refusal));
            return kUsage;
        }
        a.capsules = std::get<dsp::CapsuleOrder>(order);
    }
    if (!o.matrix.empty()) {
        const auto read = dsp::ReadMatrix(o.matrix);
        if (const auto* refusal = std::get_if<dsp::MatrixRefusal>(&read)) {
            Diagnose(o.matrix, MatrixProblem(*refusal));
            return kFailed;
        }
        a.matrix = std::get<dsp::Matrix>(read);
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

std::string AFormatProblemText(dsp::AFormatProblem why, std::uint32_t rate) {
    if (why == dsp::AFormatProblem::RadiusOutOfRange)
        return "the capsules' radius must be above 0 and at most " +
               std::to_string(static_cast<int>(dsp::kMaxRadius * 1000)) + " mm";
    return "--hpf must be above 0 and below half the inputs' rate of " + std::to_string(rate) +
           " Hz";
}

}  // namespace cli
