// What the command makes of the recorder's own chunks: the bext time reference and
// originator, and the iXML track list.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/CommandTest.h"
#include "support/Process.h"
#include "support/WaveBuilder.h"

namespace {

using namespace testwave;

// Runs the command on files whose bext and iXML are chosen by the test. WriteRecorderFile replaces
// a file of the same name, so one test can go through several versions of w.wav.
class Metadata : public CommandTest {
  protected:
    // A mono take as a recorder writes it: bext before the data, iXML after it.
    void WriteRecorderFile(const std::string& name, const Bytes& bext, const std::string& ixml) {
        // The name must begin with w, x, y or z: w gives signal 1, x gives 2, and so on, matching
        // WriteBareInputs. For another letter find returns npos, and adding 1 wraps it to 0.
        WaveBuilder()
            .Fmt(PcmFormat(1, 48000, 16))
            .Chunk("bext", bext)
            // Each channel's signal of its own, W's that of the bare inputs.
            .Data(Signal(4800, static_cast<std::uint32_t>(1 + std::string("wxyz").find(name[0]))))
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
    // 1728024000 / 48000 is 36000.5 seconds, which is ten hours and a half second.
    EXPECT_NE(ran.out.find("  time code:    10:00:00.500 (1728024000 samples since midnight)\n"),
              std::string::npos)
        << ran.out;
    EXPECT_NE(ran.out.find("  originator:   ZOOM F6\n"), std::string::npos) << ran.out;
    EXPECT_NE(ran.out.find("  iXML tracks:  MicA, MicB\n"), std::string::npos) << ran.out;
}

TEST_F(Metadata, InfoSaysWhatItCouldNotRead) {
    // The first bext is one byte short of the 602 of its fixed part. The second has a history of
    // 1048576 bytes, so the fixed part before it takes the chunk over the limit.
    const struct {
        Bytes bext;
        std::string ixml;
        // Lines that must each appear somewhere in the output of info.
        std::vector<std::string> said;
    } cases[] = {
        {Bytes(601, 0),
         "<BWFXML><TRACK_LIST>",
         {"  bext:         601 bytes, shorter than its fixed part; not read\n",
          "  iXML tracks:  the iXML does not parse\n"}},
        // A chunk larger than is ever read into memory.
        {BextPayload(0, "X", std::string(std::size_t{1024} * 1024, 'h')),
         "<BWFXML/>",
         {"  bext:         larger than 1048576 bytes; not read\n", "  iXML tracks:  none\n"}},
    };
    for (const auto& c : cases) {
        WriteRecorderFile("w.wav", c.bext, c.ixml);
        const Ran ran = Ambimux({"info", "w.wav"});
        // A chunk that cannot be read is reported among the rest and does not make info fail.
        EXPECT_EQ(ran.status, 0) << ran.err;
        for (const std::string& line : c.said)
            EXPECT_NE(ran.out.find(line), std::string::npos) << ran.out;
        // A bext that was not read must not yield a time code, not even one of zero.
        EXPECT_EQ(ran.out.find("time code"), std::string::npos);
    }
}

TEST_F(Metadata, InfoOfAFileWithoutThemSaysNothingOfThem) {
    WriteMonoWave(dir / "w.wav", Signal(100, 1));
    const Ran ran = Ambimux({"info", "w.wav"});
    EXPECT_EQ(ran.status, 0);
    // Having no chunk differs from having an empty one: for an iXML without tracks, info prints a
    // line that says none.
    for (const char* absent : {"time code", "originator", "bext", "iXML"})
        EXPECT_EQ(ran.out.find(absent), std::string::npos) << absent;
}

// In the order W, X, Y, Z, since join is given them by position; WriteBareInputs also takes each
// signal's number from the index.
const std::vector<std::string> kInputs = {"w.wav", "x.wav", "y.wav", "z.wav"};
// Ends in CR LF, so the line that the command adds to the history can be expected straight after
// it.
const std::string kHistoryOfW = "A=PCM,F=48000,W=16,M=mono,T=ZOOM F6\r\n";
// 10:00:00 at 48 kHz.
constexpr std::uint64_t kStart = 36000ull * 48000;

// For tests of what join carries over. Call WriteBareInputs first, then replace chosen files with
// WriteRecorderFile, then Join; in another order the bare files would overwrite the recorder's.
class JoinMetadata : public Metadata {
  protected:
    void WriteBareInputs() {
        for (std::size_t c = 0; c < 4; ++c)
            WriteMonoWave(dir / kInputs[c], Signal(4800, static_cast<std::uint32_t>(c + 1)));
    }
    // Returns the result unchecked, so that a test can examine a warning or a failure itself.
    Ran Join(const std::string& out, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"join"};
        args.insert(args.end(), kInputs.begin(), kInputs.end());
        args.insert(args.end(), {"-o", out});
        args.insert(args.end(), extra.begin(), extra.end());
        return Ambimux(args);
    }
};

TEST_F(JoinMetadata, TheOutputCarriesWsChunksMadeToDescribeIt) {
    WriteBareInputs();
    // Joined before w.wav gets its chunks, as the reference for the samples and for the layout
    // without metadata.
    const Ran bare = Join("bare.amb");
    ASSERT_EQ(bare.status, 0) << bare.err;
    const Bytes bext = BextPayload(kStart, "ZOOM F6", kHistoryOfW);
    // Six tracks, more than the four channels of the output, so that the list has to be cut as
    // well as renamed.
    WriteRecorderFile("w.wav", bext, IxmlDocument({"Tr1", "Tr2", "Tr3", "Tr4", "Tr5", "Tr6"}));

    const Ran ran = Join("out.amb");
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err, "");
    const Bytes out = ReadFile(dir / "out.amb");
    // The iXML stood after the data in w.wav, yet in the output both chunks come before it.
    EXPECT_EQ(ChunkIds(out), (std::vector<std::string>{"fmt ", "fact", "bext", "iXML", "data"}));
    // The bext as W had it, its coding history one line longer.
    const Bytes carried = ChunkPayload(out, "bext");
    // Fatal, because the iterators at offset 602 below would otherwise run past the end.
    ASSERT_GT(carried.size(), 602u);
    // The fixed part is carried byte for byte, W's time reference and originator included.
    EXPECT_TRUE(std::equal(bext.begin(), bext.begin() + 602, carried.begin()));
    // Up to the NUL that makes the chunk even in length.
    const std::string history(carried.begin() + 602, carried.end());
    // Without a NUL, find returns npos and substr takes the whole history, so the comparison holds
    // with or without the padding.
    EXPECT_EQ(history.substr(0, history.find('\0')),
              kHistoryOfW + "A=PCM,F=48000,W=16,M=4ch,T=ambimux " AMBIMUX_VERSION "\r\n");
    EXPECT_EQ(carried.size() % 2, 0u);
    // The iXML names the output's channels and keeps the rest.
    const Bytes ixml = ChunkPayload(out, "iXML");
    const std::string xml(ixml.begin(), ixml.end());
    for (const char* kept : {"<PROJECT>Forest</PROJECT>", "<SCENE>1</SCENE>", "<TAKE>3</TAKE>",
                             "<TRACK_COUNT>4</TRACK_COUNT>", "<NAME>W</NAME>", "<NAME>Z</NAME>"})
        EXPECT_NE(xml.find(kept), std::string::npos) << kept << " in " << xml;
    // Tr5 lies beyond the four channels; finding it would mean that W's surplus tracks had been
    // left in.
    EXPECT_EQ(xml.find("Tr5"), std::string::npos);
    // The samples are those of the bare join.
    const Bytes bareOut = ReadFile(dir / "bare.amb");
    // Equal only because WriteRecorderFile gives w.wav the same signal, number 1, as
    // WriteBareInputs did.
    EXPECT_EQ(ChunkPayload(out, "data"), ChunkPayload(bareOut, "data"));

    const Ran info = Ambimux({"info", "out.amb"});
    EXPECT_NE(info.out.find("  time code:    10:00:00.000"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("  iXML tracks:  W, X, Y, Z\n"), std::string::npos) << info.out;

    // Without them, the layout of today, to the byte.
    const Ran plain = Join("plain.amb", {"--no-metadata"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    // w.wav still has both chunks here, so the option alone must account for their absence.
    EXPECT_EQ(ReadFile(dir / "plain.amb"), bareOut);
    // The 80 bytes are 12 of RIFF header, 48 of fmt, 12 of fact and 8 of data header; each frame
    // then takes four 16-bit samples, 8 bytes.
    EXPECT_EQ(bareOut.size(), 80u + 4800u * 8u);
}

TEST_F(JoinMetadata, WarnsOfWhatItLeavesOutAndOfAnotherTake) {
    WriteBareInputs();
    WriteRecorderFile("w.wav", BextPayload(kStart, "ZOOM F6", kHistoryOfW), "<BWFXML><TRACK_LIST>");
    // 480 samples at 48 kHz are 10 ms after W, and the 48000 on the next line one second before
    // it. X has no time reference and draws no warning.
    WriteRecorderFile("y.wav", BextPayload(kStart + 480, "ZOOM F6", ""), IxmlDocument({"Y"}));
    WriteRecorderFile("z.wav", BextPayload(kStart - 48000, "ZOOM F6", ""), IxmlDocument({"Z"}));
    const Ran ran = Join("out.amb");
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err,
              "ambimux: w.wav: warning: its iXML chunk is not an iXML document; the output is "
              "written without it\n"
              "ambimux: y.wav: warning: the Y input starts 480 samples (0:00:00.010) after W by "
              "its time reference; it may not be of the same take\n"
              "ambimux: z.wav: warning: the Z input starts 48000 samples (0:00:01.000) before W "
              "by its time reference; it may not be of the same take\n");
    // The broken iXML costs only itself: W's bext is still carried.
    EXPECT_EQ(ChunkIds(ReadFile(dir / "out.amb")),
              (std::vector<std::string>{"fmt ", "fact", "bext", "data"}));

    // A bext cut short of its fixed part is no bext.
    WriteRecorderFile("w.wav", Bytes(600, 0), IxmlDocument({"W"}));
    const Ran cut = Join("cut.amb");
    ASSERT_EQ(cut.status, 0) << cut.err;
    // Only the start of stderr is compared, as y.wav and z.wav keep their time references and may
    // draw warnings after this one.
    EXPECT_EQ(cut.err.rfind("ambimux: w.wav: warning: its bext chunk is shorter than the 602 "
                            "bytes of its fixed part; the output is written without it\n",
                            0),
              0u)
        << cut.err;
    // The reverse of the output above: the bext is dropped and the iXML stays.
    EXPECT_EQ(ChunkIds(ReadFile(dir / "cut.amb")),
              (std::vector<std::string>{"fmt ", "fact", "iXML", "data"}));
}

// The output's recorder chunks are W's alone: when only another channel carries a time
// reference, the output is written without one, and says so, naming both files.
TEST_F(JoinMetadata, SaysWhenOnlyAnotherChannelCarriesTheTimeCode) {
    WriteBareInputs();
    WriteRecorderFile("x.wav", BextPayload(kStart, "ZOOM F6", ""), IxmlDocument({"X"}));
    // Z carries a time reference too, yet a single warning is expected, and it names X, the first
    // that has one.
    WriteRecorderFile("z.wav", BextPayload(kStart, "ZOOM F6", ""), IxmlDocument({"Z"}));
    const Ran ran = Join("out.amb");
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err,
              "ambimux: x.wav: warning: the X input carries a bext chunk with its time "
              "reference, but W (w.wav) carries none; the output's recorder chunks are W's "
              "alone, so it is written without a time reference\n");
    // X's and Z's iXML are not borrowed either.
    EXPECT_EQ(ChunkIds(ReadFile(dir / "out.amb")),
              (std::vector<std::string>{"fmt ", "fact", "data"}));
    // When metadata is declined there is nothing to miss, so the same inputs join without a
    // warning.
    EXPECT_EQ(Join("plain.amb", {"--no-metadata"}).err, "");
}

TEST_F(JoinMetadata, PeersReadAnOutputThatCarriesThem) {
    WriteBareInputs();
    WriteRecorderFile("w.wav", BextPayload(kStart, "ZOOM F6", kHistoryOfW), IxmlDocument({"W"}));
    ASSERT_EQ(Join("out.amb").status, 0);
    RunOptions here;
    here.cwd = dir.path();
    const Ran sox = RunProgram({"soxi", "-s", "out.amb"}, here);
    // 127 is the customary status for a program that was not found. The skip ends the test, so
    // sndfile-info is not tried either.
    if (sox.status == 127) GTEST_SKIP() << "soxi is not installed";
    // soxi -s counts samples per channel, hence 4800 and not 19200 for the four channels together.
    EXPECT_EQ(sox.out, "4800\n");
    const Ran sndfile = RunProgram({"sndfile-info", "out.amb"}, here);
    // A second reader, built on libsndfile, must find the same length with the bext and iXML
    // chunks standing before the data.
    EXPECT_NE(sndfile.out.find("Frames      : 4800"), std::string::npos) << sndfile.out;
}

}  // namespace
