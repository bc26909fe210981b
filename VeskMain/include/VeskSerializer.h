#ifndef VESK_SERIALIZER_H
#define VESK_SERIALIZER_H

#include "VeskDataStream.h"
#include "VeskMemoryAllocatorConfig.h"
#include "VeskPrerequisites.h"
#include "VeskSharedPtr.h"

namespace Vesk {

/// Common base of the engine's chunked binary readers and writers (meshes, skeletons, program constants).
///
/// A file starts with the 16-bit header id 0x1000 and the version string; then come chunks, each a 16-bit id
/// and a 32-bit length followed by content the subclass defines. Multi-byte values are little-endian unless
/// the writer chose big-endian; a reader finds the order from the first 16-bit value of the file. Strings
/// are their bytes followed by a line feed, with no length and no terminator.
///
/// Reading is strict: a stream that delivers fewer bytes than a value needs (a truncated or damaged file)
/// throws InternalErrorException rather than leaving old or uninitialised bytes behind, and a write the
/// output stream does not take in full throws IOException.
class VESK_EXPORT Serializer : public AllocatedObject {
public:
    Serializer();
    virtual ~Serializer();

    enum Endian {
        /// The machine's order (little-endian on the platforms the engine runs on).
        BYTE_ORDER_NATIVE = 0,
        BYTE_ORDER_BIG = 1,
        BYTE_ORDER_LITTLE = 2
    };

    /// First 16-bit value of every file, in the file's byte order.
    static constexpr uint16 HEADER_CHUNK_ID = 0x1000;
    /// The header id seen through the other byte order.
    static constexpr uint16 OTHER_ENDIAN_HEADER_CHUNK_ID = 0x0010;
    /// A chunk header: a 16-bit id and a 32-bit length.
    static constexpr size_t CHUNK_HEADER_SIZE = 6;

protected:
    /// Writers call this before writing: big-endian output swaps every multi-byte value on this machine.
    void determineEndianness(Endian requested);
    /// Readers call this at the start of a stream: the first 16-bit value (0x1000 in either byte order) tells
    /// whether values must be swapped. The stream is left at position 0. Throws InvalidParametersException
    /// when the stream is not at its start, holds fewer than 2 bytes or starts with anything else.
    void determineEndianness(const DataStreamPtr& stream);

    /// The header id and the version string.
    void writeFileHeader();
    /// Throws InternalErrorException when the header id or the version is not this serializer's.
    void readFileHeader(const DataStreamPtr& stream);
    /// Throws InvalidParametersException (writing nothing) when `size` does not fit in 32 bits.
    void writeChunkHeader(uint16 id, size_t size);
    /// Reads a chunk header, keeps its length in mCurrentChunkLen and returns its id.
    uint16 readChunk(const DataStreamPtr& stream);
    /// Steps back over the chunk header just read, unless the stream is at its end.
    void backpedalChunkHeader(const DataStreamPtr& stream);

    size_t calcChunkHeaderSize() const { return CHUNK_HEADER_SIZE; }
    /// The bytes writeString takes for `str`: its length and the line feed.
    size_t calcStringSize(const String& str) const { return str.length() + 1; }

    // Writers. Values to swap are copied first; the caller's data is never modified.
    void writeFloats(const float* pFloat, size_t count = 1);
    /// Stored as 32-bit floats.
    void writeFloats(const double* pDouble, size_t count = 1);
    void writeShorts(const uint16* pShort, size_t count = 1);
    void writeInts(const uint32* pInt, size_t count = 1);
    /// One byte each, 0 or 1, in either byte order.
    void writeBools(const bool* pBool, size_t count = 1);
    /// The bytes of `str` and a line feed.
    void writeString(const String& str);
    /// size × count raw bytes, never swapped.
    void writeData(const void* buf, size_t size, size_t count);
    /// Three floats x, y, z.
    void writeObject(const Vector3& vec);
    /// Four floats in the order x, y, z, w.
    void writeObject(const Quaternion& q);

    // Readers. Values are swapped in place after reading when the file's order is not the machine's.
    void readFloats(const DataStreamPtr& stream, float* pDest, size_t count = 1);
    /// Reads 32-bit floats and widens them.
    void readFloats(const DataStreamPtr& stream, double* pDest, size_t count = 1);
    void readShorts(const DataStreamPtr& stream, uint16* pDest, size_t count = 1);
    void readInts(const DataStreamPtr& stream, uint32* pDest, size_t count = 1);
    /// Any non-zero byte reads as true.
    void readBools(const DataStreamPtr& stream, bool* pDest, size_t count = 1);
    /// Everything up to the next line feed, which is consumed and not returned. A carriage return just before
    /// the line feed is dropped, as the stream's line reader does.
    String readString(const DataStreamPtr& stream);
    /// Exactly `count` bytes (at most 255, checked), up to the first zero byte among them.
    String readString(const DataStreamPtr& stream, size_t count);
    /// Three floats x, y, z.
    void readObject(const DataStreamPtr& stream, Vector3& pDest);
    /// Four floats in the order x, y, z, w.
    void readObject(const DataStreamPtr& stream, Quaternion& pDest);

    /// Swap `count` elements of `size` bytes when the file's order is not the machine's; otherwise nothing.
    void flipToLittleEndian(void* pData, size_t size, size_t count = 1) const;
    void flipFromLittleEndian(void* pData, size_t size, size_t count = 1) const;
    /// Reverses the bytes of each of `count` elements of `size` bytes.
    static void flipEndian(void* pData, size_t size, size_t count = 1);

    /// Hooks for chunk-size validation; they do nothing.
    void pushInnerChunk(const DataStreamPtr&) { }
    void popInnerChunk(const DataStreamPtr&) { }

    /// Length field of the chunk header read last.
    uint32 mCurrentChunkLen;
    /// Target of every write; set by the subclass's export function.
    DataStreamPtr mStream;
    /// The header string written and expected; subclasses set their own.
    String mVersion;
    /// Swap the bytes of every multi-byte value read or written.
    bool mFlipEndian;

private:
    void readChecked(const DataStreamPtr& stream, void* pDest, size_t bytes, const char* source);
    void writeChecked(const void* buf, size_t bytes, const char* source);
    void writeSwapped(const void* pData, size_t size, size_t count, const char* source);
    void readSwapped(const DataStreamPtr& stream, void* pDest, size_t size, size_t count, const char* source);
};

} // namespace Vesk

#endif
