/*
 * Checks how the stream classes read, split lines, seek, write, copy and close. Two parameterised
 * suites run the same tests over tables of stream kinds, each building its stream through a make
 * function, and the plain tests after them cover what is particular to one class. Two small
 * hand-written streams drive the base class's own algorithms with short reads and with no data at
 * all. Where a stream reports trouble by message, the tests look into the log captured by the
 * quiet fixture. The full-device tests open /dev/full, so they need a system that has it, such as
 * Linux.
 */
#include <VeskDataStream.h>
#include <VeskException.h>

#include "VeskTestSupport.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

using namespace Vesk;

namespace {

// A stream with nothing but the raw operations, which hands out at most a few bytes per read: the base line
// readers must cope with reads that deliver less than they asked for.
class TrickleStream : public DataStream {
public:
    TrickleStream(const std::string& data, size_t maxPerRead)
        : DataStream("trickle", READ), mData(data), mPos(0), mMaxPerRead(maxPerRead)
    {
        // Tells the base class the true size, which the tests compare with the length of the
        // content.
        mSize = data.size();
    }

    size_t read(void* buf, size_t count) override
    {
        // Takes the smallest of the request, the cap and what is left. With a cap of 50 and 120
        // bytes of data, requests for 127 bytes give 50, 50, 20 and then 0. The subtraction cannot
        // wrap, because seek keeps mPos within the data.
        const size_t n = std::min({count, mMaxPerRead, mData.size() - mPos});
        memcpy(buf, mData.data() + mPos, n);
        mPos += n;
        return n;
    }
    void skip(long count) override
    {
        // Computed as a signed value, so that skipping back past the start can be recognised and
        // stopped at 0; seek limits the other end.
        const long target = static_cast<long>(mPos) + count;
        seek(target < 0 ? 0 : static_cast<size_t>(target));
    }
    void seek(size_t pos) override { mPos = std::min(pos, mData.size()); }
    size_t tell() const override { return mPos; }
    bool eof() const override { return mPos >= mData.size(); }
    void close() override { }

private:
    std::string mData;
    size_t mPos;
    size_t mMaxPerRead;
};

// A broken device: every read delivers nothing, yet the stream never reports its end.
class StuckStream : public DataStream {
public:
    StuckStream() : DataStream("stuck", READ) { }
    size_t read(void*, size_t) override
    {
        // Counted so that a test can tell a reader that gives up at once from one that keeps
        // trying.
        ++reads;
        return 0;
    }
    void skip(long) override { }
    void seek(size_t) override { }
    size_t tell() const override { return 0; }
    bool eof() const override { return false; }
    void close() override { }
    int reads = 0;
};

// Returns a copy without a terminating zero. The caller owns it and must release it with delete[],
// directly or by handing it to a stream that frees on close.
uchar* hostBlock(const std::string& content)
{
    uchar* block = new uchar[content.size()];
    memcpy(block, content.data(), content.size());
    return block;
}

// A pipe that already holds `content` and whose writing end is closed; it cannot seek.
FILE* pipeHolding(const std::string& content)
{
    int fds[2];
    if (pipe(fds) != 0)
        return nullptr;
    // Nobody is reading yet, so the content has to fit into the pipe's own buffer; a larger one
    // would block here forever.
    const ssize_t written = ::write(fds[1], content.data(), content.size());
    ::close(fds[1]);
    if (written != static_cast<ssize_t>(content.size())) {
        ::close(fds[0]);
        return nullptr;
    }
    // From here on the FILE owns the reading end, and closing it closes the descriptor.
    return fdopen(fds[0], "rb");
}

struct ReadableKind {
    const char* name;
    // Returns a new stream at the start of the content. Kinds that need a real file write it into
    // dir, the others ignore dir.
    std::function<DataStreamPtr(const std::string& content, const VeskTest::ScratchDir& dir)> make;
    /// The file stream's own line reader honours only the first delimiter of a set.
    bool firstDelimiterOnly;
};

const ReadableKind kReadableKinds[] = {
    {"Memory",
        [](const std::string& content, const VeskTest::ScratchDir&) {
            // The final argument makes the stream free the block on close, which is why the block
            // has to come from new uchar[].
            return DataStreamPtr(new MemoryDataStream("mem", hostBlock(content), content.size(), true));
        },
        false},
    {"FileStreamReadOnly",
        [](const std::string& content, const VeskTest::ScratchDir& dir) {
            const std::string path = dir.write("ro.txt", content);
            return DataStreamPtr(
                new FileStreamDataStream("ro.txt", new std::ifstream(path, std::ios::in | std::ios::binary)));
        },
        true},
    {"FileStreamReadWrite",
        [](const std::string& content, const VeskTest::ScratchDir& dir) {
            const std::string path = dir.write("rw.txt", content);
            // Opening with in and out together neither creates nor empties a file, so the content
            // must have been written beforehand.
            return DataStreamPtr(new FileStreamDataStream(
                "rw.txt", new std::fstream(path, std::ios::in | std::ios::out | std::ios::binary)));
        },
        true},
    {"FileHandle",
        [](const std::string& content, const VeskTest::ScratchDir& dir) {
            const std::string path = dir.write("fh.txt", content);
            return DataStreamPtr(new FileHandleDataStream("fh.txt", fopen(path.c_str(), "rb")));
        },
        false},
    {"ShortReads",
        [](const std::string& content, const VeskTest::ScratchDir&) {
            // The cap lies well below the 127-byte chunks of the base readers, so filling one
            // chunk would take at least three reads.
            return DataStreamPtr(new TrickleStream(content, 50));
        },
        false},
};

// Test names and failure messages show the kind by name.
void PrintTo(const ReadableKind& kind, std::ostream* os)
{
    *os << kind.name;
}

class ReadableStreams : public VeskTest::QuietLogFixture, public ::testing::WithParamInterface<ReadableKind> {
protected:
    DataStreamPtr open(const std::string& content) { return GetParam().make(content, mDir); }

    // Reads a line through the raw buffer interface and returns it as a string. The buffer has one
    // byte more than maxCount for the terminator and is filled with '#', so a missing terminator
    // is noticed instead of being hidden by a zero that was there already.
    std::string readLine(const DataStreamPtr& s, size_t maxCount, const String& delim = "\n")
    {
        std::vector<char> buf(maxCount + 1, '#');
        const size_t n = s->readLine(buf.data(), maxCount, delim);
        EXPECT_EQ(buf[n], '\0') << "the buffer is terminated after the stored text";
        return std::string(buf.data(), n);
    }

    VeskTest::ScratchDir mDir{"vesk-streams"};
};

TEST_P(ReadableStreams, LineEndsAcrossTheChunkBoundary)
{
    // The base readers work on 127-byte chunks: put the carriage return and the line feed on either side of
    // the chunk end, and make lines longer than a chunk.
    for (size_t length : {3u, 125u, 126u, 127u, 128u, 129u, 300u}) {
        SCOPED_TRACE(length);
        const std::string first(length, 'a');
        // With 126 letters the carriage return is byte 127, the last of the first chunk, and the
        // line feed opens the second. With 125 both still fit into the first chunk, and with 127
        // both fall into the second.
        const std::string content = first + "\r\n" + "  second line \n" + "last";
        DataStreamPtr s = open(content);
        ASSERT_EQ(s->size(), content.size());

        // Passing false switches trimming off. The default in the next call trims, which removes
        // the blanks around the second line.
        EXPECT_EQ(s->getLine(false), first);
        EXPECT_EQ(s->getLine(), "second line");
        EXPECT_EQ(s->getLine(), "last");
        EXPECT_TRUE(s->eof());

        // Going back to the start must also clear the end-of-data state that the previous pass
        // left behind.
        s->seek(0);
        EXPECT_EQ(readLine(s, 1000), first);
        EXPECT_EQ(readLine(s, 1000), "  second line ");
        EXPECT_EQ(readLine(s, 1000), "last");
        EXPECT_TRUE(s->eof());

        s->seek(0);
        // The count includes the line end, here two bytes. The second line gives 2 blanks, 11
        // characters, 1 blank and the line feed, 15 in all.
        EXPECT_EQ(s->skipLine(), length + 2);
        EXPECT_EQ(s->skipLine(), 15u);
        EXPECT_EQ(s->skipLine(), 4u) << "at the end of data, the bytes read";
        EXPECT_EQ(s->skipLine(), 0u);
    }
}

TEST_P(ReadableStreams, LinesKeepEmbeddedZeroBytesAndBareCarriageReturns)
{
    // The length is given because the literal contains a zero byte, at which the string would
    // otherwise end after "a".
    const std::string content("a\0b\rc\n\r\n\nend\r", 13);
    DataStreamPtr s = open(content);
    EXPECT_EQ(s->getLine(false), std::string("a\0b\rc", 5));
    // This line is a carriage return and a line feed, the next a line feed alone; both come out
    // empty.
    EXPECT_EQ(s->getLine(false), "");
    EXPECT_EQ(s->getLine(false), "");
    EXPECT_EQ(s->getLine(false), "end\r") << "without a line feed, a final carriage return is text";
    EXPECT_EQ(s->getLine(false), "");
    EXPECT_TRUE(s->eof());
}

TEST_P(ReadableStreams, ReadLineStopsAtTheMaximum)
{
    DataStreamPtr s = open("abcdef\nxyz");
    // A limit of 2 takes "ab" and consumes no delimiter, so the line carries on in the following
    // reads.
    EXPECT_EQ(readLine(s, 2), "ab");
    EXPECT_EQ(s->tell(), 2u) << "the rest of the line is left for the next read";
    EXPECT_EQ(readLine(s, 2), "cd");
    EXPECT_EQ(s->getLine(), "ef");
    EXPECT_EQ(readLine(s, 10), "xyz");
}

TEST_P(ReadableStreams, DelimiterSets)
{
    const std::string content = "ab\r;cd,ef\n";
    DataStreamPtr s = open(content);
    // The semicolon ends this line and is consumed, so the next read starts at "cd".
    EXPECT_EQ(readLine(s, 100, ";,"), "ab\r") << "a carriage return is dropped only for line feed delimiters";
    if (GetParam().firstDelimiterOnly) {
        // Only the semicolon counts here, and none is left. The read therefore runs to the end of
        // the data and keeps both the comma and the line feed as text.
        EXPECT_EQ(readLine(s, 100, ";,"), "cd,ef\n");
        // The text is compared as it is logged, spelling included, so changing the message means
        // changing this line and the substring check below.
        EXPECT_TRUE(mCapture->contains("FileStreamDataStream::readLine - using only first delimeter"));
    }
    else {
        EXPECT_EQ(readLine(s, 100, ";,"), "cd");
        // Now the line feed is in the set and ends the text after "ef".
        EXPECT_EQ(readLine(s, 100, ",\n"), "ef");
        EXPECT_FALSE(mCapture->containsSubstring("delimeter"));
    }
}

TEST_P(ReadableStreams, SeekAndSkipPastTheEndReadNothing)
{
    const std::string content = "0123456789";
    DataStreamPtr s = open(content);
    char buf[16] = {};

    s->seek(100);
    // The end is checked only after a read, because a file may accept a position past its end and
    // notice the lack of data when it is next read.
    EXPECT_EQ(s->read(buf, sizeof(buf)), 0u);
    EXPECT_TRUE(s->eof());
    EXPECT_EQ(s->getLine(), "");

    // A valid seek must bring the stream back to life after it has hit its end.
    s->seek(4);
    EXPECT_EQ(s->read(buf, 3), 3u);
    EXPECT_EQ(std::string(buf, 3), "456");

    s->skip(1000);
    EXPECT_EQ(s->read(buf, sizeof(buf)), 0u);
    EXPECT_TRUE(s->eof());

    s->seek(0);
    // Of the ten bytes two are left, so the request for sixteen is cut to "89".
    s->skip(8);
    EXPECT_EQ(s->read(buf, sizeof(buf)), 2u);
    EXPECT_EQ(std::string(buf, 2), "89");
}

TEST_P(ReadableStreams, GetAsStringFromTheMiddleReturnsEverything)
{
    // More than the scratch block of a stream that cannot tell its size, with zero bytes in it.
    std::string content;
    for (int i = 0; i < 600; ++i)
        content += "line " + std::to_string(i) + std::string(1, '\0') + "\n";
    // Guards the premise of the test. The 600 lines come to 5890 bytes; fewer lines could fit into
    // a single block and prove less.
    ASSERT_GT(content.size(), 4096u);
    DataStreamPtr s = open(content);
    // Leaves the position well inside the content, so the next check fails if the text starts at
    // the current position instead of the beginning.
    s->skip(1000);
    s->getLine();
    EXPECT_EQ(s->getAsString(), content);
    EXPECT_TRUE(s->eof());
    EXPECT_EQ(s->getLine(), "");
}

// The kind names become part of the test names. GoogleTest therefore wants them unique and made of
// letters and digits, without blanks or dashes.
INSTANTIATE_TEST_SUITE_P(StreamKinds, ReadableStreams, ::testing::ValuesIn(kReadableKinds),
    [](const ::testing::TestParamInfo<ReadableKind>& info) { return std::string(info.param.name); });

// Writing to a device that takes nothing ------------------------------------------------------------------------

struct WritableKind {
    const char* name;
    /// A stream whose device is full; `owned` keeps whatever the stream itself does not own.
    std::function<DataStreamPtr(std::shared_ptr<void>& owned)> make;
};

// The memory kind is full once its 16 bytes are used. The others write to a device that refuses
// data as soon as a buffer is flushed to it.
const WritableKind kWritableKinds[] = {
    {"MemoryBlock", [](std::shared_ptr<void>&) { return DataStreamPtr(new MemoryDataStream("block", 16)); }},
    {"FileStream",
        [](std::shared_ptr<void>&) {
            return DataStreamPtr(new FileStreamDataStream(
                "/dev/full", new std::fstream("/dev/full", std::ios::in | std::ios::out | std::ios::binary)));
        }},
    {"FileHandle",
        [](std::shared_ptr<void>&) {
            return DataStreamPtr(new FileHandleDataStream("/dev/full", fopen("/dev/full", "wb"), DataStream::WRITE));
        }},
    {"StdStream",
        [](std::shared_ptr<void>& owned) {
            auto file = std::make_shared<std::fstream>("/dev/full", std::ios::in | std::ios::out | std::ios::binary);
            // The stream gets a bare pointer and does not own the file, so the shared pointer has
            // to keep the file alive for as long as the stream is used.
            owned = file;
            return DataStreamPtr(new StdDataStream(file.get()));
        }},
};

void PrintTo(const WritableKind& kind, std::ostream* os)
{
    *os << kind.name;
}

class WritableStreams : public VeskTest::QuietLogFixture, public ::testing::WithParamInterface<WritableKind> { };

TEST_P(WritableStreams, WritingToAFullDeviceReportsWhatWasWritten)
{
    // Declared before the stream and so destroyed after it, which keeps the file valid until the
    // stream is gone.
    std::shared_ptr<void> owned;
    DataStreamPtr s = GetParam().make(owned);
    ASSERT_TRUE(s->isWriteable());
    // Large enough that the data should not just sit in a stream's buffer, where a small write
    // would look successful until the flush.
    const std::vector<char> block(64 * 1024, 'x');
    // Less than the whole block is all that the kinds have in common: the memory block, for one,
    // still takes its 16 bytes.
    EXPECT_LT(s->write(block.data(), block.size()), block.size());
    EXPECT_EQ(s->write("abc", 3), 0u) << "a failed stream takes nothing more";
}

INSTANTIATE_TEST_SUITE_P(StreamKinds, WritableStreams, ::testing::ValuesIn(kWritableKinds),
    [](const ::testing::TestParamInfo<WritableKind>& info) { return std::string(info.param.name); });

// The base algorithms --------------------------------------------------------------------------------------------

TEST(DataStream, GetAsStringEndsOnAStreamThatDeliversNothing)
{
    StuckStream s;
    EXPECT_EQ(s.getAsString(), "");
    // One empty read has to end the loop. A loop that waited for eof() would not return, since
    // this stream never reports its end.
    EXPECT_EQ(s.reads, 1);
    EXPECT_EQ(s.getLine(), "");
    EXPECT_EQ(s.skipLine(), 0u);
}

TEST(DataStream, ReadLineCanCountWithoutABuffer)
{
    // The line is longer than a 127-byte chunk and arrives in pieces of at most 30 bytes, so the
    // count has to be added up over many reads.
    TrickleStream s(std::string(200, 'z') + "\r\nnext", 30);
    // The line end is not counted but is consumed, which the next line shows.
    EXPECT_EQ(s.readLine(nullptr, 1000), 200u);
    EXPECT_EQ(s.getLine(), "next");
}

TEST(DataStream, PointerVariantsShareOneStringPerOperation)
{
    char first[] = "first\nsecond\n";
    char other[] = "other\n";
    MemoryDataStream a(first, 13);
    MemoryDataStream b(other, 6);
    // Held as references and not copies, so the checks below see the strings change underneath. A
    // caller who wants to keep a line must copy it before the next call.
    const String& line = a.getLinePtr();
    EXPECT_EQ(line, "first");
    const String& text = b.getAsStringPtr();
    EXPECT_EQ(text, "other\n");
    // The call on the left reads the second line of the same stream, and the address must still be
    // that of the first result.
    EXPECT_EQ(&a.getLinePtr(), &line);
    EXPECT_EQ(line, "second") << "the next call overwrites the shared string";
    EXPECT_EQ(text, "other\n") << "getAsStringPtr has a string of its own";
    // The string was last filled by another stream, so sharing the address shows that it belongs
    // to the operation and not to one stream.
    EXPECT_EQ(&a.getAsStringPtr(), &text);
    EXPECT_EQ(text, "first\nsecond\n");
}

// MemoryDataStream ----------------------------------------------------------------------------------------------

TEST(MemoryDataStream, PositionNeverLeavesTheBlock)
{
    char data[] = "0123456789";
    MemoryDataStream s(data, 10);
    char buf[4];

    s.seek(1000);
    EXPECT_EQ(s.tell(), 10u);
    // From the clamped position 10 this goes back to 7, which leaves three bytes for a request of
    // four.
    s.skip(-3);
    ASSERT_EQ(s.read(buf, 4), 3u);
    EXPECT_EQ(std::string(buf, 3), "789");

    s.skip(-1000);
    EXPECT_EQ(s.tell(), 0u);
    // LONG_MIN has no positive counterpart in a long, so a skip that negated its count before
    // comparing it with the position would overflow here.
    s.skip(LONG_MIN);
    EXPECT_EQ(s.tell(), 0u);
    s.skip(LONG_MAX);
    EXPECT_EQ(s.tell(), 10u);
    EXPECT_TRUE(s.eof());
    EXPECT_EQ(s.read(buf, 4), 0u);
    EXPECT_EQ(s.write("ab", 2), 0u);
    // The limit is one below the buffer size, leaving room for the terminator.
    EXPECT_EQ(s.readLine(buf, 3), 0u);
    EXPECT_EQ(s.skipLine(), 0u);
}

TEST(MemoryDataStream, WritesStayInsideTheBlockAndRespectReadOnly)
{
    MemoryDataStream s("block", 6);
    EXPECT_TRUE(s.isReadable());
    EXPECT_TRUE(s.isWriteable());
    EXPECT_EQ(s.write("abcd", 4), 4u);
    // Two of the six bytes are still free, so "ef" is stored and "gh" is dropped.
    EXPECT_EQ(s.write("efgh", 4), 2u) << "the block never grows";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s.getPtr()), 6), "abcdef");
    EXPECT_EQ(s.getCurrentPtr(), s.getPtr() + 6);

    char data[] = "fixed";
    // The third argument keeps the stream from freeing an array that lives on the stack; the
    // fourth makes it read-only.
    MemoryDataStream ro(data, 5, false, true);
    EXPECT_FALSE(ro.isWriteable());
    EXPECT_EQ(ro.write("X", 1), 0u);
    EXPECT_STREQ(data, "fixed");
}

TEST(MemoryDataStream, ReadLineWithNoRoomLeavesTheStreamAlone)
{
    char data[] = "\nab";
    MemoryDataStream s(data, 3);
    // Starts with text in it, so an empty string afterwards proves that the terminator is written
    // even for a limit of 0.
    char buf[4] = "xyz";
    EXPECT_EQ(s.readLine(buf, 0), 0u);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(s.tell(), 0u);
}

TEST(MemoryDataStream, CopiesASourceOfUnknownSizeWhole)
{
    FILE* pipeEnd = pipeHolding("one\ntwo\nthree");
    ASSERT_NE(pipeEnd, nullptr);
    DataStreamPtr source(new FileHandleDataStream("pipe", pipeEnd));
    // With a size of 0 the copy cannot tell beforehand how much will come and has to read until
    // the source ends.
    EXPECT_EQ(source->size(), 0u) << "a pipe cannot tell its size";

    MemoryDataStream copy("copy", source);
    EXPECT_EQ(copy.getName(), "copy");
    EXPECT_EQ(copy.size(), 13u);
    EXPECT_EQ(copy.getAsString(), "one\ntwo\nthree");
    EXPECT_TRUE(source->eof());
    copy.close();
    EXPECT_EQ(copy.getPtr(), nullptr) << "freed on close";
    EXPECT_EQ(copy.size(), 0u);
    char buf[4];
    EXPECT_EQ(copy.read(buf, 4), 0u);
    EXPECT_TRUE(copy.eof());
    // Closing again must do nothing; the block is already freed.
    copy.close();
}

TEST(MemoryDataStream, CopiesWhatASourceOfKnownSizeReallyDelivers)
{
    char data[] = "header:payload";
    DataStreamPtr source(new MemoryDataStream(data, 14));
    // Moves past "header:", so 7 of the 14 bytes are left for the copy.
    source->skip(7);
    MemoryDataStream rest(source, true, true);
    EXPECT_EQ(rest.size(), 7u) << "a source that has been read from gives what is left";
    EXPECT_EQ(rest.getAsString(), "payload");
    EXPECT_FALSE(rest.isWriteable());

    // A source announcing more than it holds, like a damaged archive entry.
    VeskTest::ScratchDir dir("vesk-streams");
    const std::string path = dir.write("short.bin", "0123456789");
    // The cast selects the constructor that takes a size, as the third argument may also be a bool
    // that says whether the stream is freed.
    FileStreamDataStream liar("short.bin", new std::ifstream(path, std::ios::binary), size_t(1000));
    EXPECT_EQ(liar.size(), 1000u);
    MemoryDataStream copy(liar);
    // The copy's size is what was read, not the 1000 that the source announced.
    EXPECT_EQ(copy.size(), 10u);
    EXPECT_EQ(copy.getAsString(), "0123456789");
}

// A size read from a damaged or hostile archive header is believed only as far as data arrives: the copy
// never allocates what the claim says up front, and holds what is really there.
TEST(MemoryDataStream, AnAbsurdSourceSizeCostsOnlyTheDataThere)
{
    VeskTest::ScratchDir dir("vesk-streams");
    const std::string path = dir.write("huge.bin", "tiny");
    // The shift needs a 64-bit size_t. A block of this size could not be allocated, so a copy that
    // trusted the number would fail before reading its four bytes.
    FileStreamDataStream liar("huge.bin", new std::ifstream(path, std::ios::binary), size_t(1) << 60);
    MemoryDataStream copy("copy", liar);
    EXPECT_EQ(copy.size(), 4u);
    EXPECT_EQ(copy.getAsString(), "tiny");
}

TEST(MemoryDataStream, CopiesALargeSourceWholeAcrossBlockGrowth)
{
    // Past the size a copy allocates in one go, so the block grows while the data keeps coming.
    std::string content((size_t(16) << 20) + 1000, 'a');
    // Scatters letters from 'b' to 'u' over the run of 'a', starting with 'b', 'o', 'h'. The
    // stride of 4093 does not line up with power-of-two blocks, so a piece copied twice or to the
    // wrong place shows up in the comparison.
    for (size_t i = 0; i < content.size(); i += 4093)
        content[i] = static_cast<char>('b' + i % 20);
    // The cap equals the whole content, so the source itself does not shorten a read and the copy
    // alone decides the size of the pieces.
    TrickleStream source(content, content.size());
    MemoryDataStream copy(source);
    // Has to stop the test on a mismatch, because the memcmp below reads this many bytes from the
    // copy.
    ASSERT_EQ(copy.size(), content.size());
    EXPECT_EQ(memcmp(copy.getPtr(), content.data(), content.size()), 0);
    EXPECT_TRUE(source.eof());
}

TEST(MemoryDataStream, FreesAHostBlockOnCloseOnlyWhenAsked)
{
    // Leaks and mismatched frees are the sanitizers' to find: the host block comes from new uchar[].
    uchar* block = hostBlock("host data");
    {
        MemoryDataStream keep(block, 9);
        EXPECT_EQ(keep.getLine(), "host data");
    }
    EXPECT_EQ(block[0], 'h') << "the block is still the host's";
    {
        MemoryDataStream owner(block, 9);
        // The destructor of this stream frees the block, so it must not be touched after this
        // scope.
        owner.setFreeOnClose(true);
    }

    uchar* handedOut;
    {
        // Here the stream allocates the block itself but is told not to free it. Ownership passes
        // to the test, which must fetch the pointer while the stream is open and release it with
        // delete[].
        MemoryDataStream made(4, false);
        handedOut = made.getPtr();
        made.write("abcd", 4);
    }
    EXPECT_EQ(handedOut[3], 'd');
    delete[] handedOut;
}

TEST(MemoryDataStream, EmptyBlock)
{
    // A null block is accepted as long as the size is 0; moving and reading then stay at position
    // 0.
    MemoryDataStream s(nullptr, 0);
    char buf[2];
    EXPECT_TRUE(s.eof());
    s.seek(5);
    s.skip(3);
    s.skip(-3);
    EXPECT_EQ(s.tell(), 0u);
    EXPECT_EQ(s.read(buf, 2), 0u);
    EXPECT_EQ(s.getAsString(), "");
    VeskTest::expectThrowWith<RuntimeAssertionException>([] { MemoryDataStream bad(nullptr, 4); },
        "a memory stream needs a block for a non-zero size", "Vesk::MemoryDataStream::MemoryDataStream");
}

// FileStreamDataStream ------------------------------------------------------------------------------------------

class FileStreamDataStreamTest : public VeskTest::QuietLogFixture {
protected:
    VeskTest::ScratchDir mDir{"vesk-streams"};
};

TEST_F(FileStreamDataStreamTest, ReadLineErrors)
{
    const std::string path = mDir.write("lines.txt", "abc\ndef\n");
    // The stream takes ownership, but the test keeps the pointer to set error bits from outside.
    // It is valid only until the stream closes.
    auto* file = new std::ifstream(path, std::ios::binary);
    FileStreamDataStream s("lines.txt", file);
    char buf[16];
    VeskTest::expectThrowWith<InvalidParametersException>(
        [&] { s.readLine(buf, 10, ""); }, "No delimiter provided", "FileStreamDataStream::readLine");

    // The bad bit stands for a failed device, unlike the fail and end bits that ordinary reading
    // to the end may set.
    file->setstate(std::ios::badbit);
    VeskTest::expectThrowWith<InternalErrorException>(
        [&] { s.readLine(buf, 10); }, "Streaming error occurred", "FileStreamDataStream::readLine");
}

TEST_F(FileStreamDataStreamTest, SizeIsMeasuredOrGiven)
{
    const std::string path = mDir.write("sized.txt", "0123456789");
    auto* measured = new std::ifstream(path, std::ios::binary);
    // Moves away from the start first, so the position of 0 below must come from the measuring and
    // not from a freshly opened file.
    measured->seekg(4);
    FileStreamDataStream a(measured);
    EXPECT_EQ(a.size(), 10u);
    EXPECT_EQ(a.tell(), 0u) << "measuring leaves the stream at its start";
    EXPECT_TRUE(a.isReadable());
    EXPECT_FALSE(a.isWriteable());
    EXPECT_EQ(a.write("x", 1), 0u);

    auto* given = new std::ifstream(path, std::ios::binary);
    // The same starting point as above, but now it must survive, because nothing has to be
    // measured.
    given->seekg(4);
    FileStreamDataStream b("sized.txt", given, size_t(7));
    EXPECT_EQ(b.size(), 7u);
    EXPECT_EQ(b.tell(), 4u) << "a given size needs no seeking";
}

TEST_F(FileStreamDataStreamTest, TellAtTheEndKeepsTheEndOfFileState)
{
    const std::string path = mDir.write("end.txt", "abc");
    FileStreamDataStream s(new std::ifstream(path, std::ios::binary));
    char buf[8];
    EXPECT_EQ(s.read(buf, 8), 3u);
    EXPECT_TRUE(s.eof());
    // A standard stream reports -1 as its position once a read has fallen short, so tell has to
    // set that state aside to get the 3, and put it back for the eof check that follows.
    EXPECT_EQ(s.tell(), 3u);
    EXPECT_TRUE(s.eof());
}

TEST_F(FileStreamDataStreamTest, ReadWriteFile)
{
    const std::string path = mDir.write("rw.bin", "");
    {
        FileStreamDataStream s("rw.bin", new std::fstream(path, std::ios::in | std::ios::out | std::ios::binary));
        EXPECT_TRUE(s.isWriteable());
        EXPECT_EQ(s.write("hello\nworld", 11), 11u);
        // Besides choosing the second line, the seek is what permits a file stream to change from
        // writing to reading.
        s.seek(6);
        EXPECT_EQ(s.getLine(), "world");
    }
    // Read only after the scope has ended, when closing has flushed what was still buffered.
    EXPECT_EQ(VeskTest::readFile(path), "hello\nworld");
    // An ordinary close must log nothing, so the incomplete-file warning is kept for real
    // failures.
    EXPECT_TRUE(mCapture->entries().empty());
}

TEST_F(FileStreamDataStreamTest, CloseReportsDataThatNeverReachedTheDevice)
{
    // A small write only fills the stream's buffer; the device refuses it when the buffer is flushed at close.
    auto* file = new std::fstream("/dev/full", std::ios::in | std::ios::out | std::ios::binary);
    FileStreamDataStream s("/dev/full", file);
    EXPECT_EQ(s.write("abc", 3), 3u);
    s.close();
    EXPECT_TRUE(mCapture->contains("FileStreamDataStream::close - could not write the last buffered data of "
                                   "'/dev/full'; the file may be incomplete"));

    // The same check for a C file handle, whose buffer also hides the refusal until it is flushed.
    FileHandleDataStream h("/dev/full", fopen("/dev/full", "wb"), DataStream::WRITE);
    EXPECT_EQ(h.write("abc", 3), 3u);
    h.close();
    EXPECT_TRUE(mCapture->contains("FileHandleDataStream::close - could not write the last buffered data of "
                                   "'/dev/full'; the file may be incomplete"));
}

TEST_F(FileStreamDataStreamTest, CloseLeavesAStreamItDoesNotOwn)
{
    const std::string path = mDir.write("kept.txt", "kept");
    std::ifstream file(path, std::ios::binary);
    {
        // The false means that the stream object is not deleted, as it must not be for a local
        // variable.
        FileStreamDataStream s("kept.txt", &file, false);
        EXPECT_EQ(s.getLine(), "kept");
        s.close();
        EXPECT_TRUE(s.eof());
        char buf[2];
        EXPECT_EQ(s.read(buf, 2), 0u);
    }
    // Not owning the object does not keep the file open: close() still closes it, and the local
    // variable survives to be asked.
    EXPECT_FALSE(file.is_open());
}

// FileHandleDataStream ------------------------------------------------------------------------------------------

TEST(FileHandleDataStream, ReadsAPipeOfUnknownSize)
{
    FILE* pipeEnd = pipeHolding("alpha\nbeta");
    ASSERT_NE(pipeEnd, nullptr);
    FileHandleDataStream s("pipe", pipeEnd);
    EXPECT_EQ(s.size(), 0u);
    // A pipe has no position to report, and the stream answers 0 instead of passing on an error
    // value.
    EXPECT_EQ(s.tell(), 0u);
    char buf[6];
    ASSERT_EQ(s.read(buf, 6), 6u);
    EXPECT_EQ(std::string(buf, 6), "alpha\n");
    // Only "beta" is left. The short read is also what makes the end of the data known.
    EXPECT_EQ(s.read(buf, 6), 4u);
    EXPECT_TRUE(s.eof());
    s.close();
    // A second close must be harmless, and reading afterwards must simply give nothing.
    s.close();
    EXPECT_TRUE(s.eof());
    EXPECT_EQ(s.read(buf, 6), 0u);
}

TEST(FileHandleDataStream, AccessModeDecidesWriting)
{
    VeskTest::ScratchDir dir("vesk-streams");
    const std::string path = dir.write("handle.bin", "");
    {
        // The mode of the C handle and the access flags are given separately and have to agree for
        // both reading and writing to work.
        FileHandleDataStream s("handle.bin", fopen(path.c_str(), "w+b"), DataStream::READ | DataStream::WRITE);
        EXPECT_EQ(s.write("abc\ndef", 7), 7u);
        // C requires a flush or a reposition between writing to a handle and reading from it; this
        // seek is that step.
        s.seek(0);
        EXPECT_EQ(s.getLine(), "abc");
        EXPECT_EQ(s.tell(), 4u);
    }
    EXPECT_EQ(VeskTest::readFile(path), "abc\ndef");
    // The handle itself would allow writing, yet the stream was not given WRITE, and its own
    // access mode decides.
    FileHandleDataStream ro("handle.bin", fopen(path.c_str(), "r+b"));
    EXPECT_EQ(ro.size(), 7u);
    EXPECT_FALSE(ro.isWriteable());
    EXPECT_EQ(ro.write("x", 1), 0u);
}

// StdDataStream -------------------------------------------------------------------------------------------------

TEST(StdDataStream, WritesThroughAndNeverClosesTheHostStream)
{
    std::stringstream host;
    {
        StdDataStream s(&host);
        EXPECT_FALSE(s.isReadable());
        EXPECT_TRUE(s.isWriteable());
        EXPECT_EQ(s.size(), 0u);
        EXPECT_EQ(s.write("line one\nline two", 17), 17u);
        EXPECT_EQ(s.tell(), 17u);

        char buf[9];
        EXPECT_EQ(s.read(buf, 9), 9u) << "reading passes through although the stream calls itself write-only";
        EXPECT_EQ(std::string(buf, 9), "line one\n");
        // Eight bytes, "line two", are still unread in the host. The line and string readers
        // return nothing all the same, unlike the raw read above.
        EXPECT_EQ(s.readLine(buf, 8), 0u);
        EXPECT_EQ(s.skipLine(), 0u);
        EXPECT_EQ(s.getLine(), "");
        EXPECT_EQ(s.getAsString(), "");
        s.seek(0);
        s.skip(4);
        EXPECT_FALSE(s.eof());
        s.close();
    }
    // Shows that the host is still usable after close. It also tests the seek and skip above: had
    // they moved the writing position, the mark would overwrite a letter instead of landing at the
    // end.
    host << "!";
    EXPECT_EQ(host.str(), "line one\nline two!");
}

TEST(StdDataStream, AFailedStreamTakesNothing)
{
    std::stringstream host;
    // The host has failed before the stream is even made, so the write must report 0 and the
    // position must stay at 0.
    host.setstate(std::ios::failbit);
    StdDataStream s(&host);
    EXPECT_EQ(s.write("abc", 3), 0u);
    EXPECT_EQ(s.tell(), 0u);
    EXPECT_EQ(host.str(), "");
}

} // namespace
