/*
 * Checks how a recorder's bext and iXML chunks are read and how they are changed for an output.
 * The cases build a chunk in memory, pass it through meta::Bext::Parse and WithHistoryLine or
 * through meta::RewriteTracks, then parse the result again to compare the new part and what had to
 * survive. Refusal shows as an empty optional, so cases that go on to read a result assert it
 * first. The deepest document runs on a thread of its own, because its point is the stack it
 * needs.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "meta/Bext.h"
#include "meta/Ixml.h"
#include "support/WaveBuilder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A recorder's bext with the originator the tests expect.
Bytes RecorderBext(std::uint64_t timeReference, const std::string& history) {
    return testwave::BextPayload(timeReference, "ZOOM F6", history);
}

TEST(Bext, ReadsTheFieldsAFileCarries) {
    // 10:00:00 at 192 kHz is past 2^32 samples, so both halves of the reference count.
    const std::uint64_t tenHours = 10ull * 3600 * 192000;
    const Bytes chunk = RecorderBext(tenHours, "A=PCM,F=48000,W=24,M=mono,T=ZOOM F6\r\n");
    const auto bext = meta::Bext::Parse(chunk);
    ASSERT_TRUE(bext);
    // 6,912,000,000 is a high half of 1 and a low half of 2,617,032,704, so losing or swapping
    // either half fails here.
    EXPECT_EQ(bext->TimeReference(), tenHours);
    EXPECT_EQ(bext->Originator(), "ZOOM F6");
    EXPECT_EQ(bext->Description(), "Scene1 Take3");
    EXPECT_EQ(bext->CodingHistory(), "A=PCM,F=48000,W=24,M=mono,T=ZOOM F6\r\n");
}

TEST(Bext, ShorterThanItsFixedPartIsNoBext) {
    Bytes chunk = RecorderBext(0, "");
    // One byte off a payload with no history leaves the fixed part incomplete, the nearest length
    // that must be refused.
    chunk.pop_back();
    EXPECT_FALSE(meta::Bext::Parse(chunk));
    EXPECT_FALSE(meta::Bext::Parse({}));
}

TEST(Bext, AddsOneHistoryLineAndKeepsTheRest) {
    const std::string line = meta::HistoryLine(48000, 24, 4, "0.1.0");
    EXPECT_EQ(line, "A=PCM,F=48000,W=24,M=4ch,T=ambimux 0.1.0");
    struct Case {
        std::string history;
        std::string expected;
    };
    // The length of 20 in the last case takes in 17 characters and three NULs. Without it the
    // string would end at the first NUL and no padding would be tested.
    const Case cases[] = {
        {"", line + "\r\n"},
        {"A=PCM,F=48000,W=24,M=mono,T=ZOOM F6\r\n",
         "A=PCM,F=48000,W=24,M=mono,T=ZOOM F6\r\n" + line + "\r\n"},
        // A last line without its CR LF, and NUL padding after the text.
        {std::string("A=ANALOGUE,M=mono\0\0\0", 20), "A=ANALOGUE,M=mono\r\n" + line + "\r\n"},
    };
    for (const Case& c : cases) {
        const Bytes chunk = RecorderBext(123456789, c.history);
        const Bytes out = meta::Bext::Parse(chunk)->WithHistoryLine(line);
        // Asserted first because the comparison below reads kBextFixedSize bytes from out.
        ASSERT_GE(out.size(), meta::kBextFixedSize);
        EXPECT_TRUE(std::equal(chunk.begin(), chunk.begin() + meta::kBextFixedSize, out.begin()));
        EXPECT_EQ(meta::Bext::Parse(out)->CodingHistory(), c.expected);
    }
}

// A chunk of odd length is followed by a pad byte, which one reader of RF64 files does not
// step over: what an output carries is even in length, and reads as it did.
TEST(Bext, AndIxmlAreCarriedEvenInLength) {
    // Each history meets one line that makes the text odd and one that makes it even: "A=PCM\r\n"
    // gives 7 + 3 + 2 = 12 with "T=a" and 13 with "T=ab". Only "odd" needs a CR LF put in before
    // the new line.
    for (const std::string history : {"", "A=PCM\r\n", "A=PCMX\r\n", "odd"}) {
        for (const std::string line : {"T=a", "T=ab"}) {
            const Bytes out = meta::Bext::Parse(RecorderBext(7, history))->WithHistoryLine(line);
            EXPECT_EQ(out.size() % 2, 0u) << history << line;
            const std::string expected =
                history + (history.empty() || history.ends_with("\r\n") ? "" : "\r\n") + line +
                "\r\n";
            EXPECT_EQ(meta::Bext::Parse(out)->CodingHistory(), expected);
        }
    }
    // A track element in the form checked further down has 99 characters with a one-letter name,
    // so each added name changes the length that must come out even.
    for (const std::vector<std::string>& names :
         {std::vector<std::string>{"W"}, std::vector<std::string>{"W", "X"},
          std::vector<std::string>{"W", "X", "Y"}, std::vector<std::string>{"W", "X", "Y", "Z"}}) {
        const auto out = meta::RewriteTracks("<BWFXML><SCENE>1</SCENE></BWFXML>", names);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->size() % 2, 0u) << *out;
        EXPECT_EQ(meta::TrackNames(*out), names);
    }
}

// The count says 6 but two tracks are listed, so the 4 expected after the rewrite can come from
// neither.
const char kRecorderIxml[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<BWFXML>\n"
    "  <!-- written by the recorder -->\n"
    "  <IXML_VERSION>2.10</IXML_VERSION>\n"
    "  <PROJECT>Forest &amp; river</PROJECT>\n"
    "  <SCENE>1</SCENE><TAKE>3</TAKE>\n"
    "  <SPEED><TIMECODE_RATE>25/1</TIMECODE_RATE></SPEED>\n"
    "  <TRACK_LIST><TRACK_COUNT>6</TRACK_COUNT>\n"
    "    <TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX><INTERLEAVE_INDEX>1</INTERLEAVE_INDEX>"
    "<NAME>Tr1</NAME><FUNCTION>A</FUNCTION></TRACK>\n"
    "    <TRACK><CHANNEL_INDEX>2</CHANNEL_INDEX><INTERLEAVE_INDEX>1</INTERLEAVE_INDEX>"
    "<NAME>Tr2</NAME></TRACK>\n"
    "  </TRACK_LIST>\n"
    "</BWFXML>\n";

TEST(Ixml, RewritesTheTrackListAndKeepsEverythingElse) {
    const std::vector<std::string> names = {"W", "X", "Y", "Z"};
    const auto out = meta::RewriteTracks(kRecorderIxml, names);
    ASSERT_TRUE(out);
    EXPECT_EQ(meta::TrackNames(*out), names);
    // Compared as text, so the ampersand has to come out escaped again and the comment and
    // declaration must survive too.
    for (const char* kept :
         {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<!-- written by the recorder -->",
          "<PROJECT>Forest &amp; river</PROJECT>", "<SCENE>1</SCENE><TAKE>3</TAKE>",
          "<SPEED><TIMECODE_RATE>25/1</TIMECODE_RATE></SPEED>"})
        EXPECT_NE(out->find(kept), std::string::npos) << kept;
    EXPECT_NE(out->find("<TRACK_COUNT>4</TRACK_COUNT>"), std::string::npos);
    // Both indexes count from 1 in the order of the names, so the third name gets 3 twice. The
    // recorder's own interleave index of 1 on each track is not kept.
    EXPECT_NE(out->find("<TRACK><CHANNEL_INDEX>3</CHANNEL_INDEX><INTERLEAVE_INDEX>3</"
                        "INTERLEAVE_INDEX><NAME>Y</NAME></TRACK>"),
              std::string::npos);
    // Old tracks are replaced whole: a FUNCTION does not pass to the new track in the same place.
    EXPECT_EQ(out->find("Tr1"), std::string::npos);
    EXPECT_EQ(out->find("FUNCTION"), std::string::npos);
}

TEST(Ixml, GivesADocumentWithoutATrackListOne) {
    const std::vector<std::string> names = {"W", "X", "Y"};
    const auto out = meta::RewriteTracks("<BWFXML><SCENE>2</SCENE></BWFXML>", names);
    ASSERT_TRUE(out);
    EXPECT_EQ(meta::TrackNames(*out), names);
    EXPECT_NE(out->find("<SCENE>2</SCENE>"), std::string::npos);
}

TEST(Ixml, WhatIsNotAnIxmlDocumentIsRefused) {
    const std::vector<std::string> names = {"W"};
    for (const std::string& bad : {
             std::string(""),
             std::string("<BWFXML><SCENE>1</BWFXML>"),     // tags that do not match
             std::string("<OTHER><TRACK_LIST/></OTHER>"),  // another kind of document
             std::string("just text"),
             std::string("<BWFXML>\xff\xfe</BWFXML"),  // cut short, with bytes no UTF-8 has
         }) {
        // Both functions must answer with no value, which differs from a document whose list is
        // empty.
        EXPECT_FALSE(meta::RewriteTracks(bad, names)) << bad;
        EXPECT_FALSE(meta::TrackNames(bad)) << bad;
    }
}

TEST(Ixml, EntitiesDeclaredInTheDocumentAreNotExpanded) {
    // A document that would grow without bound if its declared entities were expanded.
    const std::string bomb =
        "<!DOCTYPE BWFXML [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]><BWFXML><NOTE>&c;&c;&c;</NOTE></BWFXML>";
    const std::vector<std::string> names = {"W"};
    const auto out = meta::RewriteTracks(bomb, names);
    ASSERT_TRUE(out);
    // Expanded, NOTE would hold 3 * 8 * 8 * 10 = 1920 characters. The limit is 159 + 200 = 359,
    // where the 200 leaves room for the one-track list.
    EXPECT_LT(out->size(), bomb.size() + 200);
}

// The parser, the rewrite and the writer walk the tree without recursion: a document
// nested as deep as the largest chunk that is ever read allows runs in a small stack.
TEST(Ixml, NestingAsDeepAsTheLargestChunkAllowsNeedsLittleStack) {
    std::string open = "<BWFXML>";
    std::string close;
    // A pass adds 7 characters and starts only while 16 are to spare, so the 9 of the closing root
    // tag still fit under kMaxChunkBytes.
    while (open.size() + close.size() + 16 < meta::kMaxChunkBytes) {
        open += "<a>";
        close += "</a>";
    }
    struct Job {
        std::string xml;
        std::optional<std::string> rewritten;
        std::optional<std::vector<std::string>> names;
    } job{open + close + "</BWFXML>", {}, {}};
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 512 * 1024), 0);
    pthread_t thread;
    // The lambda captures nothing, so it converts to the plain function pointer pthread_create
    // takes; the job travels through the void pointer.
    const auto run = [](void* p) -> void* {
        auto* j = static_cast<Job*>(p);
        j->rewritten = meta::RewriteTracks(j->xml, std::vector<std::string>{"W", "X"});
        if (j->rewritten) j->names = meta::TrackNames(*j->rewritten);
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, run, &job), 0);
    // The job lives in this function's frame, so the thread must have ended before its results are
    // read or the frame goes away.
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attr);
    ASSERT_TRUE(job.rewritten);
    EXPECT_EQ(job.names, (std::vector<std::string>{"W", "X"}));
}

}  // namespace
