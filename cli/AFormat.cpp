#include "cli/AFormat.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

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
    const auto onLine = [&r](const std::string& problem) {
        return Say<Text::MatrixLine>(std::to_string(r.line), Worded{problem});
    };
    switch (r.problem) {
        case dsp::MatrixProblem::Utf16:
            return Say<Text::MatrixWideText>();
        case dsp::MatrixProblem::NotANumber:
            return onLine(Say<Text::MatrixNotANumber>(r.word));
        case dsp::MatrixProblem::NotFinite:
            return onLine(Say<Text::MatrixNotFinite>(r.word));
        case dsp::MatrixProblem::RowLength:
            return onLine(Say<Text::MatrixRowLength>(std::to_string(r.count)));
        case dsp::MatrixProblem::TooFewRows:
            return Say<Text::MatrixTooFewRows>(Rows(r.count));
        case dsp::MatrixProblem::TooManyRows:
            return onLine(Say<Text::MatrixFifthRow>());
        case dsp::MatrixProblem::AllZero:
            return Say<Text::MatrixAllZero>();
        case dsp::MatrixProblem::Singular:
            break;
    }
    return Say<Text::MatrixSingular>(std::to_string(r.count));
}

std::string RadiusProblem(double metres) {
    using wording::Millimetres;
    return Say<Text::RadiusOutOfRange>(Millimetres(metres), Millimetres(dsp::kMinRadius),
                                       Millimetres(dsp::kMaxRadius));
}

// A matrix file is small: more than this is no matrix.
constexpr std::size_t kMaxMatrixBytes = 64 * 1024;
// How long a read waits before it says it is waiting, and between looks for a stop signal
// that came just before the wait began.
constexpr int kWaitMs = 1000;

int Unreadable(const std::string& file, int error) {
    Diagnose(file, Say<Text::MatrixUnreadable>(std::strerror(error)));
    return kFailed;
}

struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
};

// The matrix file's text, or the exit status of what stopped it, said. A pipe or FIFO
// (`--matrix <(...)`) is read as it is written; its writer may come late or never, so the
// read waits where a stop signal still ends it, as it ends a job.
std::variant<std::string, int> MatrixText(const std::string& file) {
    // Opening a FIFO without O_NONBLOCK waits for a writer in the kernel.
    const Descriptor in{open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (in.fd < 0) return Unreadable(file, errno);
    std::string text;
    std::array<char, 4096> buffer{};
    bool told = false;
    while (text.size() <= kMaxMatrixBytes) {
        if (StopSignal() != 0) return Stopped(file, Say<Text::InterruptedNothingWritten>());
        pollfd ready{in.fd, POLLIN, 0};
        const int polled = poll(&ready, 1, kWaitMs);
        if (polled < 0 && errno != EINTR) return Unreadable(file, errno);
        if (polled == 0 && !std::exchange(told, true)) Diagnose(file, Say<Text::MatrixWaiting>());
        if (polled <= 0) continue;
        const ssize_t got = read(in.fd, buffer.data(), buffer.size());
        if (got == 0) return text;
        if (got > 0)
            text.append(buffer.data(), static_cast<std::size_t>(got));
        else if (errno != EAGAIN && errno != EINTR)
            return Unreadable(file, errno);
    }
    Diagnose(file, Say<Text::MatrixTooLarge>(std::to_string(kMaxMatrixBytes / 1024)));
    return kFailed;
}

// The matrix the file holds, or the exit status of its refusal, said.
std::variant<dsp::Matrix, int> MatrixIn(const std::string& file) {
    const auto text = MatrixText(file);
    if (const int* refused = std::get_if<int>(&text)) return *refused;
    const auto matrix = dsp::ParseMatrix(std::get<std::string>(text));
    if (const auto* refusal = std::get_if<dsp::MatrixRefusal>(&matrix)) {
        Diagnose(file, MatrixProblem(*refusal));
        return kFailed;
    }
    return std::get<dsp::Matrix>(matrix);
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
            Misused(Say<Text::CapsulesOption>(Worded{CapsuleProblemText(*refusal)}), command);
        }
        a.capsules = std::get<dsp::CapsuleOrder>(order);
    }
    if (!o.matrix.empty()) {
        const auto read = MatrixIn(o.matrix);
        if (const int* refused = std::get_if<int>(&read)) return *refused;
        a.matrix = std::get<dsp::Matrix>(read);
    }
    a.inverted = o.inverted;
    if (o.radiusMm) {
        a.radius = *o.radiusMm / 1000;
        if (!dsp::RadiusTaken(*a.radius)) Misused(RadiusProblem(*a.radius), command);
    }
    a.highPass = o.highPass;
    return a;
}

int SayUncorrected(const std::optional<dsp::AFormat>& a, int status) {
    if (a && !a->radius) Diagnose("", Say<Text::NoRadius>());
    return status;
}

std::string AFormatProblemText(const bformat::event::AFormatUnusable& e) {
    if (e.why == dsp::AFormatProblem::RadiusOutOfRange) return RadiusProblem(e.value);
    return Say<Text::HighPassOutOfRange>(std::to_string(e.rate));
}

}  // namespace cli
