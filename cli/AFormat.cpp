/*
 * Turns the options as typed into a dsp::AFormat, or into an exit status once the refusal has been
 * said. Capsule names are parsed before the matrix is read, and the first refusal ends the work.
 * The radius and high-pass are passed on without a range check; AFormatProblemText words the
 * engine's refusal of them.
 */
#include "cli/AFormat.h"

#include <cstring>

#include "cli/Inputs.h"
#include "cli/Report.h"
#include "cli/Texts.h"

namespace cli {

namespace {

// Both tetrahedra's names, as the engine spells them.
std::string CapsuleNames() {
    std::string names;
    // Counts from FLU to BRD, so the enumerators' values must stay consecutive, with FLD first of
    // the second tetrahedron: a semicolon goes before it, commas elsewhere.
    for (auto c = static_cast<int>(dsp::Capsule::FLU); c <= static_cast<int>(dsp::Capsule::BRD);
         ++c) {
        names.append(names.empty()                              ? ""
                     : c == static_cast<int>(dsp::Capsule::FLD) ? "; "
                                                                : ", ")
            .append(dsp::CapsuleName(static_cast<dsp::Capsule>(c)));
    }
    return names;
}

std::string CapsuleProblemText(const dsp::CapsuleRefusal& refusal) {
    switch (refusal.problem) {
        case dsp::CapsuleProblem::NotFour:
            return Say<Text::NameFourCapsules>(CapsuleNames());
        case dsp::CapsuleProblem::UnknownName:
            return Say<Text::UnknownCapsule>(refusal.name, CapsuleNames());
        case dsp::CapsuleProblem::Repeated:
            return Say<Text::CapsuleTwice>(refusal.name);
        case dsp::CapsuleProblem::MixedSets:
            // Worded after the switch, so that every path returns a string while a compiler can
            // still warn of an enumerator without a case.
            break;
    }
    return Say<Text::CapsulesMixed>(refusal.name, CapsuleNames());
}

std::string Rows(std::size_t n) {
    return n == 1 ? Say<Text::OneRow>(std::to_string(n)) : Say<Text::Rows>(std::to_string(n));
}

std::string MatrixProblem(const dsp::MatrixRefusal& r) {
    // For problems found on one line of the matrix; an unreadable or oversized file, or too few
    // rows, is said without a line number.
    const auto onLine = [&r](const std::string& problem) {
        return Say<Text::MatrixLine>(std::to_string(r.line), Worded{problem});
    };
    switch (r.problem) {
        case dsp::MatrixProblem::Unreadable:
            return Say<Text::MatrixUnreadable>(std::strerror(r.error));
        case dsp::MatrixProblem::TooLarge:
            return Say<Text::MatrixTooLarge>(std::to_string(dsp::kMaxMatrixBytes / 1024));
        case dsp::MatrixProblem::NotANumber:
            return onLine(Say<Text::MatrixNotANumber>(r.word));
        case dsp::MatrixProblem::NotFinite:
            return onLine(Say<Text::MatrixNotFinite>(r.word));
        case dsp::MatrixProblem::RowLength:
            return onLine(Say<Text::MatrixRowLength>(std::to_string(r.count)));
        case dsp::MatrixProblem::TooFewRows:
            return Say<Text::MatrixTooFewRows>(Rows(r.count));
        case dsp::MatrixProblem::TooManyRows:
            break;
    }
    return onLine(Say<Text::MatrixFifthRow>());
}

}  // namespace

bool AnyGiven(const CapsuleOptions& o) {
    // The radius and high-pass are tested for presence, not value, so a 0 still counts as given.
    return !o.capsules.empty() || o.inverted || !o.matrix.empty() || o.radiusMm || o.highPass;
}

std::variant<dsp::AFormat, int> AFormatOf(const CapsuleOptions& o, std::string_view command) {
    dsp::AFormat a;
    if (!o.capsules.empty()) {
        const auto order = dsp::ParseCapsules(o.capsules);
        if (const auto* refusal = std::get_if<dsp::CapsuleRefusal>(&order)) {
            return Misused(Say<Text::CapsulesOption>(Worded{CapsuleProblemText(*refusal)}),
                           command);
        }
        a.capsules = std::get<dsp::CapsuleOrder>(order);
    }
    if (!o.matrix.empty()) {
        const auto read = dsp::ReadMatrix(o.matrix);
        if (const auto* refusal = std::get_if<dsp::MatrixRefusal>(&read)) {
            // Told against the matrix file's name and ended with kFailed, where bad capsule names
            // are a misuse of the command.
            Diagnose(o.matrix, MatrixProblem(*refusal));
            return kFailed;
        }
        a.matrix = std::get<dsp::Matrix>(read);
    }
    a.inverted = o.inverted;
    // From millimetres to metres: 14.5 becomes 0.0145.
    if (o.radiusMm) a.radius = *o.radiusMm / 1000;
    a.highPass = o.highPass;
    // Only a notice: the request is still returned.
    if (!a.radius) Diagnose("", Say<Text::NoRadius>());
    return a;
}

std::string AFormatProblemText(dsp::AFormatProblem why, std::uint32_t rate) {
    // Any reason but the radius is worded as the high-pass. The radius limit is held in metres and
    // said in whole millimetres.
    if (why == dsp::AFormatProblem::RadiusOutOfRange)
        return Say<Text::RadiusOutOfRange>(
            std::to_string(static_cast<int>(dsp::kMaxRadius * 1000)));
    return Say<Text::HighPassOutOfRange>(std::to_string(rate));
}

}  // namespace cli
