#pragma once

// The texts a user reads that several tests expect, written out here once: the tests
// compare with these words, never with the product's own tables.

#include <string>

namespace testwave {

// The wave file's.

inline constexpr const char* kEnterRiff = "Couldn't Enter Riff";
inline constexpr const char* kNotWave = "Not a Valid Wave File";
inline constexpr const char* kNoFmt = "Couldn't Find Format Chunk";
inline constexpr const char* kFmtSmall = "FMT Chunk too small!";
inline constexpr const char* kNotPcm = "NOT PCM or EXTENSIBLE PCM!";
inline constexpr const char* kExtNotPcm = "EXTENSIBLE, BUT NOT PCM!";
inline constexpr const char* kNoData = "Can't find 'data' chunk";
inline constexpr const char* kNoDs64 = "RF64 or BW64 file without a 'ds64' chunk";
inline constexpr const char* kDs64Small = "'ds64' chunk too small!";
inline constexpr const char* kLostHandle = "Lost mm handle!";

// The window's, and the captions of its boxes.
inline constexpr const char* kWaveSizeError = "WaveSizeError";
inline constexpr const char* kWriteSizeError = "WriteSizeError";
inline constexpr const char* kWriteOpenError = "Write Open Error";

// What the window's status line says of a conversion stopped before `output` took its name.
inline std::string NothingWrittenTo(const std::string& output) {
    return "The conversion was stopped. Nothing was written to \"" + output + "\".";
}

}  // namespace testwave
