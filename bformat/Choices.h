#pragma once

// What a front end offers of the output, each choice once with everything known of it: the
// forms a set is written as, and the samples it is written in. The command's options and
// the window's radio groups list them from here, in the same order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "bformat/Layout.h"
#include "wave/SampleFormat.h"
#include "wave/WaveFormat.h"

namespace bformat {

// What the output is written as; the first three are the forms of one file that both
// front ends offer, in the order they offer them.
enum class Form : std::uint8_t {
    Quad,   // four speakers: front left, front right, back left, back right
    Fuma,   // B-format, the set's channels in FuMa order
    Ambix,  // the full-sphere sets in ACN order with SN3D weights
    Split,  // each channel a mono file of its own
    Look,   // nothing: the source's channels are read as they stand, for their sound field
};

struct OutputForm {
    Form form;
    // As the command names it: join's `--quad`, convert's `--to fuma`.
    std::string_view name;
    // As the window's choice shows it.
    std::string_view caption;
    // `.amb` names a FuMa B-format file and nothing else, so that AmbiX or quad is never
    // taken for FuMa by its name.
    std::string_view extension;
    // Of the channels written: quad's speaker feeds are FuMa's first order as it stands. A
    // split or a look keeps a source's own; mono inputs are read as FuMa, in FuMa's order.
    Convention convention;
    wave::Marking marking;
    // The save dialog's choice for files of this form: a caption and a pattern.
    std::string_view filter;
    // Whether the front ends offer it as a form of the output, by its caption.
    constexpr bool Offered() const { return !caption.empty(); }
};

inline constexpr std::array kOutputForms{
    OutputForm{Form::Quad, "quad", "Quad", ".wav", Convention::Fuma, wave::Marking::Quad,
               "Wave File|*.wav"},
    OutputForm{Form::Fuma, "fuma", "B-Format", ".amb", Convention::Fuma, wave::Marking::BFormat,
               "B-Format|*.amb"},
    OutputForm{Form::Ambix, "ambix", "AmbiX", ".wav", Convention::Ambix, wave::Marking::Plain,
               "Wave File|*.wav"},
    OutputForm{Form::Split, "", "", ".wav", Convention::Fuma, wave::Marking::Simplest, ""},
    OutputForm{Form::Look, "", "", "", Convention::Fuma, wave::Marking::BFormat, ""},
};

constexpr bool InOrder() {
    for (std::size_t i = 0; i < kOutputForms.size(); ++i)
        if (static_cast<std::size_t>(kOutputForms[i].form) != i) return false;
    return true;
}
static_assert(InOrder(), "kOutputForms is indexed by Form");

constexpr const OutputForm& Described(Form form) {
    return kOutputForms[static_cast<std::size_t>(form)];
}

// Where the output's samples are chosen: none for the inputs' widest, which holds every
// input sample exactly.
struct SampleChoice {
    std::optional<wave::SampleFormat> samples;
    // As the command's --bits names it; none for the inputs' widest, its default.
    std::string_view name;
    // As the window's choice shows it.
    std::string_view caption;
};

inline constexpr std::array kSampleChoices{
    SampleChoice{std::nullopt, "", "As the inputs"},
    SampleChoice{wave::kInt16, "16", "16-bit"},
    SampleChoice{wave::kInt24, "24", "24-bit"},
    SampleChoice{wave::kInt32, "32", "32-bit"},
    SampleChoice{wave::kFloat32, "float", "32-bit float"},
};

}  // namespace bformat
