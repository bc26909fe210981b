/*
 * Reads and writes the low-level pieces of a chunked binary format: a file header, chunk headers,
 * numbers, strings and small math objects. determineEndianness sets mFlipEndian, and numeric
 * arrays then pass through writeSwapped or readSwapped, which swap bytes only when that flag is
 * set, so it has to be settled before the header is handled. Output goes to mStream, while input
 * comes from the stream given to each call. Numbers in both directions end in writeChecked or
 * readChecked, which throw when fewer bytes move than were asked for. readChunk leaves the length
 * of the chunk it met in mCurrentChunkLen.
 */
#include "VeskSerializer.h"

#include "VeskQuaternion.h"
#include "VeskVector.h"

#include "VeskException.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VESK_SERIALIZER_SHUFFLE_KERNEL 1
#endif

namespace Vesk {

namespace {

constexpr bool kMachineIsLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// Values that need converting or swapping go through a scratch block of this size on the stack, so that bulk
// arrays (vertices, indices, key frames) cost no heap allocation whatever their length.
constexpr size_t kScratchBytes = 4096;

inline uint16 swapScalar(uint16 v)
{
    return __builtin_bswap16(v);
}
inline uint32 swapScalar(uint32 v)
{
    return __builtin_bswap32(v);
}
inline uint64 swapScalar(uint64 v)
{
    return __builtin_bswap64(v);
}

#ifdef VESK_SERIALIZER_SHUFFLE_KERNEL
// Processors with byte shuffles (nearly all that run the engine) swap 16 bytes with one instruction, which
// keeps swapped bulk reads close to the speed of a plain copy. Returns the bytes handled, a multiple of 16.
__attribute__((target("ssse3"))) size_t swapWithShuffle(const uchar* src, uchar* dst, size_t bytes, size_t size)
{
    // Output byte i takes the input byte whose index stands at place i of the mask, so with size 4
    // the bytes 01 02 03 04 become 04 03 02 01. Any size other than 2 and 4 gets the 8-byte mask,
    // so callers may pass only 2, 4 or 8.
    const __m128i mask = size == 2 ? _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14)
        : size == 4                ? _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12)
                                   : _mm_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
    size_t done = 0;
    // Both blocks are loaded before either is stored, so src and dst may be the same buffer. The
    // loads and stores are the unaligned kind, as neither pointer has to sit on a 16-byte
    // boundary.
    for (; done + 32 <= bytes; done += 32) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + done));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + done + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + done), _mm_shuffle_epi8(a, mask));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + done + 16), _mm_shuffle_epi8(b, mask));
    }
    for (; done + 16 <= bytes; done += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + done));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + done), _mm_shuffle_epi8(a, mask));
    }
    return done;
}

bool cpuHasByteShuffle()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

// Elsewhere, and for what is left after the shuffles, one element at a time.
template <typename Scalar> void swapElements(const uchar* src, uchar* dst, size_t count)
{
    size_t i = 0;
#ifdef VESK_SERIALIZER_SHUFFLE_KERNEL
    if (cpuHasByteShuffle()) {
        // done is a multiple of 16 and hence of each Scalar width used here, so the division
        // leaves no remainder. Fifteen uint32 values are 60 bytes: 48 are done, i becomes 12 and
        // the loop below swaps the last three.
        const size_t done = swapWithShuffle(src, dst, count * sizeof(Scalar), sizeof(Scalar));
        i = done / sizeof(Scalar);
        src += done;
        dst += done;
    }
#endif
    for (; i < count; ++i, src += sizeof(Scalar), dst += sizeof(Scalar)) {
        Scalar v;
        // Copied through memcpy because the byte pointers need not be aligned for Scalar; the
        // value is complete in v before dst is written, which keeps in-place swapping correct.
        memcpy(&v, src, sizeof(Scalar));
        v = swapScalar(v);
        memcpy(dst, &v, sizeof(Scalar));
    }
}

// Reverses the bytes of `count` elements of `size` bytes from src into dst (which may be src).
void swapCopy(const uchar* src, uchar* dst, size_t size, size_t count)
{
    switch (size) {
    case 1:
        if (dst != src)
            memcpy(dst, src, count);
        break;
    case 2:
        swapElements<uint16>(src, dst, count);
        break;
    case 4:
        swapElements<uint32>(src, dst, count);
        break;
    case 8:
        swapElements<uint64>(src, dst, count);
        break;
    default:
        for (size_t i = 0; i < count; ++i, src += size, dst += size) {
            if (dst != src)
                memcpy(dst, src, size);
            std::reverse(dst, dst + size);
        }
        break;
    }
}

String hexId(uint16 id)
{
    char text[8];
    snprintf(text, sizeof(text), "0x%04X", static_cast<unsigned>(id));
    return text;
}

} // namespace

Serializer::Serializer() : mCurrentChunkLen(0), mVersion("[Serializer_v1.00]"), mFlipEndian(false)
{
}

Serializer::~Serializer() = default;

// Flipping is relative to the machine: asking for big endian on a little-endian processor sets the
// flag, asking for it on a big-endian one clears it.
void Serializer::determineEndianness(Endian requested)
{
    switch (requested) {
    case BYTE_ORDER_NATIVE:
        mFlipEndian = false;
        break;
    case BYTE_ORDER_BIG:
        mFlipEndian = kMachineIsLittleEndian;
        break;
    case BYTE_ORDER_LITTLE:
        mFlipEndian = !kMachineIsLittleEndian;
        break;
    }
}

// Finds the byte order from the first two bytes, which are read raw because the flag is what is
// being decided. If they match OTHER_ENDIAN_HEADER_CHUNK_ID instead of HEADER_CHUNK_ID, later
// reads are swapped.
void Serializer::determineEndianness(const DataStreamPtr& stream)
{
    if (stream->tell() != 0)
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS,
            "Can only determine the endianness of the input stream if it is at the start",
            "Serializer::determineEndianness");

    uint16 dest = 0;
    const size_t got = stream->read(&dest, sizeof(uint16));
    // Goes back by the count actually read and before the checks below can throw, so the header is
    // still unread for readFileHeader.
    stream->skip(-static_cast<long>(got));
    if (got != sizeof(uint16))
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "Couldn't read 16 bit header value from input stream.",
            "Serializer::determineEndianness");

    if (dest == HEADER_CHUNK_ID)
        mFlipEndian = false;
    else if (dest == OTHER_ENDIAN_HEADER_CHUNK_ID)
        mFlipEndian = true;
    else
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "Header chunk didn't match either endian: Corrupted stream?",
            "Serializer::determineEndianness");
}

// Writes the id and the version line with no length between them, so this header has to be read
// with readFileHeader and not with readChunk.
void Serializer::writeFileHeader()
{
    const uint16 id = HEADER_CHUNK_ID;
    writeShorts(&id, 1);
    writeString(mVersion);
}

// Call determineEndianness first: with the wrong flag the id arrives swapped and the file is
// refused as having no header.
void Serializer::readFileHeader(const DataStreamPtr& stream)
{
    uint16 id = 0;
    readShorts(stream, &id, 1);
    if (id != HEADER_CHUNK_ID)
        VESK_THROW(Exception::EXC_INTERNAL_ERROR, "Invalid file: no header", "Serializer::readFileHeader");

    const String version = readString(stream);
    if (version != mVersion)
        VESK_THROW(Exception::EXC_INTERNAL_ERROR,
            "Invalid file: version incompatible, file reports " + version + " Serializer is version " + mVersion,
            "Serializer::readFileHeader");
}

// Writes 2 bytes of id and 4 bytes of length, the layout that readChunk expects. The length is
// stored as given; nothing here adds the 6 header bytes to it, so whoever computes size decides
// what it covers.
void Serializer::writeChunkHeader(uint16 id, size_t size)
{
    // Wrapping the length would leave a file whose chunks cannot be found again.
    if (static_cast<uint64>(size) > std::numeric_limits<uint32>::max())
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS,
            "Chunk " + hexId(id) + " is " + std::to_string(size) +
                " bytes long; a chunk holds at most 4294967295 bytes",
            "Serializer::writeChunkHeader");
    const uint32 length = static_cast<uint32>(size);
    writeShorts(&id, 1);
    writeInts(&length, 1);
}

// The length replaces the one from the previous chunk, so a caller that reads nested chunks must
// save mCurrentChunkLen before the next call.
uint16 Serializer::readChunk(const DataStreamPtr& stream)
{
    uint16 id = 0;
    readShorts(stream, &id, 1);
    readInts(stream, &mCurrentChunkLen, 1);
    return id;
}

// Steps back over a header just read, so that the next readChunk meets the same chunk again.
// mCurrentChunkLen is not restored to its earlier value, and at the end of the stream the position
// stays as it is.
void Serializer::backpedalChunkHeader(const DataStreamPtr& stream)
{
    if (!stream->eof())
        stream->skip(-static_cast<long>(calcChunkHeaderSize()));
}

// Writing ------------------------------------------------------------------------------------------------------

void Serializer::writeChecked(const void* buf, size_t bytes, const char* source)
{
    const size_t written = bytes ? mStream->write(buf, bytes) : 0;
    if (written != bytes)
        VESK_THROW(Exception::EXC_WRITE_FAILED,
            "Failed to write to stream '" + mStream->getName() + "': " + std::to_string(bytes) + " bytes given, " +
                std::to_string(written) + " written",
            source);
}

void Serializer::writeSwapped(const void* pData, size_t size, size_t count, const char* source)
{
    if (!mFlipEndian) {
        writeChecked(pData, size * count, source);
        return;
    }
    alignas(16) uchar scratch[kScratchBytes];
    // Whole elements per block, so none is split between two writes: with size 4 it is 1024, and
    // 2500 values go out as 1024, 1024 and 452. size has to lie between 1 and kScratchBytes for
    // the loop to advance.
    const size_t perBlock = kScratchBytes / size;
    const uchar* src = static_cast<const uchar*>(pData);
    while (count > 0) {
        const size_t n = std::min(count, perBlock);
        swapCopy(src, scratch, size, n);
        writeChecked(scratch, n * size, source);
        src += n * size;
        count -= n;
    }
}

void Serializer::writeFloats(const float* pFloat, size_t count)
{
    writeSwapped(pFloat, sizeof(float), count, "Serializer::writeFloats");
}

void Serializer::writeFloats(const double* pDouble, size_t count)
{
    float scratch[kScratchBytes / sizeof(float)];
    const size_t perBlock = kScratchBytes / sizeof(float);
    while (count > 0) {
        const size_t n = std::min(count, perBlock);
        for (size_t i = 0; i < n; ++i)
            scratch[i] = static_cast<float>(pDouble[i]);
        flipToLittleEndian(scratch, sizeof(float), n);
        writeChecked(scratch, n * sizeof(float), "Serializer::writeFloats");
        pDouble += n;
        count -= n;
    }
}

void Serializer::writeShorts(const uint16* pShort, size_t count)
{
    writeSwapped(pShort, sizeof(uint16), count, "Serializer::writeShorts");
}

void Serializer::writeInts(const uint32* pInt, size_t count)
{
    writeSwapped(pInt, sizeof(uint32), count, "Serializer::writeInts");
}

void Serializer::writeBools(const bool* pBool, size_t count)
{
    static_assert(sizeof(bool) == 1, "bools are stored as one byte each");
    writeChecked(pBool, count, "Serializer::writeBools");
}

// The line feed is the only end mark, as no length is stored: text that contains one itself cannot
// be told from two strings.
void Serializer::writeString(const String& str)
{
    writeChecked(str.data(), str.size(), "Serializer::writeString");
    const char lineFeed = '\n';
    writeChecked(&lineFeed, 1, "Serializer::writeString");
}

// Raw bytes, not swapped whatever the flag says; multi-byte numbers passed here stay in the
// machine's order.
void Serializer::writeData(const void* buf, size_t size, size_t count)
{
    writeChecked(buf, size * count, "Serializer::writeData");
}

// Reading ------------------------------------------------------------------------------------------------------

void Serializer::readChecked(const DataStreamPtr& stream, void* pDest, size_t bytes, const char* source)
{
    // Counts and sizes read from here drive allocations and further reads: a truncated file must stop the
    // reader rather than leave old or uninitialised bytes in place.
    const size_t got = bytes ? stream->read(pDest, bytes) : 0;
    if (got != bytes)
        VESK_THROW(Exception::EXC_INTERNAL_ERROR,
            "Unexpected end of data in stream '" + stream->getName() + "': " + std::to_string(bytes) +
                " bytes requested, " + std::to_string(got) + " read",
            source);
}

void Serializer::readSwapped(const DataStreamPtr& stream, void* pDest, size_t size, size_t count, const char* source)
{
    if (!mFlipEndian) {
        readChecked(stream, pDest, size * count, source);
        return;
    }
    // Through a scratch block that stays in the first-level cache, swapped on the way to the destination, so
    // that a large array is written once rather than read in and then swapped over a second time.
    alignas(16) uchar scratch[kScratchBytes];
    const size_t perBlock = kScratchBytes / size;
    uchar* dst = static_cast<uchar*>(pDest);
    while (count > 0) {
        const size_t n = std::min(count, perBlock);
        readChecked(stream, scratch, n * size, source);
        swapCopy(scratch, dst, size, n);
        dst += n * size;
        count -= n;
    }
}

void Serializer::readFloats(const DataStreamPtr& stream, float* pDest, size_t count)
{
    readSwapped(stream, pDest, sizeof(float), count, "Serializer::readFloats");
}

// Reads 4-byte floats and widens them, which is exact, so the stream advances by 4 bytes per value
// and not by 8.
void Serializer::readFloats(const DataStreamPtr& stream, double* pDest, size_t count)
{
    float scratch[kScratchBytes / sizeof(float)];
    const size_t perBlock = kScratchBytes / sizeof(float);
    while (count > 0) {
        const size_t n = std::min(count, perBlock);
        readSwapped(stream, scratch, sizeof(float), n, "Serializer::readFloats");
        for (size_t i = 0; i < n; ++i)
            pDest[i] = static_cast<double>(scratch[i]);
        pDest += n;
        count -= n;
    }
}

void Serializer::readShorts(const DataStreamPtr& stream, uint16* pDest, size_t count)
{
    readSwapped(stream, pDest, sizeof(uint16), count, "Serializer::readShorts");
}

void Serializer::readInts(const DataStreamPtr& stream, uint32* pDest, size_t count)
{
    readSwapped(stream, pDest, sizeof(uint32), count, "Serializer::readInts");
}

void Serializer::readBools(const DataStreamPtr& stream, bool* pDest, size_t count)
{
    // Read as bytes: a damaged file may hold values other than 0 and 1, which are not valid bools.
    uchar scratch[kScratchBytes];
    while (count > 0) {
        const size_t n = std::min(count, kScratchBytes);
        readChecked(stream, scratch, n, "Serializer::readBools");
        for (size_t i = 0; i < n; ++i)
            pDest[i] = scratch[i] != 0;
        pDest += n;
        count -= n;
    }
}

String Serializer::readString(const DataStreamPtr& stream)
{
    return stream->getLine(false);
}

// Reads a fixed-width field: the stream moves by count bytes even if the text ends earlier, which
// leaves it at the next field.
String Serializer::readString(const DataStreamPtr& stream, size_t count)
{
    VESK_CHECK(count <= 255, "");
    char text[255];
    readChecked(stream, text, count, "Serializer::readString");
    // The field need not be terminated, so the search and the String both go by length. Eight
    // bytes that start with "ab" and a zero give "ab"; without a zero all eight are kept.
    const void* zero = memchr(text, '\0', count);
    return String(text, zero ? static_cast<size_t>(static_cast<const char*>(zero) - text) : count);
}

// Byte order ---------------------------------------------------------------------------------------------------

void Serializer::flipToLittleEndian(void* pData, size_t size, size_t count) const
{
    // Acts on the flag alone, so the result is the byte order chosen for the file, which is big
    // endian if that was requested.
    if (mFlipEndian)
        flipEndian(pData, size, count);
}

void Serializer::flipFromLittleEndian(void* pData, size_t size, size_t count) const
{
    if (mFlipEndian)
        flipEndian(pData, size, count);
}

void Serializer::flipEndian(void* pData, size_t size, size_t count)
{
    uchar* p = static_cast<uchar*>(pData);
    swapCopy(p, p, size, count);
}

void Serializer::writeObject(const Vector3& vec)
{
    writeFloats(&vec.x, 3);
}

// The stored order is x, y, z, w, collected one by one because it is not the order in memory,
// where w comes first.
void Serializer::writeObject(const Quaternion& q)
{
    const float xyzw[4] = {q.x, q.y, q.z, q.w};
    writeFloats(xyzw, 4);
}

void Serializer::readObject(const DataStreamPtr& stream, Vector3& pDest)
{
    readFloats(stream, &pDest.x, 3);
}

void Serializer::readObject(const DataStreamPtr& stream, Quaternion& pDest)
{
    float xyzw[4];
    readFloats(stream, xyzw, 4);
    // The constructor takes w first, so stored values 0, 0, 0, 1 become Quaternion(1, 0, 0, 0).
    pDest = Quaternion(xyzw[3], xyzw[0], xyzw[1], xyzw[2]);
}

} // namespace Vesk
