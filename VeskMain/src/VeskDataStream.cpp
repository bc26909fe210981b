#include "VeskDataStream.h"

#include "VeskException.h"
#include "VeskLogManager.h"
#include "VeskStringUtil.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <istream>
#include <limits>
#include <memory>
#include <new>
#include <ostream>

namespace Vesk {

namespace {

// The base line readers work on chunks of this many bytes, so they need nothing from a stream but read and
// skip.
const size_t kLineChunkSize = 127;

// A copy from a stream allocates the size the stream reports in one go only up to this; see copyFrom.
const size_t kTrustedCopySize = size_t(16) << 20;

// Finds the first byte of a block that is one of a set of delimiters. Embedded zero bytes are ordinary bytes:
// a line may hold them.
class DelimiterSet {
public:
    explicit DelimiterSet(const String& delims) : mSingle(delims.size() == 1 ? delims[0] : '\0')
    {
        mMultiple = delims.size() > 1;
        mEmpty = delims.empty();
        if (mMultiple) {
            std::fill(std::begin(mTable), std::end(mTable), false);
            for (char c : delims)
                mTable[static_cast<uchar>(c)] = true;
        }
    }

    /// Index of the first delimiter in [p, p + n), or n when there is none.
    size_t find(const char* p, size_t n) const
    {
        if (mEmpty || n == 0)
            return n;
        if (!mMultiple) {
            const void* hit = memchr(p, mSingle, n);
            return hit ? static_cast<size_t>(static_cast<const char*>(hit) - p) : n;
        }
        for (size_t i = 0; i < n; ++i)
            if (mTable[static_cast<uchar>(p[i])])
                return i;
        return n;
    }

private:
    char mSingle;
    bool mMultiple;
    bool mEmpty;
    bool mTable[256];
};

// Moves a stream back over the part of a chunk that follows what a line reader consumed.
void giveBack(DataStream& stream, size_t consumed, size_t chunkSize)
{
    if (consumed < chunkSize)
        stream.skip(-static_cast<long>(chunkSize - consumed));
}

std::streamsize toStreamSize(size_t count)
{
    const size_t maxCount = static_cast<size_t>(std::numeric_limits<std::streamsize>::max());
    return static_cast<std::streamsize>(std::min(count, maxCount));
}

// Writes through the stream's buffer so that the number of bytes it really accepted is known. A stream that
// has already failed takes nothing; a short write marks the stream bad (which throws only when the host asked
// the stream to throw).
size_t writeToStdStream(std::ostream& os, const void* buf, size_t count)
{
    const std::ostream::sentry ok(os);
    if (!ok)
        return 0;
    const std::streamsize wanted = toStreamSize(count);
    const std::streamsize written = os.rdbuf()->sputn(static_cast<const char*>(buf), wanted);
    if (written < wanted)
        os.setstate(std::ios_base::badbit);
    return written > 0 ? static_cast<size_t>(written) : 0;
}

// A buffered stream can accept a write and then fail to hand it to the device when it is flushed at close.
// Close cannot report that to its caller, so it goes to the log.
void reportFailedFlush(const char* where, const String& name)
{
    if (LogManager* lm = LogManager::getSingletonPtr())
        lm->logMessage(
            String(where) + " - could not write the last buffered data of '" + name + "'; the file may be incomplete",
            MSG_CRITICAL);
}

uchar* allocateStreamBlock(size_t size, const String& name)
{
    try {
        return new uchar[size];
    }
    catch (const std::bad_alloc&) {
        VESK_THROW(Exception::EXC_INTERNAL_ERROR,
            "Cannot allocate " + std::to_string(size) + " bytes for memory stream '" + name + "'",
            "MemoryDataStream::MemoryDataStream");
    }
}

uint16 memoryAccessMode(bool readOnly)
{
    return static_cast<uint16>(readOnly ? DataStream::READ : (DataStream::READ | DataStream::WRITE));
}

String& sharedAsString()
{
    static String text;
    return text;
}

String& sharedLine()
{
    static String text;
    return text;
}

} // namespace

// DataStream ---------------------------------------------------------------------------------------------------

DataStream::DataStream(uint16 accessMode) : mSize(0), mAccess(accessMode)
{
}

DataStream::DataStream(const String& name, uint16 accessMode) : mName(name), mSize(0), mAccess(accessMode)
{
}

DataStream::~DataStream() = default;

size_t DataStream::write(const void*, size_t)
{
    return 0;
}

size_t DataStream::readLine(char* buf, size_t maxCount, const String& delim)
{
    // A carriage return just before a line feed is part of the line end, not of the text.
    const bool trimCR = delim.find('\n') != String::npos;
    const DelimiterSet delims(delim);
    char chunk[kLineChunkSize + 1];
    size_t stored = 0;
    // The last byte stored, so that a carriage return at the end of one chunk is still seen when the line feed
    // opens the next one.
    char lastStored = '\0';

    while (stored < maxCount) {
        const size_t got = read(chunk, std::min(maxCount - stored, kLineChunkSize));
        if (got == 0)
            break;
        chunk[got] = '\0';
        const size_t pos = delims.find(chunk, got);
        const bool found = pos < got;
        if (found)
            giveBack(*this, pos + 1, got);
        if (buf)
            memcpy(buf + stored, chunk, pos);
        if (pos > 0)
            lastStored = chunk[pos - 1];
        stored += pos;
        if (found) {
            if (trimCR && stored > 0 && lastStored == '\r')
                --stored;
            break;
        }
    }

    if (buf)
        buf[stored] = '\0';
    return stored;
}

String DataStream::getLine(bool trimAfter)
{
    char chunk[kLineChunkSize];
    String line;
    size_t got;
    while ((got = read(chunk, kLineChunkSize)) != 0) {
        const void* newline = memchr(chunk, '\n', got);
        if (newline) {
            const size_t keep = static_cast<size_t>(static_cast<const char*>(newline) - chunk);
            giveBack(*this, keep + 1, got);
            line.append(chunk, keep);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            break;
        }
        line.append(chunk, got);
    }
    if (trimAfter)
        StringUtil::trim(line);
    return line;
}

size_t DataStream::skipLine(const String& delim)
{
    const DelimiterSet delims(delim);
    char chunk[kLineChunkSize];
    size_t passed = 0;
    size_t got;
    while ((got = read(chunk, kLineChunkSize)) != 0) {
        const size_t pos = delims.find(chunk, got);
        if (pos < got) {
            giveBack(*this, pos + 1, got);
            passed += pos + 1;
            break;
        }
        passed += got;
    }
    return passed;
}

String DataStream::getAsString()
{
    // One read covers a stream of known size. The scratch block is bounded so that a size taken from a damaged
    // archive header cannot ask for an absurd allocation; larger streams are simply read in several pieces.
    const size_t kMaxScratch = 1 << 20;
    const size_t scratchSize = mSize > 0 ? std::min(mSize, kMaxScratch) : 4096;
    std::unique_ptr<char[]> scratch(new char[scratchSize]);

    String text;
    seek(0);
    while (!eof()) {
        const size_t got = read(scratch.get(), scratchSize);
        // A stream that delivers nothing without ever reporting its end (a failed file, a broken device) would
        // otherwise keep this loop running for ever.
        if (got == 0)
            break;
        text.append(scratch.get(), got);
    }
    return text;
}

const String& DataStream::getAsStringPtr()
{
    String& text = sharedAsString();
    text = getAsString();
    return text;
}

const String& DataStream::getLinePtr(bool trimAfter)
{
    String& text = sharedLine();
    text = getLine(trimAfter);
    return text;
}

// MemoryDataStream ---------------------------------------------------------------------------------------------

MemoryDataStream::MemoryDataStream(void* pMem, size_t inSize, bool freeOnClose, bool readOnly)
    : MemoryDataStream(String(), pMem, inSize, freeOnClose, readOnly)
{
}

MemoryDataStream::MemoryDataStream(const String& name, void* pMem, size_t inSize, bool freeOnClose, bool readOnly)
    : DataStream(name, memoryAccessMode(readOnly)), mData(static_cast<uchar*>(pMem)), mPos(mData), mEnd(mData),
      mFreeOnClose(freeOnClose)
{
    VESK_CHECK(pMem || inSize == 0, "a memory stream needs a block for a non-zero size");
    if (mData)
        mEnd = mData + inSize;
    mSize = inSize;
}

MemoryDataStream::MemoryDataStream(size_t inSize, bool freeOnClose, bool readOnly)
    : MemoryDataStream(String(), inSize, freeOnClose, readOnly)
{
}

MemoryDataStream::MemoryDataStream(const String& name, size_t inSize, bool freeOnClose, bool readOnly)
    : DataStream(name, memoryAccessMode(readOnly)), mData(allocateStreamBlock(inSize, name)), mPos(mData),
      mEnd(mData + inSize), mFreeOnClose(freeOnClose)
{
    mSize = inSize;
}

MemoryDataStream::MemoryDataStream(DataStream& sourceStream, bool freeOnClose, bool readOnly)
    : MemoryDataStream(String(), sourceStream, freeOnClose, readOnly)
{
}

MemoryDataStream::MemoryDataStream(const DataStreamPtr& sourceStream, bool freeOnClose, bool readOnly)
    : MemoryDataStream(String(), *sourceStream, freeOnClose, readOnly)
{
}

MemoryDataStream::MemoryDataStream(
    const String& name, const DataStreamPtr& sourceStream, bool freeOnClose, bool readOnly)
    : MemoryDataStream(name, *sourceStream, freeOnClose, readOnly)
{
}

MemoryDataStream::MemoryDataStream(const String& name, DataStream& sourceStream, bool freeOnClose, bool readOnly)
    : DataStream(name, memoryAccessMode(readOnly)), mData(nullptr), mPos(nullptr), mEnd(nullptr),
      mFreeOnClose(freeOnClose)
{
    copyFrom(sourceStream);
}

void MemoryDataStream::copyFrom(DataStream& sourceStream)
{
    const size_t sourceSize = sourceStream.size();
    if (sourceSize == 0 && !sourceStream.eof()) {
        // The source cannot tell its size: take everything it has.
        const String content = sourceStream.getAsString();
        mData = allocateStreamBlock(content.size(), mName);
        memcpy(mData, content.data(), content.size());
        mSize = content.size();
    }
    else {
        // The block is held here until the reads have succeeded: a source that fails (a damaged archive
        // entry) throws out of the constructor, and no destructor would free the block then.
        //
        // A source may deliver less than it announced; the stream then holds, and reports the size of, what
        // was really read. A large size is believed only as far as data arrives: a damaged or hostile archive
        // header may claim gigabytes for a few bytes, so beyond kTrustedCopySize the block grows with the data.
        size_t capacity = std::min(sourceSize, kTrustedCopySize);
        std::unique_ptr<uchar[]> block(allocateStreamBlock(capacity, mName));
        size_t filled = sourceStream.read(block.get(), capacity);
        while (filled == capacity && capacity < sourceSize) {
            const size_t grown = capacity < sourceSize / 2 ? capacity * 2 : sourceSize;
            std::unique_ptr<uchar[]> larger(allocateStreamBlock(grown, mName));
            memcpy(larger.get(), block.get(), filled);
            block = std::move(larger);
            capacity = grown;
            const size_t got = sourceStream.read(block.get() + filled, capacity - filled);
            if (got == 0)
                break;
            filled += got;
        }
        mSize = filled;
        mData = block.release();
    }
    mPos = mData;
    mEnd = mData + mSize;
}

MemoryDataStream::~MemoryDataStream()
{
    close();
}

size_t MemoryDataStream::read(void* buf, size_t count)
{
    const size_t cnt = std::min(count, bytesLeft());
    if (cnt == 0)
        return 0;
    memcpy(buf, mPos, cnt);
    mPos += cnt;
    return cnt;
}

size_t MemoryDataStream::write(const void* buf, size_t count)
{
    if (!isWriteable())
        return 0;
    const size_t cnt = std::min(count, bytesLeft());
    if (cnt == 0)
        return 0;
    memcpy(mPos, buf, cnt);
    mPos += cnt;
    return cnt;
}

size_t MemoryDataStream::readLine(char* buf, size_t maxCount, const String& delim)
{
    if (maxCount == 0) {
        if (buf)
            buf[0] = '\0';
        return 0;
    }
    const bool trimCR = delim.find('\n') != String::npos;
    const char* start = reinterpret_cast<const char*>(mPos);
    const size_t avail = std::min(maxCount, bytesLeft());
    const size_t pos = DelimiterSet(delim).find(start, avail);
    const bool found = pos < avail;

    size_t stored = pos;
    if (buf)
        memcpy(buf, start, stored);
    mPos += found ? pos + 1 : pos;
    if (found && trimCR && stored > 0 && start[stored - 1] == '\r')
        --stored;
    if (buf)
        buf[stored] = '\0';
    return stored;
}

size_t MemoryDataStream::skipLine(const String& delim)
{
    const size_t left = bytesLeft();
    const size_t pos = DelimiterSet(delim).find(reinterpret_cast<const char*>(mPos), left);
    const size_t passed = pos < left ? pos + 1 : left;
    mPos += passed;
    return passed;
}

void MemoryDataStream::skip(long count)
{
    // Chunk lengths read from files end up here: whatever they say, the position stays inside the block.
    if (count >= 0)
        mPos += std::min(static_cast<size_t>(count), bytesLeft());
    else {
        const size_t back = static_cast<size_t>(-(count + 1)) + 1;
        mPos -= std::min(back, tell());
    }
}

void MemoryDataStream::seek(size_t pos)
{
    mPos = mData + std::min(pos, static_cast<size_t>(mEnd - mData));
}

size_t MemoryDataStream::tell() const
{
    return static_cast<size_t>(mPos - mData);
}

bool MemoryDataStream::eof() const
{
    return mPos >= mEnd;
}

void MemoryDataStream::close()
{
    if (mFreeOnClose && mData) {
        delete[] mData;
        mData = mPos = mEnd = nullptr;
        mSize = 0;
    }
}

// FileStreamDataStream -----------------------------------------------------------------------------------------

FileStreamDataStream::FileStreamDataStream(std::ifstream* s, bool freeOnClose)
    : FileStreamDataStream(String(), s, freeOnClose)
{
}

FileStreamDataStream::FileStreamDataStream(const String& name, std::ifstream* s, bool freeOnClose)
    : DataStream(name, READ), mInStream(s), mFStreamRO(s), mFStream(nullptr), mFreeOnClose(freeOnClose)
{
    determineSize();
}

FileStreamDataStream::FileStreamDataStream(const String& name, std::ifstream* s, size_t inSize, bool freeOnClose)
    : DataStream(name, READ), mInStream(s), mFStreamRO(s), mFStream(nullptr), mFreeOnClose(freeOnClose)
{
    mSize = inSize;
}

FileStreamDataStream::FileStreamDataStream(std::fstream* s, bool freeOnClose)
    : FileStreamDataStream(String(), s, freeOnClose)
{
}

FileStreamDataStream::FileStreamDataStream(const String& name, std::fstream* s, bool freeOnClose)
    : DataStream(name, READ | WRITE), mInStream(s), mFStreamRO(nullptr), mFStream(s), mFreeOnClose(freeOnClose)
{
    determineSize();
}

FileStreamDataStream::FileStreamDataStream(const String& name, std::fstream* s, size_t inSize, bool freeOnClose)
    : DataStream(name, READ | WRITE), mInStream(s), mFStreamRO(nullptr), mFStream(s), mFreeOnClose(freeOnClose)
{
    mSize = inSize;
}

void FileStreamDataStream::determineSize()
{
    mInStream->seekg(0, std::ios_base::end);
    const std::streamoff end = mInStream->tellg();
    mSize = end > 0 ? static_cast<size_t>(end) : 0;
    mInStream->seekg(0, std::ios_base::beg);
}

FileStreamDataStream::~FileStreamDataStream()
{
    close();
}

size_t FileStreamDataStream::read(void* buf, size_t count)
{
    if (!mInStream)
        return 0;
    mInStream->read(static_cast<char*>(buf), toStreamSize(count));
    return static_cast<size_t>(mInStream->gcount());
}

size_t FileStreamDataStream::write(const void* buf, size_t count)
{
    if (!isWriteable() || !mFStream)
        return 0;
    return writeToStdStream(*mFStream, buf, count);
}

size_t FileStreamDataStream::readLine(char* buf, size_t maxCount, const String& delim)
{
    if (delim.empty())
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "No delimiter provided", "FileStreamDataStream::readLine");
    if (delim.size() > 1) {
        if (LogManager* lm = LogManager::getSingletonPtr())
            lm->logMessage("FileStreamDataStream::readLine - using only first delimeter", MSG_WARNING);
    }
    if (!mInStream) {
        if (buf)
            buf[0] = '\0';
        return 0;
    }
    if (!buf) // Counting only: the standard line read needs somewhere to put the text.
        return DataStream::readLine(nullptr, maxCount, delim.substr(0, 1));

    const bool trimCR = delim[0] == '\n';
    mInStream->getline(buf, toStreamSize(maxCount + 1), delim[0]);
    size_t count = static_cast<size_t>(mInStream->gcount());

    if (mInStream->eof()) {
        // The end of data ended the line; nothing was consumed beyond the text.
    }
    else if (mInStream->fail()) {
        // The line is longer than the buffer: what fits is returned and the rest is the next read.
        if (count == maxCount)
            mInStream->clear();
        else
            VESK_THROW(Exception::EXC_INTERNAL_ERROR, "Streaming error occurred", "FileStreamDataStream::readLine");
    }
    else {
        // The delimiter was consumed and counted, but not stored.
        --count;
    }

    if (trimCR && count > 0 && buf[count - 1] == '\r') {
        --count;
        buf[count] = '\0';
    }
    return count;
}

String FileStreamDataStream::getLine(bool trimAfter)
{
    // The same result as the chunked line reader, read straight from the file's buffer: the chunked reader
    // seeks back after every line, which costs a file stream its whole read buffer each time.
    String line;
    if (!mInStream)
        return line;
    std::getline(*mInStream, line);
    const bool endedByNewline = !mInStream->eof() && !mInStream->fail();
    if (endedByNewline && !line.empty() && line.back() == '\r')
        line.pop_back();
    if (trimAfter)
        StringUtil::trim(line);
    return line;
}

void FileStreamDataStream::skip(long count)
{
    if (!mInStream)
        return;
    mInStream->clear();
    mInStream->seekg(static_cast<std::streamoff>(count), std::ios_base::cur);
}

void FileStreamDataStream::seek(size_t pos)
{
    if (!mInStream)
        return;
    mInStream->clear();
    mInStream->seekg(static_cast<std::streamoff>(pos), std::ios_base::beg);
}

size_t FileStreamDataStream::tell() const
{
    if (!mInStream)
        return 0;
    // Asked of the buffer, so that the position is known even after a read ran into the end of data, without
    // clearing the end-of-file state the caller may still test.
    const std::streamoff pos = mInStream->rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    return pos > 0 ? static_cast<size_t>(pos) : 0;
}

bool FileStreamDataStream::eof() const
{
    return !mInStream || mInStream->eof();
}

void FileStreamDataStream::close()
{
    if (!mInStream)
        return;
    if (mFStreamRO)
        mFStreamRO->close();
    if (mFStream && mFStream->is_open()) {
        // An end-of-file state left by reading would keep the flush from running at all.
        mFStream->clear();
        mFStream->flush();
        bool flushed = !mFStream->bad();
        mFStream->close();
        flushed = flushed && !mFStream->fail();
        if (!flushed)
            reportFailedFlush("FileStreamDataStream::close", mName);
    }
    if (mFreeOnClose) {
        delete mFStreamRO;
        delete mFStream;
    }
    // Forgotten either way: the stream objects may be gone as soon as the host gets them back.
    mInStream = nullptr;
    mFStreamRO = nullptr;
    mFStream = nullptr;
}

// FileHandleDataStream -----------------------------------------------------------------------------------------

FileHandleDataStream::FileHandleDataStream(FILE* handle, uint16 accessMode)
    : FileHandleDataStream(String(), handle, accessMode)
{
}

FileHandleDataStream::FileHandleDataStream(const String& name, FILE* handle, uint16 accessMode)
    : DataStream(name, accessMode), mFileHandle(handle)
{
    // A pipe or a terminal cannot seek: its size is unknown, which reads as 0.
    if (mFileHandle && fseek(mFileHandle, 0, SEEK_END) == 0) {
        const long end = ftell(mFileHandle);
        mSize = end > 0 ? static_cast<size_t>(end) : 0;
        fseek(mFileHandle, 0, SEEK_SET);
    }
}

FileHandleDataStream::~FileHandleDataStream()
{
    close();
}

size_t FileHandleDataStream::read(void* buf, size_t count)
{
    return mFileHandle ? fread(buf, 1, count, mFileHandle) : 0;
}

size_t FileHandleDataStream::write(const void* buf, size_t count)
{
    // A handle whose error indicator is set has already lost data; it takes nothing more, like a failed
    // standard stream.
    if (!isWriteable() || !mFileHandle || ferror(mFileHandle))
        return 0;
    return fwrite(buf, 1, count, mFileHandle);
}

void FileHandleDataStream::skip(long count)
{
    if (mFileHandle)
        fseek(mFileHandle, count, SEEK_CUR);
}

void FileHandleDataStream::seek(size_t pos)
{
    if (mFileHandle)
        fseek(mFileHandle, static_cast<long>(pos), SEEK_SET);
}

size_t FileHandleDataStream::tell() const
{
    const long pos = mFileHandle ? ftell(mFileHandle) : 0;
    return pos > 0 ? static_cast<size_t>(pos) : 0;
}

bool FileHandleDataStream::eof() const
{
    return !mFileHandle || feof(mFileHandle) != 0;
}

void FileHandleDataStream::close()
{
    if (!mFileHandle)
        return;
    const bool closed = fclose(mFileHandle) == 0;
    mFileHandle = nullptr;
    if (!closed && isWriteable())
        reportFailedFlush("FileHandleDataStream::close", mName);
}

// StdDataStream ------------------------------------------------------------------------------------------------

StdDataStream::StdDataStream(std::iostream* stream) : DataStream(WRITE), mStream(stream)
{
}

size_t StdDataStream::write(const void* buf, size_t count)
{
    return writeToStdStream(*mStream, buf, count);
}

size_t StdDataStream::read(void* buf, size_t count)
{
    mStream->read(static_cast<char*>(buf), toStreamSize(count));
    return static_cast<size_t>(mStream->gcount());
}

size_t StdDataStream::tell() const
{
    const std::streamoff pos = mStream->tellp();
    return pos > 0 ? static_cast<size_t>(pos) : 0;
}

} // namespace Vesk
