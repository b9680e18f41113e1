// What the command makes of the recorder's own chunks: the bext time reference and
// originator, and the iXML track list.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Process.h"
#include "support/WaveBuilder.h"

namespace {

using namespace testwave;

class Metadata : public ::testing::Test {
  protected:
    TempDir dir;

    Ran Ambimux(const std::vector<std::string>& args) {
        RunOptions options;
        options.cwd = dir.path();
        return RunProgram(CommandLine(AMBIMUX_BINARY, args), options);
    }

    // A mono take as a recorder writes it: bext before the data, iXML after it.
    void WriteRecorderFile(const std::string& name, const Bytes& bext, const std::string& ixml) {
        WaveBuilder()
            .Fmt(PcmFormat(1, 48000, 16))
            .Chunk("bext", bext)
            .Data(Signal(4800, 1))
            .Chunk("iXML", TextBytes(ixml))
            .WriteTo(dir / name);
    }
};

TEST_F(Metadata, InfoShowsTheTimeCodeOriginatorAndTrackNames) {
    // 10:00:00.500 at 48 kHz.
    WriteRecorderFile("w.wav", BextPayload(36000ull * 48000 + 24000, "ZOOM F6", ""),
                      IxmlDocument({"MicA", "MicB"}));
    const Ran ran = Ambimux({"info", "w.wav"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_NE(ran.out.find("  time code:    10:00:00.500 (1728024000 samples since midnight)\n"),
              std::string::npos)
        << ran.out;
    EXPECT_NE(ran.out.find("  originator:   ZOOM F6\n"), std::string::npos) << ran.out;
    EXPECT_NE(ran.out.find("  iXML tracks:  MicA, MicB\n"), std::string::npos) << ran.out;
}

TEST_F(Metadata, InfoSaysWhatItCouldNotRead) {
    const struct {
        Bytes bext;
        std::string ixml;
        std::vector<std::string> said;
    } cases[] = {
        {Bytes(601, 0),
         "<BWFXML><TRACK_LIST>",
         {"  bext:         601 bytes, shorter than its fixed part; not read\n",
          "  iXML tracks:  the iXML does not parse\n"}},
        // A chunk larger than is ever read into memory.
        {BextPayload(0, "X", std::string(1024 * 1024, 'h')),
         "<BWFXML/>",
         {"  bext:         larger than 1048576 bytes; not read\n", "  iXML tracks:  none\n"}},
    };
    for (const auto& c : cases) {
        WriteRecorderFile("w.wav", c.bext, c.ixml);
        const Ran ran = Ambimux({"info", "w.wav"});
        EXPECT_EQ(ran.status, 0) << ran.err;
        for (const std::string& line : c.said)
            EXPECT_NE(ran.out.find(line), std::string::npos) << ran.out;
        EXPECT_EQ(ran.out.find("time code"), std::string::npos);
    }
}

TEST_F(Metadata, InfoOfAFileWithoutThemSaysNothingOfThem) {
    WriteMonoWave(dir / "w.wav", Signal(100, 1));
    const Ran ran = Ambimux({"info", "w.wav"});
    EXPECT_EQ(ran.status, 0);
    for (const char* absent : {"time code", "originator", "bext", "iXML"})
        EXPECT_EQ(ran.out.find(absent), std::string::npos) << absent;
}

}  // namespace
