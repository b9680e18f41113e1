// Drives the writing side of the chunk I/O with a script taken from the input: chunks
// created and ascended, bytes written, stored straight into the buffer as the wave file
// does, read back and sought over, against a plain model of what the file must hold.
// Every read must match the model, and so must the file once it is in place; a file
// thrown away must leave the one already at its name as it was.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "Expect.h"
#include "ScratchDir.h"
#include "platform/LittleEndian.h"
#include "platform/mmio.h"

namespace {

// Enough to cross the write buffer a few times, not so much that an input runs slowly.
constexpr std::size_t kByteBudget = 2u << 20;
constexpr std::size_t kMaxChunks = 16;

class Script {
  public:
    Script(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Done() const { return at_ >= size_; }
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    // A length that reaches past the write buffer now and then.
    std::size_t Length() {
        const std::size_t base = Byte() | static_cast<std::size_t>(Byte()) << 8;
        return base << (Byte() & 7);
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// What the file holds, byte for byte, and where the position is.
struct Model {
    std::vector<std::uint8_t> bytes;
    std::size_t pos = 0;

    void Put(const std::uint8_t* data, std::size_t n) {
        if (n == 0) return;
        if (bytes.size() < pos + n) bytes.resize(pos + n, 0);
        std::memcpy(bytes.data() + pos, data, n);
        pos += n;
    }
    void PutWord(std::size_t at, std::uint32_t v) {
        const std::size_t keep = pos;
        pos = at;
        std::uint8_t word[4];
        le::Put32(word, v);
        Put(word, 4);
        pos = keep;
    }
};

// Bytes that differ from one write to the next, made once: filling megabytes afresh for
// every write would cost more than the code under test.
std::span<const std::uint8_t> Pattern(std::size_t n, std::uint8_t seed) {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> b(kByteBudget + 256);
        for (std::size_t i = 0; i < b.size(); ++i)
            b[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
        return b;
    }();
    return std::span(bytes).subspan(seed, n);
}

const std::string& Directory() {
    static const ScratchDir dir;
    return dir.path;
}

struct Writer {
    HMMIO h = nullptr;
    Model model;
    std::vector<MMCKINFO> chunks;
    std::size_t budget = kByteBudget;
    std::uint8_t serial = 0;

    std::size_t Take(std::size_t n) {
        n = std::min(n, budget);
        budget -= n;
        return n;
    }

    void Write(std::size_t n) {
        const auto data = Pattern(Take(n), ++serial);
        Expect(mmioWrite(h, reinterpret_cast<const char*>(data.data()),
                         static_cast<LONG>(data.size())) == static_cast<LONG>(data.size()));
        model.Put(data.data(), data.size());
    }

    // The way the wave file streams its samples: straight into the buffer, handing it
    // back whenever it is full.
    void Store(std::size_t n) {
        const auto data = Pattern(Take(n), ++serial);
        MMIOINFO info{};
        Expect(mmioGetInfo(h, &info, 0) == MMSYSERR_NOERROR);
        std::size_t done = 0;
        while (done < data.size()) {
            if (info.pchNext == info.pchEndWrite) {
                info.dwFlags |= MMIO_DIRTY;
                Expect(mmioAdvance(h, &info, MMIO_WRITE) == MMSYSERR_NOERROR);
                Expect(info.pchNext < info.pchEndWrite);
            }
            const auto room = static_cast<std::size_t>(info.pchEndWrite - info.pchNext);
            const std::size_t run = std::min(room, data.size() - done);
            std::memcpy(info.pchNext, data.data() + done, run);
            info.pchNext += run;
            done += run;
        }
        info.dwFlags |= MMIO_DIRTY;
        Expect(mmioSetInfo(h, &info, 0) == MMSYSERR_NOERROR);
        model.Put(data.data(), data.size());
    }

    void Read(std::size_t n) {
        n = Take(n);
        std::vector<char> got(n);
        const LONG count = mmioRead(h, got.data(), static_cast<LONG>(n));
        const std::size_t left =
            model.pos < model.bytes.size() ? model.bytes.size() - model.pos : 0;
        const std::size_t expected = std::min(n, left);
        Expect(count == static_cast<LONG>(expected));
        Expect(expected == 0 ||
               std::memcmp(got.data(), model.bytes.data() + model.pos, expected) == 0);
        model.pos += expected;
    }

    void Seek(std::size_t to) {
        to %= model.bytes.size() + 70000;
        Expect(mmioSeek(h, static_cast<std::int64_t>(to), SEEK_SET) ==
               static_cast<std::int64_t>(to));
        model.pos = to;
    }

    void Create(Script& s) {
        if (chunks.size() == kMaxChunks) return;
        const bool riff = (s.Byte() & 1) != 0;
        MMCKINFO ck{};
        ck.ckid = mmioFOURCC('c', 'k', static_cast<char>('a' + chunks.size()), ' ');
        ck.fccType = mmioFOURCC('W', 'A', 'V', 'E');
        ck.cksize = s.Byte();
        Expect(mmioCreateChunk(h, &ck, riff ? MMIO_CREATERIFF : 0) == MMSYSERR_NOERROR);
        Expect(ck.dwDataOffset == model.pos + 8);
        const std::uint32_t id = riff ? FOURCC_RIFF : ck.ckid;
        Expect(ck.ckid == id);
        model.PutWord(model.pos, id);
        model.PutWord(model.pos + 4, ck.cksize);
        model.pos += 8;
        if (riff) {
            model.PutWord(model.pos, ck.fccType);
            model.pos += 4;
        }
        chunks.push_back(ck);
    }

    void Ascend() {
        if (chunks.empty()) return;
        MMCKINFO& ck = chunks.back();
        if (model.pos < ck.dwDataOffset) {
            // Behind its own start, a chunk has no size to write.
            Expect(mmioAscend(h, &ck, 0) != MMSYSERR_NOERROR);
            return;
        }
        const auto size = static_cast<std::uint32_t>(model.pos - ck.dwDataOffset);
        const DWORD declared = ck.cksize;
        Expect(mmioAscend(h, &ck, 0) == MMSYSERR_NOERROR);
        Expect(ck.cksize == size);
        // The size word is rewritten only when it was wrong: bytes written over a header
        // that already held the right size stay as they were written.
        if (size != declared) model.PutWord(ck.dwDataOffset - 4, size);
        if ((size & 1) != 0) {
            const std::uint8_t pad = 0;
            model.Put(&pad, 1);
        }
        // Ascending the same record again only moves past the chunk.
        const std::size_t end = model.pos;
        Seek(0);
        Expect(mmioAscend(h, &ck, 0) == MMSYSERR_NOERROR);
        model.pos = end;
        chunks.pop_back();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Script script(data, size);
    const std::string target = Directory() + "/out.wav";
    const std::uint8_t setup = script.Byte();
    // Half the time a file is already at the name: it must survive an abandoned write.
    const auto earlierBytes = Pattern(setup & 0x7F, 0xE0);
    const std::vector<std::uint8_t> earlier(earlierBytes.begin(), earlierBytes.end());
    if ((setup & 0x80) != 0) {
        std::ofstream(target, std::ios::binary)
            .write(reinterpret_cast<const char*>(earlier.data()),
                   static_cast<std::streamsize>(earlier.size()));
    }

    Writer w;
    w.h = mmioOpenA(target.c_str(), nullptr, MMIO_ALLOCBUF | MMIO_READWRITE | MMIO_CREATE);
    Expect(w.h != nullptr);
    bool abandon = false;
    while (!script.Done() && !abandon) {
        switch (script.Byte() % 7) {
            case 0:
                w.Write(script.Length());
                break;
            case 1:
                w.Store(script.Length());
                break;
            case 2:
                w.Read(script.Length());
                break;
            case 3:
                w.Seek(script.Length());
                break;
            case 4:
                w.Create(script);
                break;
            case 5:
                w.Ascend();
                break;
            default:
                abandon = (script.Byte() & 3) == 0;
                break;
        }
    }

    // Until the new file is complete, the name holds what it held before, or nothing.
    const auto expectEarlier = [&] {
        struct stat st {};
        if ((setup & 0x80) != 0)
            Expect(ReadWhole(target) == earlier);
        else
            Expect(stat(target.c_str(), &st) != 0);
    };
    expectEarlier();
    if (abandon) {
        Expect(mmioClose(w.h, MMIO_ABANDON) == MMSYSERR_NOERROR);
        expectEarlier();
    } else {
        Expect(mmioClose(w.h, 0) == MMSYSERR_NOERROR);
        Expect(ReadWhole(target) == w.model.bytes);
    }
    Expect(ScratchDir::EntriesIn(Directory()) == (abandon && (setup & 0x80) == 0 ? 0u : 1u));
    unlink(target.c_str());
    return 0;
}
