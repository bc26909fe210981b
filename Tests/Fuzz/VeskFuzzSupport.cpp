#include "VeskFuzzSupport.h"

#include <VeskLogManager.h>
#include <VeskQuaternion.h>
#include <VeskSerializer.h>
#include <VeskVector.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>

#include <unistd.h>

namespace VeskFuzz {

void ensureQuietLog()
{
    // Kept for the whole process: a manager per input would cost more than most inputs.
    static Vesk::LogManager* manager = [] {
        Vesk::LogManager* lm = new Vesk::LogManager();
        lm->createLog("fuzz.log", true, false, true);
        return lm;
    }();
    (void)manager;
}

void fail(const std::string& what)
{
    fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
    fflush(stderr);
    abort();
}

Vesk::DataStreamPtr makeMemoryStream(const uint8_t* data, size_t size, const std::string& name)
{
    Vesk::uchar* block = new Vesk::uchar[size];
    if (size)
        memcpy(block, data, size);
    return Vesk::DataStreamPtr(new Vesk::MemoryDataStream(name, block, size, true, true));
}

namespace {

// Plain storage, so that the path is still there when the exit handler runs after static destructors.
char gScratchPath[4096];

void removeScratchFile()
{
    if (gScratchPath[0])
        remove(gScratchPath);
}

} // namespace

const std::string& writeScratchFile(const uint8_t* data, size_t size)
{
    static const std::string path = [] {
        const char* tmp = getenv("TMPDIR");
        const std::string p = std::string(tmp && *tmp ? tmp : "/tmp") + "/vesk-fuzz-" + std::to_string(getpid());
        snprintf(gScratchPath, sizeof(gScratchPath), "%s", p.c_str());
        atexit(removeScratchFile);
        return p;
    }();
    {
        FILE* file = fopen(path.c_str(), "wb");
        check(file != nullptr, "the scratch file can be written");
        const size_t written = size ? fwrite(data, 1, size, file) : 0;
        check(fclose(file) == 0 && written == size, "the scratch file can be written");
    }
    return path;
}

// PiecewiseStream ----------------------------------------------------------------------------------------------

PiecewiseStream::PiecewiseStream(const uint8_t* data, size_t size, size_t maxRead, size_t claimedSize)
    : Vesk::DataStream("piecewise fuzz input", READ), mBytes(data, data + size), mPos(0),
      mMaxRead(std::max<size_t>(maxRead, 1))
{
    mSize = claimedSize;
}

size_t PiecewiseStream::read(void* buf, size_t count)
{
    const size_t n = std::min({count, mMaxRead, mBytes.size() - mPos});
    if (n)
        memcpy(buf, mBytes.data() + mPos, n);
    mPos += n;
    return n;
}

void PiecewiseStream::skip(long count)
{
    if (count >= 0)
        mPos += std::min(static_cast<size_t>(count), mBytes.size() - mPos);
    else
        mPos -= std::min(static_cast<size_t>(-(count + 1)) + 1, mPos);
}

void PiecewiseStream::seek(size_t pos)
{
    mPos = std::min(pos, mBytes.size());
}

// Chunk walk ---------------------------------------------------------------------------------------------------

namespace {

using Vesk::DataStreamPtr;
using Vesk::uint16;
using Vesk::uint32;

// Enough for every branch to run many times over on a small input, without letting one input run for long.
const size_t kMaxChunks = 2048;
const size_t kMaxElements = 1 << 14;

bool sameFloat(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b || (a == 0 && b == 0);
}

class ChunkWalker : public Vesk::Serializer {
public:
    ChunkWalker(const DataStreamPtr& stream, const std::vector<uint8_t>* raw) : mIn(stream), mRaw(raw) { }

    void walk(ChunkWalkStart start)
    {
        switch (start) {
        case ChunkWalkStart::FileHeader:
            probeOrder();
            readFileHeader(mIn);
            checkHeaderRewrite();
            break;
        case ChunkWalkStart::ByteOrder:
            probeOrder();
            break;
        case ChunkWalkStart::Native:
            determineEndianness(BYTE_ORDER_NATIVE);
            break;
        case ChunkWalkStart::Swapped:
            determineEndianness(BYTE_ORDER_BIG);
            break;
        }
        for (size_t n = 0; n < kMaxChunks && !mIn->eof(); ++n)
            walkChunk();
    }

private:
    void probeOrder()
    {
        determineEndianness(mIn);
        check(mIn->tell() == 0, "the byte-order probe leaves the stream at its start");
    }

    // The stream's remaining bytes when it knows them, so that counts read from a file never make the walk
    // allocate more than the file could fill (plus one element, so that short reads still happen).
    size_t elementsFor(uint32 length, size_t elementSize) const
    {
        size_t count = std::min<size_t>(length, kMaxElements);
        const size_t size = mIn->size();
        const size_t at = mIn->tell();
        if (size >= at)
            count = std::min(count, (size - at) / elementSize + 1);
        return count;
    }

    void walkChunk()
    {
        const size_t at = mIn->tell();
        const uint16 id = readChunk(mIn);
        const uint32 length = mCurrentChunkLen;
        expectRewrite(at, [&] { writeChunkHeader(id, length); });

        switch (id % 12) {
        case 0:
            walkArray<float>(
                length, [&](float* p, size_t n) { readFloats(mIn, p, n); },
                [&](const float* p, size_t n) { writeFloats(p, n); });
            break;
        case 1: {
            std::vector<double> v(elementsFor(length, 4));
            const size_t pos = mIn->tell();
            readFloats(mIn, v.data(), v.size());
            for (size_t i = 0; i < v.size(); ++i)
                if (mRaw)
                    check(sameFloat(v[i], static_cast<double>(rawValue<float>(pos + 4 * i))),
                        "a double reads as the float it is stored as");
            break;
        }
        case 2:
            walkArray<uint16>(
                length, [&](uint16* p, size_t n) { readShorts(mIn, p, n); },
                [&](const uint16* p, size_t n) { writeShorts(p, n); });
            break;
        case 3:
            walkArray<uint32>(
                length, [&](uint32* p, size_t n) { readInts(mIn, p, n); },
                [&](const uint32* p, size_t n) { writeInts(p, n); });
            break;
        case 4: {
            const size_t count = elementsFor(length, 1);
            std::unique_ptr<bool[]> v(new bool[count]);
            const size_t pos = mIn->tell();
            readBools(mIn, v.get(), count);
            for (size_t i = 0; i < count && mRaw; ++i)
                check(v[i] == ((*mRaw)[pos + i] != 0), "a bool is true for any byte but 0");
            break;
        }
        case 5: {
            const size_t pos = mIn->tell();
            const Vesk::String text = readString(mIn);
            checkLine(text, pos);
            break;
        }
        case 6: {
            const size_t count = length % 256;
            const size_t pos = mIn->tell();
            const Vesk::String text = readString(mIn, count);
            if (mRaw) {
                const char* bytes = reinterpret_cast<const char*>(mRaw->data() + pos);
                check(text.size() <= count && text == Vesk::String(bytes, text.size()) &&
                        (text.size() == count || bytes[text.size()] == '\0'),
                    "a fixed-length string is its bytes up to the first zero");
            }
            break;
        }
        case 7:
            walkObject<Vesk::Vector3>({&Vesk::Vector3::x, &Vesk::Vector3::y, &Vesk::Vector3::z});
            break;
        case 8:
            walkObject<Vesk::Quaternion>(
                {&Vesk::Quaternion::x, &Vesk::Quaternion::y, &Vesk::Quaternion::z, &Vesk::Quaternion::w});
            break;
        case 9:
            // An unknown chunk is passed over by its length, which counts its header.
            mIn->skip(static_cast<long>(length) - static_cast<long>(calcChunkHeaderSize()));
            break;
        case 10: {
            // A reader that met a chunk it does not handle gives the header back to its caller.
            const bool atEnd = mIn->eof();
            backpedalChunkHeader(mIn);
            if (!atEnd) {
                check(mIn->tell() == at, "stepping back over a chunk header returns to it");
                const uint16 again = readChunk(mIn);
                check(again == id && mCurrentChunkLen == length, "a header read again is the same header");
                mIn->skip(static_cast<long>(length % 64));
            }
            break;
        }
        case 11:
            mIn->skip(-static_cast<long>(length % 64));
            break;
        }
    }

    // An array as long as the chunk length says: each value as its bytes, and written back to them.
    template <typename T, typename Read, typename Write> void walkArray(uint32 length, Read read, Write write)
    {
        std::vector<T> v(elementsFor(length, sizeof(T)));
        const size_t pos = mIn->tell();
        read(v.data(), v.size());
        for (size_t i = 0; i < v.size(); ++i)
            checkBits(v[i], pos + sizeof(T) * i);
        expectRewrite(pos, [&] { write(v.data(), v.size()); });
    }

    // A vector or quaternion: its components in the order the file stores them, and written back to them.
    template <typename Object> void walkObject(std::initializer_list<Vesk::Real Object::*> fileOrder)
    {
        Object o;
        const size_t pos = mIn->tell();
        readObject(mIn, o);
        size_t at = pos;
        for (Vesk::Real Object::*component : fileOrder) {
            checkBits(o.*component, at);
            at += sizeof(Vesk::Real);
        }
        expectRewrite(pos, [&] { writeObject(o); });
    }

    template <typename T> T rawValue(size_t pos) const
    {
        T v;
        memcpy(&v, mRaw->data() + pos, sizeof(T));
        if (mFlipEndian)
            flipEndian(&v, sizeof(T), 1);
        return v;
    }

    template <typename T> void checkBits(T value, size_t pos) const
    {
        if (!mRaw)
            return;
        const T expected = rawValue<T>(pos);
        check(memcmp(&value, &expected, sizeof(T)) == 0, "a value reads as the bytes it is stored as");
    }

    // A line string is its bytes up to a line feed (which it does not keep, with a carriage return just
    // before it), or everything to the end.
    void checkLine(const Vesk::String& text, size_t pos) const
    {
        if (!mRaw)
            return;
        const size_t end = mIn->tell();
        check(end >= pos && end <= mRaw->size(), "a line string ends within the stream");
        const Vesk::String bytes(reinterpret_cast<const char*>(mRaw->data() + pos), end - pos);
        const bool ok = bytes == text + "\n" || bytes == text + "\r\n" || (end == mRaw->size() && bytes == text);
        check(ok, "a line string is its bytes up to the line feed");
        check(text.find('\n') == Vesk::String::npos, "a line string holds no line feed");
    }

    // What a writer produces from the values just read must be the bytes they were read from.
    template <typename Write> void expectRewrite(size_t pos, Write write)
    {
        if (!mRaw)
            return;
        const size_t end = mIn->tell();
        check(end >= pos && end <= mRaw->size(), "a value ends within the stream");
        const size_t bytes = end - pos;
        Vesk::MemoryDataStream* out = new Vesk::MemoryDataStream(bytes);
        mStream = DataStreamPtr(out);
        write();
        check(out->tell() == bytes, "a value is rewritten to as many bytes as it was read from");
        check(bytes == 0 || memcmp(out->getPtr(), mRaw->data() + pos, bytes) == 0,
            "a value is rewritten to the bytes it was read from");
        mStream.reset();
    }

    void checkHeaderRewrite()
    {
        if (!mRaw)
            return;
        const size_t end = mIn->tell();
        Vesk::MemoryDataStream* out = new Vesk::MemoryDataStream(end + 1);
        mStream = DataStreamPtr(out);
        writeFileHeader();
        const size_t written = out->tell();
        // The version line may have ended with a carriage return, which reading drops, or with the end of the
        // stream instead of a line feed.
        check(written == end || written + 1 == end || (written == end + 1 && mIn->eof()),
            "a file header is rewritten to its own length");
        check(memcmp(out->getPtr(), mRaw->data(), std::min<size_t>(written - 1, end)) == 0,
            "a file header is rewritten to its bytes");
        mStream.reset();
    }

    DataStreamPtr mIn;
    const std::vector<uint8_t>* mRaw;
};

} // namespace

void walkSerializerChunks(const Vesk::DataStreamPtr& stream, ChunkWalkStart start, const std::vector<uint8_t>* rawBytes)
{
    ChunkWalker walker(stream, rawBytes);
    engineErrorsAllowed([&] { walker.walk(start); });
}

} // namespace VeskFuzz
