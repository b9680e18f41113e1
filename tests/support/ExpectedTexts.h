#pragma once

// The wave file's texts as a user reads them, written out here once for every test that
// expects one: the tests compare with these words, never with the product's own table.

namespace testwave {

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

}  // namespace testwave
