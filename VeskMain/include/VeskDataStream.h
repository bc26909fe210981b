#ifndef VESK_DATASTREAM_H
#define VESK_DATASTREAM_H

#include "VeskMemoryAllocatorConfig.h"
#include "VeskPrerequisites.h"
#include "VeskSharedPtr.h"

#include <cstdio>
#include <iosfwd>

namespace Vesk {

/// A named sequence of bytes: a file in a folder or a zip archive, a memory block, or a stream handed in by
/// the host. Archives hand streams out, resource groups pass them to loaders and text parsers read them line
/// by line. Streams are shared through DataStreamPtr; the last holder destroys the stream, which closes it.
///
/// A stream is not safe for concurrent use; every loader works on its own.
class VESK_EXPORT DataStream : public AllocatedObject {
public:
    enum AccessMode { READ = 1, WRITE = 2 };

    /// `accessMode` is a combination of AccessMode bits. The size starts at 0; subclasses fill it in.
    explicit DataStream(uint16 accessMode = READ);
    DataStream(const String& name, uint16 accessMode = READ);
    DataStream(const DataStream&) = delete;
    DataStream& operator=(const DataStream&) = delete;

    const String& getName() const { return mName; }
    uint16 getAccessMode() const { return mAccess; }
    virtual bool isReadable() const { return (mAccess & READ) != 0; }
    virtual bool isWriteable() const { return (mAccess & WRITE) != 0; }
    virtual ~DataStream();

    /// Reads up to `count` bytes; returns how many were read (fewer at the end of data, 0 past it).
    virtual size_t read(void* buf, size_t count) = 0;
    /// Writes up to `count` bytes; returns how many reached the stream. The base writes nothing.
    virtual size_t write(const void* buf, size_t count);

    /// Reads up to `maxCount` bytes, stopping after the first byte that is one of `delim`; the delimiter is
    /// consumed but not stored. When `delim` contains "\n", a carriage return just before the delimiter is
    /// dropped as well. `buf` (may be null, to count only) must hold maxCount + 1 bytes; it is always
    /// terminated. Returns the number of bytes stored.
    virtual size_t readLine(char* buf, size_t maxCount, const String& delim = "\n");
    /// The next line of any length without its line feed (and a carriage return before it), trimmed of blanks,
    /// tabs, carriage returns and line feeds at both ends when `trimAfter` is set.
    virtual String getLine(bool trimAfter = true);
    /// The whole content from the start, wherever the stream is positioned.
    virtual String getAsString();
    /// Passes over the next line; returns the bytes passed, the delimiter included.
    virtual size_t skipLine(const String& delim = "\n");
    /// Moves relative to the current position; `count` may be negative.
    virtual void skip(long count) = 0;
    /// Moves to an absolute position from the start.
    virtual void seek(size_t pos) = 0;
    virtual size_t tell() const = 0;
    virtual bool eof() const = 0;
    virtual void close() = 0;

    /// Total size in bytes; 0 when the stream cannot tell.
    size_t size() const { return mSize; }

    /// getAsString() into one process-wide string, overwritten by the next call from any stream or thread.
    const String& getAsStringPtr();
    /// getLine(trimAfter) into one process-wide string (another than getAsStringPtr's), overwritten by the next
    /// call from any stream or thread.
    const String& getLinePtr(bool trimAfter = true);

protected:
    String mName;
    size_t mSize;
    uint16 mAccess;
};

/// A stream over a block of memory. It never grows and never moves outside its block: `seek` and `skip`
/// stop at the start and the end, so no length read from a file can make it read or write past the block.
///
/// Ownership of the block: a stream that frees its block on close releases it with `delete[]` as an array of
/// uchar. A host handing over a block with free-on-close set must have allocated it with `new uchar[size]`;
/// the blocks the stream allocates itself (and hands out through getPtr) are made the same way, so a block
/// can pass from stream to stream or back to the host, who then frees it with `delete[]`.
class VESK_EXPORT MemoryDataStream : public DataStream {
public:
    /// Wraps the caller's block; it is freed on close only when `freeOnClose` is set.
    MemoryDataStream(void* pMem, size_t size, bool freeOnClose = false, bool readOnly = false);
    MemoryDataStream(const String& name, void* pMem, size_t size, bool freeOnClose = false, bool readOnly = false);
    /// Allocates an uninitialised block of `size` bytes.
    explicit MemoryDataStream(size_t size, bool freeOnClose = true, bool readOnly = false);
    MemoryDataStream(const String& name, size_t size, bool freeOnClose = true, bool readOnly = false);
    /// Copies the source into a new block. A source that knows its size gives its remaining bytes up to that
    /// size, read until a read delivers less than asked; a source of unknown size (0) that is not at its end
    /// gives its whole content through getAsString. A size above 16 MiB is an upper bound only: the block
    /// starts at 16 MiB and grows while the source keeps delivering, so a damaged header claiming gigabytes
    /// costs no more than the data really there. An allocation the system refuses throws
    /// InternalErrorException.
    explicit MemoryDataStream(DataStream& sourceStream, bool freeOnClose = true, bool readOnly = false);
    explicit MemoryDataStream(const DataStreamPtr& sourceStream, bool freeOnClose = true, bool readOnly = false);
    MemoryDataStream(const String& name, DataStream& sourceStream, bool freeOnClose = true, bool readOnly = false);
    MemoryDataStream(
        const String& name, const DataStreamPtr& sourceStream, bool freeOnClose = true, bool readOnly = false);
    ~MemoryDataStream() override;

    /// Start of the block (null after a freeing close).
    uchar* getPtr() { return mData; }
    /// Current position in the block.
    uchar* getCurrentPtr() { return mPos; }

    size_t read(void* buf, size_t count) override;
    /// Only when writeable; cut to the space left before the end of the block.
    size_t write(const void* buf, size_t count) override;
    size_t readLine(char* buf, size_t maxCount, const String& delim = "\n") override;
    size_t skipLine(const String& delim = "\n") override;
    /// Stops at the start and at the end of the block.
    void skip(long count) override;
    /// Stops at the end of the block.
    void seek(size_t pos) override;
    size_t tell() const override;
    bool eof() const override;
    /// Frees the block when free-on-close is set; the stream is then empty.
    void close() override;

    void setFreeOnClose(bool free) { mFreeOnClose = free; }

private:
    void copyFrom(DataStream& sourceStream);
    size_t bytesLeft() const { return mPos < mEnd ? static_cast<size_t>(mEnd - mPos) : 0; }

    uchar* mData;
    uchar* mPos;
    uchar* mEnd;
    bool mFreeOnClose;
};

/// A stream over a standard file stream: read-only (an input file stream) or read-write (a file stream).
class VESK_EXPORT FileStreamDataStream : public DataStream {
public:
    /// Without a size the stream is measured by seeking to its end; it is then positioned at the start.
    /// With `freeOnClose` the stream object is deleted on close.
    explicit FileStreamDataStream(std::ifstream* s, bool freeOnClose = true);
    FileStreamDataStream(const String& name, std::ifstream* s, bool freeOnClose = true);
    FileStreamDataStream(const String& name, std::ifstream* s, size_t size, bool freeOnClose = true);
    explicit FileStreamDataStream(std::fstream* s, bool freeOnClose = true);
    FileStreamDataStream(const String& name, std::fstream* s, bool freeOnClose = true);
    FileStreamDataStream(const String& name, std::fstream* s, size_t size, bool freeOnClose = true);
    ~FileStreamDataStream() override;

    size_t read(void* buf, size_t count) override;
    /// Only when writeable. Returns the bytes the stream accepted: fewer (0 once the stream has failed) when
    /// the device refuses them, for instance a full disk.
    size_t write(const void* buf, size_t count) override;
    /// Uses only the first delimiter (with a warning when given more). Throws InvalidParametersException for
    /// an empty delimiter set and InternalErrorException when the stream fails.
    size_t readLine(char* buf, size_t maxCount, const String& delim = "\n") override;
    String getLine(bool trimAfter = true) override;
    /// Clear a previous end-of-file or error state first.
    void skip(long count) override;
    void seek(size_t pos) override;
    size_t tell() const override;
    bool eof() const override;
    /// Closes the file (flushing a read-write one first) and deletes the stream objects when free-on-close
    /// is set.
    void close() override;

private:
    void determineSize();

    std::istream* mInStream;
    std::ifstream* mFStreamRO;
    std::fstream* mFStream;
    bool mFreeOnClose;
};

/// A stream over a C library file handle. The handle is closed (once) on close or destruction.
class VESK_EXPORT FileHandleDataStream : public DataStream {
public:
    /// The size is measured by seeking to the end and back to the start; it is 0 when the handle cannot
    /// seek (a pipe, a terminal).
    explicit FileHandleDataStream(FILE* handle, uint16 accessMode = READ);
    FileHandleDataStream(const String& name, FILE* handle, uint16 accessMode = READ);
    ~FileHandleDataStream() override;

    size_t read(void* buf, size_t count) override;
    /// Only when writeable; returns the bytes the handle accepted (0 once the handle has failed).
    size_t write(const void* buf, size_t count) override;
    void skip(long count) override;
    void seek(size_t pos) override;
    size_t tell() const override;
    bool eof() const override;
    void close() override;

private:
    FILE* mFileHandle;
};

/// A write adaptor over a host's standard input-output stream, which it never closes or deletes. It reports
/// itself as write-only and has no lines, but `read` passes through to the wrapped stream.
class VESK_EXPORT StdDataStream : public DataStream {
public:
    explicit StdDataStream(std::iostream* stream);

    /// Returns the bytes the wrapped stream accepted (0 when it has already failed).
    size_t write(const void* buf, size_t count) override;
    size_t read(void* buf, size_t count) override;
    size_t readLine(char*, size_t, const String& = "\n") override { return 0; }
    size_t skipLine(const String& = "\n") override { return 0; }
    String getLine(bool = true) override { return String(); }
    String getAsString() override { return String(); }
    void skip(long) override { }
    void seek(size_t) override { }
    /// The wrapped stream's write position (0 when it cannot tell).
    size_t tell() const override;
    bool eof() const override { return false; }
    void close() override { }

private:
    std::iostream* mStream;
};

} // namespace Vesk

#endif
