/*
 * Builds the table of wave inputs that must be refused, pairing each with the words expected and
 * with what is kept afterwards. One run of samples and one 16-bit mono record are the sound parts,
 * and copies of them are damaged in one place before the builder puts the rows together. The three
 * shortest inputs are spelled out as raw bytes instead.
 */
#include "support/Refusals.h"

#include "support/ExpectedTexts.h"

namespace testwave {

std::vector<Refusal> Refusals() {
    const Bytes samples = SampleBytes(Signal(300, 11));
    const Bytes pcm = PcmFormat(1, 48000, 16);
    Bytes rifx = WaveBuilder().Fmt(pcm).Data(samples).Build();
    // The outer id fills bytes 0 to 3, so this turns RIFF into RIFX; the sizes behind it stay
    // little-endian.
    rifx[3] = 'X';  // the big-endian kind
    Bytes adpcmTag = pcm;
    // The tag is stored low byte first, 01 00, so one changed byte makes it 02 00 and leaves the
    // rest of the record sound.
    adpcmTag[0] = 2;  // WAVE_FORMAT_ADPCM
    // 00000002-0000-0010-8000-00AA00389B71: ADPCM, a sub-format we do not read.
    const wave::Guid adpcmSubFormat = {0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                       0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    Bytes fmt14 = pcm;
    // Drops the last two of the 16 bytes, the bits per sample.
    fmt14.resize(14);

    // The cbSize of 21 below is one byte short of the 22 that a whole sub-format needs.
    return {
        {"Empty", {}, kEnterRiff, false, false},
        {"ShorterThanAChunkHeader", {'R', 'I', 'F', 'F', 4}, kEnterRiff, false, false},
        {"RiffHeaderOnly", {'R', 'I', 'F', 'F', 4, 0, 0, 0}, kEnterRiff, false, false},
        {"BigEndianRifx", rifx, kNotWave, false, false},
        {"FormTypeAvi", WaveBuilder().FormType("AVI ").Fmt(pcm).Data(samples).Build(), kNotWave,
         false, false},
        {"NoFmt", WaveBuilder().Data(samples).Build(), kNoFmt, false, false},
        // The file ends ten bytes into the record.
        {"FmtCutShort",
         WaveBuilder().Chunk("fmt ", Bytes(pcm.begin(), pcm.begin() + 10), 16).Build(), kFmtSmall,
         false, false},
        {"Fmt14BytesTheLastChunk", WaveBuilder().Data(samples).Chunk("fmt ", fmt14).Build(),
         kFmtSmall, false, false},
        {"AdpcmTag", WaveBuilder().Fmt(adpcmTag).Data(samples).Build(), kNotPcm, false, false},
        {"ExtensibleAdpcmSubFormat",
         WaveBuilder().Fmt(ExtensibleFormat(1, 48000, 16, adpcmSubFormat)).Data(samples).Build(),
         kExtNotPcm, true, false},
        // Extra parts too short to hold a sub-format, at both ends of the range.
        {"ExtensibleCbSize0",
         WaveBuilder()
             .Fmt(ExtensibleFormat(1, 48000, 16, KSDATAFORMAT_SUBTYPE_PCM, 0, 0))
             .Data(samples)
             .Build(),
         kExtNotPcm, true, false},
        {"ExtensibleCbSize21",
         WaveBuilder()
             .Fmt(ExtensibleFormat(1, 48000, 16, KSDATAFORMAT_SUBTYPE_PCM, 0, 21))
             .Data(samples)
             .Build(),
         kExtNotPcm, true, false},
        {"NoData", WaveBuilder().Fmt(pcm).Build(), kNoData, true, true},
    };
}

}  // namespace testwave
