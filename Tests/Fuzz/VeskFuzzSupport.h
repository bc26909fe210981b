#ifndef VESK_FUZZ_SUPPORT_H
#define VESK_FUZZ_SUPPORT_H

// Shared by the fuzz targets. Each target is one file defining LLVMFuzzerTestOneInput; libFuzzer calls it in
// fuzz builds, and the replay driver calls it with the committed inputs in ordinary test builds.

#include <VeskDataStream.h>
#include <VeskException.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace VeskFuzz {

/// Makes, once per process, a log manager whose default log writes nowhere, so that exceptions and parse
/// errors go through the engine's logging as they do in a host, without flooding the fuzzer's output.
void ensureQuietLog();

/// Stops the process: something that must hold for every input did not. libFuzzer keeps the input.
[[noreturn]] void fail(const std::string& what);

inline void check(bool condition, const char* what)
{
    if (!condition)
        fail(what);
}

/// Runs `fn`. An engine exception is what a bad file should give and ends the attempt quietly, except a
/// failed internal check (RuntimeAssertionException): no file may trip one, so it stops the process like a
/// crash. Anything else escapes and crashes. Returns whether `fn` ran to its end.
template <typename Fn> bool engineErrorsAllowed(Fn&& fn)
{
    try {
        fn();
        return true;
    }
    catch (const Vesk::RuntimeAssertionException& e) {
        fail("an internal check failed: " + e.getFullDescription());
    }
    catch (const Vesk::Exception&) {
        return false;
    }
}

/// Splits an input into the choices a target makes, taken from the end, and the data it parses, which is
/// whatever is left at the front. Choices past the end of the input read as 0.
class InputSplitter {
public:
    InputSplitter(const uint8_t* data, size_t size) : mData(data), mSize(size) { }

    uint8_t takeByte()
    {
        if (mSize == 0)
            return 0;
        --mSize;
        return mData[mSize];
    }
    bool takeFlag() { return (takeByte() & 1) != 0; }

    /// The data left at the front, copied into a block of exactly its size (so that a read past its end is
    /// caught by AddressSanitizer).
    std::vector<uint8_t> rest() const { return std::vector<uint8_t>(mData, mData + mSize); }
    const uint8_t* restData() const { return mData; }
    size_t restSize() const { return mSize; }

private:
    const uint8_t* mData;
    size_t mSize;
};

/// A read-only memory stream over its own copy of `size` bytes, freed with the stream.
Vesk::DataStreamPtr makeMemoryStream(const uint8_t* data, size_t size, const std::string& name = "fuzz input");

/// Writes the bytes to this process's scratch file (the same path every time, removed at exit) and returns
/// its path, for the readers that take files.
const std::string& writeScratchFile(const uint8_t* data, size_t size);

/// A stream over a block that has only read, skip, seek, tell and eof of its own, so that every line reader
/// is the base class's. It delivers at most `maxRead` bytes per read, as a device that hands data over in
/// pieces does, and reports `claimedSize` as its size (a damaged header may claim more than there is, or the
/// size may be unknown: 0). Positions stay within the block, as in a memory stream.
class PiecewiseStream : public Vesk::DataStream {
public:
    PiecewiseStream(const uint8_t* data, size_t size, size_t maxRead, size_t claimedSize);

    size_t read(void* buf, size_t count) override;
    void skip(long count) override;
    void seek(size_t pos) override;
    size_t tell() const override { return mPos; }
    bool eof() const override { return mPos >= mBytes.size(); }
    void close() override { }

private:
    std::vector<uint8_t> mBytes;
    size_t mPos;
    size_t mMaxRead;
};

/// Where a chunk walk starts.
enum class ChunkWalkStart {
    /// Byte order from the first value, then the file header, as the file readers do.
    FileHeader,
    /// Byte order only; the chunks start at the header value.
    ByteOrder,
    /// Straight into the chunks in the machine's order, or in the other one.
    Native,
    Swapped
};

/// Reads a stream the way the engine's chunked binary formats do: chunk after chunk, each read with the
/// primitive reader its id selects, skipped by its length or stepped back over. When `rawBytes` (the whole
/// content of a stream positioned exactly, such as a memory stream) is given, every value read is checked
/// against those bytes and written back through the writers, which must give the same bytes. Work per stream
/// is bounded. Engine exceptions end the walk (a bad file) and are not passed on.
void walkSerializerChunks(
    const Vesk::DataStreamPtr& stream, ChunkWalkStart start, const std::vector<uint8_t>* rawBytes);

} // namespace VeskFuzz

#endif
