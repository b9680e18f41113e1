#pragma once

// Every text the window says, in one table: the message boxes with their captions, and the
// status line under the progress bar. A text's "{1}", "{2}" ... stand for the values it is
// given, in that order; the table is checked at compile time to number them from 1 without
// a gap, so a text and the values given to it cannot drift apart unseen.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace ui {

enum class Text : std::uint8_t {
    // The boxes the window has always shown, in their own words and captions.
    WriteOpenError,
    WaveSizeError,
    WriteSizeError,
    // Refusals before anything is written.
    InputOpenFailed,
    InputUnsuitable,
    HasChannels,
    IsSamples,
    IsRate,
    UnlikeTheFileBefore,
    RateUnusable,
    OutputIsInput,
    OutputTooLarge,
    WouldClip,
    CapsulesToQuad,
    RadiusNotANumber,
    RadiusOutOfRange,
    NotASet,
    NamesDisagree,
    NamedFor,
    ChannelsMissing,
    ChannelMissing,
    CapsulesMisnumbered,
    CapsuleNumberedFor,
    CapsulesNamedAsChannels,
    NamedChannel,
    InputTwice,
    PartTwice,
    // Failures on the way: nothing is written.
    WriteFailed,
    CloseFailed,
    ConversionStopped,
    PeakStopped,
    Silent,
    // Written, with a word of warning.
    NotDurable,
    ClippedSamples,
    NotANumber,
    ClippedWarning,
    NormVal,
    // The status line.
    Converting,
    Measuring,
    Wrote,
    NothingWritten,
    FormatsDiffer,
    SizeUnknown,
    CutShort,
    ShortInput,
    WLostSamples,
    LongInput,
    CapsuleLong,
    ChunkTooLarge,
    BextTooShort,
    IxmlMalformed,
    TimeReferenceDiffers,
    TimeCodeNotCarried,
    PartDoesNotContinue,
    NoTake,
    TakeIncomplete,
    TakeAmbiguous,
    NotAWaveName,
    NotChannelsOfOneTake,
    NothingFilled,
    SlotsFull,
    NoRadius,
    SameSamples,
    LevelsDisagree,
    LikeCapsules,
    AmbixNamedAmb,
    // The panel: a look at the sound field of what was written, or of a file dropped.
    Looking,
    LookTitle,
    LookInputsTitle,
    LookStopped,
    LookChannel,
    LookDirection,
    LookLevels,
    LookLevelsUnclear,
    NoConvention,
    LookMismatch,
    Count
};

// A message box's caption, or empty for a text of the status line.
std::string_view CaptionOf(Text text);

// The text with each "{n}" replaced by the n-th of `values`.
std::string Say(Text text, std::initializer_list<std::string> values = {});

// How many values the text takes.
std::size_t ValuesOf(Text text);

}  // namespace ui
