/*
 * Prints what each WAVE file's header says, what follows from it, such as frames and duration, and
 * what a recorder left in the bext and iXML chunks. Files are opened, described and closed one at
 * a time; one that does not open is diagnosed, the rest still follow, and the status ends as
 * kFailed. Describe needs an open file and hands it on to the helpers that read further chunks.
 * Oddities in a file that opens, such as data cut short or iXML that does not parse, are printed
 * as part of its description and leave the status alone.
 */
#include "cli/Info.h"

#include <cinttypes>
#include <cstdio>
#include <optional>
#include <string>

#include "cli/Report.h"
#include "cli/Status.h"
#include "cli/Stdout.h"
#include "cli/Texts.h"
#include "meta/Bext.h"
#include "meta/Ixml.h"
#include "wave/ChunkIds.h"
#include "wave/DrelWaveFile.h"

namespace cli {

namespace {

// Lists the set bits from the lowest up: 0x5 gives the names of bits 0 and 2. A bit beyond the
// table of names is shown by its number, so nothing in the mask is dropped.
std::string MaskText(std::uint32_t mask) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%" PRIX32, mask);
    // A zero mask is legal in an extensible header and leaves the channels without speakers, so it
    // gets words of its own instead of empty brackets.
    if (mask == 0) return std::string(hex) + " (no speaker positions)";
    std::string names;
    for (unsigned bit = 0; bit < 32; ++bit) {
        if ((mask >> bit & 1u) == 0) continue;
        if (!names.empty()) names += ", ";
        names += bit < SPEAKER_NAMES.size() ? std::string(SPEAKER_NAMES[bit])
                                            : "unknown bit " + std::to_string(bit);
    }
    return std::string(hex) + " (" + names + ")";
}

std::string ContainerText(wave::Container container) {
    switch (container) {
        case wave::Container::Rf64:
            return "RF64";
        case wave::Container::Bw64:
            return "BW64";
        case wave::Container::Riff:
            break;
    }
    return "RIFF";
}

// Any tag other than the two named shows as extensible, so this suits only a file whose tag is one
// of the three.
std::string TagText(std::uint16_t tag) {
    switch (tag) {
        case WAVE_FORMAT_PCM:
            return "PCM (1)";
        case WAVE_FORMAT_IEEE_FLOAT:
            return "IEEE float (3)";
        default:
            return "extensible (0xFFFE)";
    }
}

// Keeps two cases apart: a header with no sub-format field at all, and one whose GUID is not in
// the known list.
std::string SubFormatText(const std::optional<WAVEFORMATEXTENSIBLE>& ext) {
    if (!ext) return "none (not extensible)";
    const auto meaning = wave::SubFormatOf(ext->SubFormat);
    return meaning ? std::string(meaning->name) : "unknown";
}

// Where the header's block align and byte rate disagree with the frame the samples make,
// the figures the frame count stands on.
void SayHeaderDisagrees(const WAVEFORMATEX& f) {
    // Worked out from the samples and not from nBlockAlign: 4 channels of 24 bits make a frame of
    // 12 bytes, and a header that says 16 gets the line below.
    const std::uint32_t frameBytes = wave::FrameBytes(f);
    if (f.nBlockAlign != frameBytes)
        std::printf("  block align:  %u in the header, where a frame, %s of %u bits, is %s\n",
                    static_cast<unsigned>(f.nBlockAlign), Plural(f.nChannels, "channel").c_str(),
                    static_cast<unsigned>(f.wBitsPerSample), Plural(frameBytes, "byte").c_str());
    // Widened before multiplying, because a 32-bit rate times the frame size can pass 32 bits. At
    // 48000 Hz and 12 bytes a frame it is 576000.
    const std::uint64_t byteRate = std::uint64_t{f.nSamplesPerSec} * frameBytes;
    if (f.nAvgBytesPerSec != byteRate)
        std::printf("  byte rate:    %" PRIu32 " in the header, where %" PRIu32
                    " frames a second of %s are %" PRIu64 "\n",
                    f.nAvgBytesPerSec, f.nSamplesPerSec, Plural(frameBytes, "byte").c_str(),
                    byteRate);
}

// A recorder's chunk, when the file has one small enough to read; a larger one is said.
std::optional<std::vector<std::uint8_t>> RecorderChunk(DrelWaveFile& wave, FOURCC id,
                                                       const char* label) {
    std::vector<std::uint8_t> bytes;
    // The size limit keeps a chunk's stated length from deciding how much memory is taken.
    switch (wave.ReadChunk(id, meta::kMaxChunkBytes, bytes)) {
        case DrelWaveFile::ChunkFound::None:
            return std::nullopt;
        case DrelWaveFile::ChunkFound::TooLarge:
            std::printf("  %-13s larger than %" PRIu32 " bytes; not read\n", label,
                        meta::kMaxChunkBytes);
            // Returned as if there were no chunk: the line above has said what there is to say,
            // and the caller adds nothing.
            return std::nullopt;
        case DrelWaveFile::ChunkFound::Read:
            break;
    }
    return bytes;
}

// What a recorder wrote about the take: where it starts in the day, who made it, and the
// names of its tracks.
void DescribeRecording(DrelWaveFile& wave, std::uint32_t rate) {
    if (const auto bytes = RecorderChunk(wave, wave::kBextId, "bext:")) {
        // Parse gives nothing for a chunk shorter than the fixed part, and the size is then
        // printed instead of fields.
        if (const auto bext = meta::Bext::Parse(*bytes)) {
            // The reference counts samples, so the file's own rate turns it into a time: 172800000
            // at 48000 Hz is one hour after midnight.
            std::printf("  time code:    %s (%" PRIu64 " samples since midnight)\n",
                        Duration(bext->TimeReference(), rate).c_str(), bext->TimeReference());
            std::printf("  originator:   %s\n", Shown(bext->Originator()).c_str());
        } else {
            std::printf("  bext:         %zu bytes, shorter than its fixed part; not read\n",
                        bytes->size());
        }
    }
    if (const auto bytes = RecorderChunk(wave, wave::kIxmlId, "iXML:")) {
        // The view points into `bytes` without copying, so `bytes` has to stay alive while the
        // names are read.
        const auto names = meta::TrackNames(
            std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        std::string said;
        if (names)
            for (const std::string& n : *names) said += (said.empty() ? "" : ", ") + Shown(n);
        // Three outcomes: iXML that does not parse, iXML that parses but names no tracks, and the
        // list of names.
        std::printf("  iXML tracks:  %s\n", !names         ? "the iXML does not parse"
                                            : said.empty() ? "none"
                                                           : said.c_str());
    }
}

void Describe(const std::string& file, DrelWaveFile& wave) {
    // Dereferenced without a test, so the file must have been opened with success, as Info makes
    // sure.
    const wave::FormatBlock& block = *wave.Format();
    const WAVEFORMATEX f = block.Header();
    const auto ext = block.Extensible();
    const std::uint64_t frames = wave.Frames();

    const wave::SampleFormat samples = wave.Samples();
    std::printf("%s:\n", Shown(file).c_str());
    std::printf("  container:    %s\n", ContainerText(wave.Container()).c_str());
    std::printf("  format tag:   %s\n", TagText(f.wFormatTag).c_str());
    std::printf("  sub-format:   %s\n", SubFormatText(ext).c_str());
    std::printf("  channels:     %u\n", static_cast<unsigned>(f.nChannels));
    std::printf("  sample rate:  %" PRIu32 " Hz\n", f.nSamplesPerSec);
    std::printf("  samples:      %u-bit %s, %u valid bits\n", static_cast<unsigned>(samples.bits),
                samples.encoding == wave::Encoding::Float ? "float" : "integer",
                static_cast<unsigned>(samples.validBits));
    std::printf("  channel mask: %s\n",
                ext ? MaskText(ext->dwChannelMask).c_str() : "none (not extensible)");
    std::printf("  data bytes:   %" PRIu64 "\n", wave.DataSize());
    // Printed only when the file ends before the data size given above; the figure is the bytes
    // actually there.
    if (wave.DataHeld() < wave.DataSize())
        std::printf("  cut short:    the file holds %" PRIu64 " of them\n", wave.DataHeld());
    SayHeaderDisagrees(f);
    std::printf("  frames:       %" PRIu64 "\n", frames);
    std::printf("  duration:     %s\n", Duration(frames, f.nSamplesPerSec).c_str());
    DescribeRecording(wave, f.nSamplesPerSec);
}

}  // namespace

int Info(const std::vector<std::string>& files) {
    int status = kDone;
    bool first = true;
    for (const std::string& file : files) {
        DrelWaveFile wave;
        if (Failed(wave.Open(file.c_str(), nullptr, DrelWaveFile::kModeRead))) {
            // Descriptions of earlier files go out first, so the message does not appear ahead of
            // them.
            FlushOutput();
            Diagnose(file, InputProblem(wave));
            status = kFailed;
        } else {
            if (!first) std::printf("\n");
            // Cleared only once a file is described, so blank lines fall between descriptions and
            // never before the first.
            first = false;
            Describe(file, wave);
        }
        // Reached after a failed open as well as after a description, so each file is closed
        // before the next is opened.
        wave.Close();
    }
    return Finished(status);
}

}  // namespace cli
