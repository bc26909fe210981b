/*
 * Pins down the bytes Serializer writes and the errors it throws, calling its protected methods
 * through a probe subclass. A table of primitive cases is written in native, little and big order,
 * compared with expected bytes and read back by a second probe. Other tests cover byte order
 * detection, headers, truncated input, full outputs, bulk arrays and stepping back over a chunk
 * header. A probe carries state between calls (byte order, output stream, length of the last chunk
 * read), so an output must be set before the first write. The expected values presume a
 * little-endian host.
 */
#include <VeskDataStream.h>
#include <VeskException.h>
#include <VeskQuaternion.h>
#include <VeskSerializer.h>
#include <VeskVector.h>

#include "VeskTestSupport.h"

#include <cstring>
#include <functional>
#include <vector>

using namespace Vesk;

namespace {

typedef std::vector<uint8> Bytes;

// Opens the protected interface to the tests.
class SerializerProbe : public Serializer {
public:
    using Serializer::backpedalChunkHeader;
    using Serializer::calcChunkHeaderSize;
    using Serializer::calcStringSize;
    using Serializer::determineEndianness;
    using Serializer::flipEndian;
    using Serializer::readBools;
    using Serializer::readChunk;
    using Serializer::readFileHeader;
    using Serializer::readFloats;
    using Serializer::readInts;
    using Serializer::readObject;
    using Serializer::readShorts;
    using Serializer::readString;
    using Serializer::writeBools;
    using Serializer::writeChunkHeader;
    using Serializer::writeData;
    using Serializer::writeFileHeader;
    using Serializer::writeFloats;
    using Serializer::writeInts;
    using Serializer::writeObject;
    using Serializer::writeShorts;
    using Serializer::writeString;

    // The write methods take no stream argument and go to this member, so a test calls this before
    // it writes anything.
    void setOutput(const DataStreamPtr& stream) { mStream = stream; }
    // True when the chosen or detected byte order differs from the host's; on the little-endian
    // host presumed here that means big-endian data.
    bool flips() const { return mFlipEndian; }
    // The length field of the header that readChunk read last; readChunk itself returns just the
    // id.
    uint32 chunkLength() const { return mCurrentChunkLen; }
    // The text readFileHeader expects on the version line, given without the newline that ends the
    // line in the file.
    void setVersion(const String& version) { mVersion = version; }
};

// Gives the stream a heap copy of the bytes, so a temporary vector can be passed. The last two
// arguments make the stream the owner of the block and read-only; nothing here deletes the block.
DataStreamPtr streamOver(const Bytes& bytes, const String& name = "data.bin")
{
    uchar* block = new uchar[bytes.size()];
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes. The detection test passes such a vector.
    if (!bytes.empty())
        memcpy(block, bytes.data(), bytes.size());
    return DataStreamPtr(new MemoryDataStream(name, block, bytes.size(), true, true));
}

// Takes the characters alone; no terminating zero is added, so a newline has to be part of the
// text where the format needs one.
Bytes bytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// The first argument is taken by value and grown as a copy, so shared constants such as
// kVersionLine stay as they are.
Bytes concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Writes with `order` into a fresh block and returns what was written.
Bytes writeWith(Serializer::Endian order, const std::function<void(SerializerProbe&)>& write)
{
    SerializerProbe writer;
    writer.determineEndianness(order);
    // 65536 bytes are enough for the largest use, the bulk array test, which writes 35204.
    SharedPtr<MemoryDataStream> out(new MemoryDataStream("out.bin", 1 << 16));
    writer.setOutput(out);
    write(writer);
    // The current pointer marks the end of the written part, so the unused rest of the block is
    // left out. The bytes are copied before the stream goes away.
    return Bytes(out->getPtr(), out->getCurrentPtr());
}

// One row of the primitive table: a writer, the exact bytes it must produce in either order, and a
// reader that checks the values.
struct PrimitiveCase {
    const char* name;
    std::function<void(SerializerProbe&)> write;
    Bytes little;
    Bytes big;
    /// Reads the values back from a stream in the order of the serializer's setting and checks them.
    std::function<void(SerializerProbe&, const DataStreamPtr&)> readBack;
};

// The version line a plain Serializer writes after its 16-bit header id. It must stay above the
// table, since objects in one source file are initialised from top to bottom and the table copies
// it.
const Bytes kVersionLine = bytesOf("[Serializer_v1.00]\n");

// The expected bytes are written out by hand rather than computed, so an error made alike by
// writer and reader still shows. The header id 0x1000, for instance, is 00 10 in little order and
// 10 00 in big order.
const PrimitiveCase kPrimitiveCases[] = {
    {"FileHeader", [](SerializerProbe& s) { s.writeFileHeader(); }, concat({0x00, 0x10}, kVersionLine),
        concat({0x10, 0x00}, kVersionLine),
        [](SerializerProbe& s, const DataStreamPtr& in) { EXPECT_NO_THROW(s.readFileHeader(in)); }},
    {"ChunkHeader", [](SerializerProbe& s) { s.writeChunkHeader(0x4000, 0x12345); },
        {0x00, 0x40, 0x45, 0x23, 0x01, 0x00}, {0x40, 0x00, 0x00, 0x01, 0x23, 0x45},
        [](SerializerProbe& s, const DataStreamPtr& in) {
            EXPECT_EQ(s.readChunk(in), 0x4000);
            // The length is a separate 32-bit field, swapped on its own: 0x12345 is stored as 45
            // 23 01 00 or 00 01 23 45.
            EXPECT_EQ(s.chunkLength(), 0x12345u);
        }},
    {"Shorts",
        [](SerializerProbe& s) {
            const uint16 v[] = {0x1234, 0xABCD};
            s.writeShorts(v, 2);
        },
        {0x34, 0x12, 0xCD, 0xAB}, {0x12, 0x34, 0xAB, 0xCD},
        [](SerializerProbe& s, const DataStreamPtr& in) {
            uint16 v[2];
            s.readShorts(in, v, 2);
            EXPECT_EQ(v[0], 0x1234);
            EXPECT_EQ(v[1], 0xABCD);
        }},
    {"Ints",
        [](SerializerProbe& s) {
            const uint32 v[] = {0x12345678u, 0xDEADBEEFu};
            s.writeInts(v, 2);
        },
        {0x78, 0x56, 0x34, 0x12, 0xEF, 0xBE, 0xAD, 0xDE}, {0x12, 0x34, 0x56, 0x78, 0xDE, 0xAD, 0xBE, 0xEF},
        [](SerializerProbe& s, const DataStreamPtr& in) {
            uint32 v[2];
            s.readInts(in, v, 2);
            EXPECT_EQ(v[0], 0x12345678u);
            EXPECT_EQ(v[1], 0xDEADBEEFu);
        }},
    {"Floats",
        [](SerializerProbe& s) {
            // As IEEE single precision these are 0x3F800000 and 0xC0200000, which gives the byte
            // rows below.
            const float v[] = {1.0f, -2.5f};
            s.writeFloats(v, 2);
        },
        {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x20, 0xC0}, {0x3F, 0x80, 0x00, 0x00, 0xC0, 0x20, 0x00, 0x00},
        [](SerializerProbe& s, const DataStreamPtr& in) {
            float v[2];
            s.readFloats(in, v, 2);
            EXPECT_EQ(v[0], 1.0f);
            EXPECT_EQ(v[1], -2.5f);
        }},
    {"DoublesAsFloats",
        [](SerializerProbe& s) {
            // Doubles are narrowed to four-byte floats in the file: 0.1 becomes 0x3DCCCCCD, so two
            // values take 8 bytes, not 16.
            const double v[] = {0.1, 2.5};
            s.writeFloats(v, 2);
        },
        {0xCD, 0xCC, 0xCC, 0x3D, 0x00, 0x00, 0x20, 0x40}, {0x3D, 0xCC, 0xCC, 0xCD, 0x40, 0x20, 0x00, 0x00},
        [](SerializerProbe& s, const DataStreamPtr& in) {
            double v[2];
            s.readFloats(in, v, 2);
            // 0.1 has no exact float, so what comes back is the float nearest to it, widened
            // again, and not the double 0.1. The value 2.5 is exact and survives unchanged.
            EXPECT_EQ(v[0], static_cast<double>(0.1f));
            EXPECT_EQ(v[1], 2.5);
        }},
    {"Bools",
        [](SerializerProbe& s) {
            const bool v[] = {true, false, true};
            s.writeBools(v, 3);
        },
        {0x01, 0x00, 0x01}, {0x01, 0x00, 0x01},
        [](SerializerProbe& s, const DataStreamPtr& in) {
            // Preset to the opposite of the expected values, so a read that stored nothing would
            // fail all three checks.
            bool v[3] = {false, true, false};
            s.readBools(in, v, 3);
            EXPECT_TRUE(v[0]);
            EXPECT_FALSE(v[1]);
            EXPECT_TRUE(v[2]);
        }},
    {"Vector3", [](SerializerProbe& s) { s.writeObject(Vector3(1.0f, -2.5f, 0.0f)); },
        {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x20, 0xC0, 0x00, 0x00, 0x00, 0x00},
        {0x3F, 0x80, 0x00, 0x00, 0xC0, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
        [](SerializerProbe& s, const DataStreamPtr& in) {
            Vector3 v;
            s.readObject(in, v);
            EXPECT_EQ(v, Vector3(1.0f, -2.5f, 0.0f));
        }},
    // Quaternions are stored x, y, z, w: w = 1, x = 2, y = -2.5, z = 0 gives the floats 2, -2.5, 0, 1.
    {"Quaternion", [](SerializerProbe& s) { s.writeObject(Quaternion(1.0f, 2.0f, -2.5f, 0.0f)); },
        {0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x20, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F},
        {0x40, 0x00, 0x00, 0x00, 0xC0, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x80, 0x00, 0x00},
        [](SerializerProbe& s, const DataStreamPtr& in) {
            Quaternion q;
            s.readObject(in, q);
            EXPECT_EQ(q, Quaternion(1.0f, 2.0f, -2.5f, 0.0f));
        }},
    {"String", [](SerializerProbe& s) { s.writeString("abc"); }, {0x61, 0x62, 0x63, 0x0A}, {0x61, 0x62, 0x63, 0x0A},
        [](SerializerProbe& s, const DataStreamPtr& in) {
            // The newline that ends the string is consumed but not returned. calcStringSize counts
            // it, hence 3 + 1 = 4.
            EXPECT_EQ(s.readString(in), "abc");
            EXPECT_EQ(s.calcStringSize("abc"), 4u);
        }},
    {"RawData",
        [](SerializerProbe& s) {
            // writeData never swaps, even when told that its elements are two bytes wide. Both
            // rows are therefore the host's own layout, 01 02 03 04.
            const uint16 v[] = {0x0201, 0x0403};
            s.writeData(v, sizeof(uint16), 2);
        },
        {0x01, 0x02, 0x03, 0x04}, {0x01, 0x02, 0x03, 0x04},
        [](SerializerProbe&, const DataStreamPtr& in) {
            uint8 v[4];
            ASSERT_EQ(in->read(v, 4), 4u);
            EXPECT_EQ(Bytes(v, v + 4), Bytes({0x01, 0x02, 0x03, 0x04}));
        }},
};

// GoogleTest finds this overload by argument lookup and prints the case name in place of a raw
// dump of the struct.
void PrintTo(const PrimitiveCase& c, std::ostream* os)
{
    *os << c.name;
}

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second
// ::testing::Test base beside the one from the log fixture.
class SerializerPrimitives : public VeskTest::QuietLogFixture, public ::testing::WithParamInterface<PrimitiveCase> { };

TEST_P(SerializerPrimitives, RoundTripInEveryByteOrder)
{
    const PrimitiveCase& c = GetParam();
    // Native order shares the little-endian bytes, so this row holds on a little-endian host only.
    const struct {
        Serializer::Endian order;
        const Bytes& expected;
    } orders[] = {{Serializer::BYTE_ORDER_NATIVE, c.little}, {Serializer::BYTE_ORDER_LITTLE, c.little},
        {Serializer::BYTE_ORDER_BIG, c.big}};
    for (const auto& o : orders) {
        SCOPED_TRACE(o.order);
        const Bytes written = writeWith(o.order, c.write);
        EXPECT_EQ(written, o.expected);

        // A fresh probe keeps any state left by the writer from hiding an error in the reader.
        SerializerProbe reader;
        reader.determineEndianness(o.order);
        DataStreamPtr in = streamOver(written);
        c.readBack(reader, in);
        EXPECT_TRUE(in->eof()) << "the reader takes exactly what the writer wrote";
    }
}

// The names become part of the test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Serializer, SerializerPrimitives, ::testing::ValuesIn(kPrimitiveCases),
    [](const ::testing::TestParamInfo<PrimitiveCase>& info) { return std::string(info.param.name); });

class SerializerTest : public VeskTest::QuietLogFixture { };

TEST_F(SerializerTest, ReaderFindsTheByteOrderFromTheHeader)
{
    // Four different bytes: read in the wrong order this would be 0x0DF0FECA, so a wrong guess
    // cannot pass unnoticed.
    const uint32 payload = 0xCAFEF00Du;
    for (Serializer::Endian order : {Serializer::BYTE_ORDER_LITTLE, Serializer::BYTE_ORDER_BIG}) {
        SCOPED_TRACE(order);
        const Bytes file = writeWith(order, [&](SerializerProbe& s) {
            s.writeFileHeader();
            s.writeInts(&payload, 1);
        });
        SerializerProbe reader;
        DataStreamPtr in = streamOver(file);
        // The overload for streams probes the 16-bit id at the start and sets the flip flag from
        // it.
        reader.determineEndianness(in);
        EXPECT_EQ(reader.flips(), order == Serializer::BYTE_ORDER_BIG);
        EXPECT_EQ(in->tell(), 0u) << "probing leaves the stream at its start";
        // The id was put back by the probe and is read a second time here, now in the detected
        // order. The payload read after it depends on the same flag.
        reader.readFileHeader(in);
        uint32 value = 0;
        reader.readInts(in, &value, 1);
        EXPECT_EQ(value, payload);
    }
}

TEST_F(SerializerTest, ByteOrderDetectionErrors)
{
    const char* const source = "Serializer::determineEndianness";
    SerializerProbe s;

    DataStreamPtr moved = streamOver({0x00, 0x10, 0x00});
    moved->skip(1);
    VeskTest::expectThrowWith<InvalidParametersException>([&] { s.determineEndianness(moved); },
        "Can only determine the endianness of the input stream if it is at the start", source);

    // Zero bytes and one byte, both short of the two the id needs. With one byte, something was
    // consumed before the failure, and the position must still go back to 0.
    for (const Bytes& tooShort : {Bytes{}, Bytes{0x10}}) {
        DataStreamPtr in = streamOver(tooShort);
        VeskTest::expectThrowWith<InvalidParametersException>(
            [&] { s.determineEndianness(in); }, "Couldn't read 16 bit header value from input stream.", source);
        EXPECT_EQ(in->tell(), 0u);
    }

    // These bytes read as 0x3412 or 0x1234, and neither is the header id 0x1000.
    DataStreamPtr other = streamOver({0x12, 0x34, 0x00});
    VeskTest::expectThrowWith<InvalidParametersException>(
        [&] { s.determineEndianness(other); }, "Header chunk didn't match either endian: Corrupted stream?", source);
}

TEST_F(SerializerTest, FileHeaderErrors)
{
    SerializerProbe s;
    VeskTest::expectThrowWith<InternalErrorException>(
        [&] {
            // The id reads as 0x2000. The version line is valid, so the id alone causes the error.
            s.readFileHeader(streamOver(concat({0x00, 0x20}, kVersionLine)));
        },
        "Invalid file: no header", "Serializer::readFileHeader");
    VeskTest::expectThrowWith<InternalErrorException>(
        [&] {
            // Here the id is right and the version differs; the message quotes the file's version
            // first, then the serializer's.
            s.readFileHeader(streamOver(concat({0x00, 0x10}, bytesOf("[Serializer_v0.99]\n"))));
        },
        "Invalid file: version incompatible, file reports [Serializer_v0.99] Serializer is version "
        "[Serializer_v1.00]",
        "Serializer::readFileHeader");

    s.setVersion("[MeshSerializer_v1.8]");
    EXPECT_NO_THROW(s.readFileHeader(streamOver(concat({0x00, 0x10}, bytesOf("[MeshSerializer_v1.8]\n")))));
}

TEST_F(SerializerTest, FixedLengthStrings)
{
    SerializerProbe s;
    // A fixed-length read consumes its full count even when the text stops earlier: asking for 5
    // takes a, b, 0, c and d but returns "ab", and the next read starts at e.
    DataStreamPtr in = streamOver({'a', 'b', 0, 'c', 'd', 'e', 'f'});
    EXPECT_EQ(s.readString(in, 0), "");
    EXPECT_EQ(in->tell(), 0u);
    EXPECT_EQ(s.readString(in, 5), "ab") << "the text ends at the first zero byte";
    EXPECT_EQ(in->tell(), 5u);
    EXPECT_EQ(s.readString(in, 2), "ef");

    // 300 bytes are available, so the refusal of 256 comes from the length limit and not from a
    // lack of data. The position staying at 0 shows that the limit is checked before reading.
    DataStreamPtr big = streamOver(Bytes(300, 'x'));
    EXPECT_EQ(s.readString(big, 255), std::string(255, 'x'));
    big->seek(0);
    VeskTest::expectThrowWith<RuntimeAssertionException>(
        [&] { s.readString(big, 256); }, "", "Vesk::Serializer::readString");
    EXPECT_EQ(big->tell(), 0u);
}

TEST_F(SerializerTest, ShortReadsThrow)
{
    // A truncated file: each reader gets fewer bytes than its values need.
    const struct {
        const char* name;
        size_t available;
        std::function<void(SerializerProbe&, const DataStreamPtr&)> read;
        // The bytes of the whole request, not of one element: two shorts ask for 4.
        size_t requested;
        // What the failing read itself got. For the chunk length, two of the four bytes go to the
        // id first, which leaves 2; the source is then readInts, the inner reader that fails.
        size_t delivered;
        const char* source;
    } cases[] = {
        {"shorts", 3,
            [](SerializerProbe& s, const DataStreamPtr& in) {
                uint16 v[2];
                s.readShorts(in, v, 2);
            },
            4, 3, "Serializer::readShorts"},
        {"ints", 3,
            [](SerializerProbe& s, const DataStreamPtr& in) {
                uint32 v;
                s.readInts(in, &v, 1);
            },
            4, 3, "Serializer::readInts"},
        {"floats", 7,
            [](SerializerProbe& s, const DataStreamPtr& in) {
                float v[2];
                s.readFloats(in, v, 2);
            },
            8, 7, "Serializer::readFloats"},
        {"doubles", 5,
            [](SerializerProbe& s, const DataStreamPtr& in) {
                // Doubles are stored as floats, so two of them request 8 bytes.
                double v[2];
                s.readFloats(in, v, 2);
            },
            8, 5, "Serializer::readFloats"},
        {"bools", 2,
            [](SerializerProbe& s, const DataStreamPtr& in) {
                bool v[3];
                s.readBools(in, v, 3);
            },
            3, 2, "Serializer::readBools"},
        {"fixed string", 3, [](SerializerProbe& s, const DataStreamPtr& in) { s.readString(in, 5); }, 5, 3,
            "Serializer::readString"},
        {"chunk length", 4, [](SerializerProbe& s, const DataStreamPtr& in) { s.readChunk(in); }, 4, 2,
            "Serializer::readInts"},
        {"header id", 1, [](SerializerProbe& s, const DataStreamPtr& in) { s.readFileHeader(in); }, 2, 1,
            "Serializer::readShorts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SerializerProbe s;
        // The filler value does not matter, since each case is expected to fail on the number of
        // bytes before any value is checked.
        DataStreamPtr in = streamOver(Bytes(c.available, 0x01), "cut.bin");
        VeskTest::expectThrowWith<InternalErrorException>([&] { c.read(s, in); },
            "Unexpected end of data in stream 'cut.bin': " + std::to_string(c.requested) + " bytes requested, " +
                std::to_string(c.delivered) + " read",
            c.source);
    }
}

TEST_F(SerializerTest, BulkArraysSwapInBlocksWithoutTouchingTheCallersData)
{
    // Longer than the serializer's scratch block, and not a multiple of it.
    std::vector<float> floats(3001);
    std::vector<double> doubles(2050);
    std::vector<uint16> shorts(5000);
    std::vector<bool> boolValues(5000);
    for (size_t i = 0; i < floats.size(); ++i)
        floats[i] = static_cast<float>(i) * 0.5f - 7.0f;
    for (size_t i = 0; i < doubles.size(); ++i)
        doubles[i] = static_cast<double>(i) * 0.25;
    for (size_t i = 0; i < shorts.size(); ++i)
        shorts[i] = static_cast<uint16>(i * 7 + 1);
    // std::vector<bool> packs its elements into bits and has no bool array to hand to writeBools,
    // so the values live in a plain array of the same length.
    std::unique_ptr<bool[]> bools(new bool[boolValues.size()]);
    for (size_t i = 0; i < boolValues.size(); ++i)
        bools[i] = (i % 3) == 0;
    // Copies to compare with afterwards: swapping in place inside the caller's array would give
    // the right file but spoil these values.
    const std::vector<float> floatsBefore = floats;
    const std::vector<uint16> shortsBefore = shorts;

    // Big order forces the swapping path on a little-endian host.
    const Bytes file = writeWith(Serializer::BYTE_ORDER_BIG, [&](SerializerProbe& s) {
        s.writeFloats(floats.data(), floats.size());
        s.writeFloats(doubles.data(), doubles.size());
        s.writeShorts(shorts.data(), shorts.size());
        s.writeBools(bools.get(), boolValues.size());
    });
    EXPECT_EQ(floats, floatsBefore);
    EXPECT_EQ(shorts, shortsBefore);
    // Doubles count 4 bytes each, so the sum is 12004 + 8200 + 10000 + 5000 = 35204. A wrong size
    // ends the test here, before the file is indexed below.
    ASSERT_EQ(file.size(), floats.size() * 4 + doubles.size() * 4 + shorts.size() * 2 + boolValues.size());
    // The last float, big-endian.
    uint32 bits;
    const float last = floats.back();
    memcpy(&bits, &last, 4);
    // Element 3000 starts at byte 12000. Its value is 3000 * 0.5 - 7 = 1493, or 0x44BAA000, so the
    // bytes must be 44 BA A0 00.
    const size_t at = (floats.size() - 1) * 4;
    EXPECT_EQ(Bytes(file.begin() + at, file.begin() + at + 4),
        Bytes({uint8(bits >> 24), uint8(bits >> 16), uint8(bits >> 8), uint8(bits)}));

    SerializerProbe reader;
    // The data has no file header to detect the order from, so the reader is told. No counts are
    // stored either, and the arrays must be read in the order and lengths they were written.
    reader.determineEndianness(Serializer::BYTE_ORDER_BIG);
    DataStreamPtr in = streamOver(file);
    std::vector<float> floatsBack(floats.size());
    std::vector<double> doublesBack(doubles.size());
    std::vector<uint16> shortsBack(shorts.size());
    std::unique_ptr<bool[]> boolsBack(new bool[boolValues.size()]);
    reader.readFloats(in, floatsBack.data(), floatsBack.size());
    reader.readFloats(in, doublesBack.data(), doublesBack.size());
    reader.readShorts(in, shortsBack.data(), shortsBack.size());
    reader.readBools(in, boolsBack.get(), boolValues.size());
    EXPECT_TRUE(in->eof());
    EXPECT_EQ(floatsBack, floats);
    EXPECT_EQ(doublesBack, doubles) << "these doubles are exact in single precision";
    EXPECT_EQ(shortsBack, shorts);
    EXPECT_TRUE(std::equal(bools.get(), bools.get() + boolValues.size(), boolsBack.get()));
}

TEST_F(SerializerTest, AnyNonZeroByteReadsAsTrue)
{
    SerializerProbe s;
    DataStreamPtr in = streamOver({0x00, 0x02, 0xFF});
    bool v[3] = {true, false, false};
    s.readBools(in, v, 3);
    EXPECT_FALSE(v[0]);
    EXPECT_TRUE(v[1]);
    EXPECT_TRUE(v[2]);
}

TEST_F(SerializerTest, ChunkHeaderLengthMustFitIn32Bits)
{
    SerializerProbe s;
    SharedPtr<MemoryDataStream> out(new MemoryDataStream("out.bin", 64));
    s.setOutput(out);
    // The largest length that fits. The header is 6 bytes, a 2-byte id and a 4-byte length, and is
    // written without any chunk data behind it.
    s.writeChunkHeader(0x4000, 0xFFFFFFFFu);
    EXPECT_EQ(out->tell(), 6u);
    VeskTest::expectThrowWith<InvalidParametersException>([&] { s.writeChunkHeader(0x4000, size_t(1) << 32); },
        "Chunk 0x4000 is 4294967296 bytes long; a chunk holds at most 4294967295 bytes",
        "Serializer::writeChunkHeader");
    EXPECT_EQ(out->tell(), 6u) << "nothing of the refused header is written";
}

TEST_F(SerializerTest, WritesTheStreamRefusesThrow)
{
    SerializerProbe s;
    char fixed[4] = {};
    // The stream is read-only, so none of the 4 bytes is taken. The false before it leaves the
    // local array with the test.
    s.setOutput(DataStreamPtr(new MemoryDataStream("fixed.bin", fixed, 4, false, true)));
    const uint32 value = 1;
    VeskTest::expectThrowWith<IOException>([&] { s.writeInts(&value, 1); },
        "Failed to write to stream 'fixed.bin': 4 bytes given, 0 written", "Serializer::writeInts");

    // The block holds one and a half floats: a partial write of 6 out of 8 bytes must be reported
    // as well, not just a full refusal.
    s.setOutput(DataStreamPtr(new MemoryDataStream("small.bin", 6)));
    const float values[2] = {1.0f, 2.0f};
    VeskTest::expectThrowWith<IOException>([&] { s.writeFloats(values, 2); },
        "Failed to write to stream 'small.bin': 8 bytes given, 6 written", "Serializer::writeFloats");
}

TEST_F(SerializerTest, BackpedalReturnsToTheChunkHeader)
{
    SerializerProbe s;
    // Two bare headers, ids 0x3001 and 0x3007, and one extra byte. That byte keeps the stream
    // short of its end after the second header, where backpedalling would do nothing.
    DataStreamPtr two = streamOver({0x01, 0x30, 0x02, 0, 0, 0, 0x07, 0x30, 0x09, 0, 0, 0, 0xAA});
    EXPECT_EQ(s.readChunk(two), 0x3001);
    EXPECT_EQ(s.readChunk(two), 0x3007);
    // The position goes from 12 back by one header of 6 bytes to 6, so the second header can be
    // read again.
    s.backpedalChunkHeader(two);
    EXPECT_EQ(two->tell(), 6u);
    EXPECT_EQ(s.readChunk(two), 0x3007);
    EXPECT_EQ(s.chunkLength(), 9u);

    DataStreamPtr one = streamOver({0x01, 0x30, 0x02, 0, 0, 0});
    s.readChunk(one);
    s.backpedalChunkHeader(one);
    EXPECT_EQ(one->tell(), 6u) << "at the end of the stream there is nothing to read again";
    EXPECT_EQ(s.calcChunkHeaderSize(), 6u);
}

TEST_F(SerializerTest, FlipEndianReversesEachElement)
{
    uint8 data[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // The arguments are the element size and then the count: four elements of 3 bytes, each
    // reversed in its place.
    SerializerProbe::flipEndian(data, 3, 4);
    EXPECT_EQ(Bytes(data, data + 12), Bytes({3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}));
    // One 8-byte element over the result of the first call; bytes 9 to 12 lie outside it.
    SerializerProbe::flipEndian(data, 8, 1);
    EXPECT_EQ(Bytes(data, data + 8), Bytes({8, 9, 4, 5, 6, 1, 2, 3}));

    // Arrays long enough for the bulk path, with a remainder after it.
    uint64 wide[5];
    uint16 narrow[11];
    // Every element gets a different value, so a block swapped into the wrong place would show.
    for (int i = 0; i < 5; ++i)
        wide[i] = 0x0102030405060708ull * static_cast<uint64>(i + 1);
    for (int i = 0; i < 11; ++i)
        narrow[i] = static_cast<uint16>(0x0102 * (i + 1));
    SerializerProbe::flipEndian(wide, 8, 5);
    SerializerProbe::flipEndian(narrow, 2, 11);
    // The expected values are computed again from the formula, as the arrays were swapped in place
    // and the originals are gone.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(wide[i], __builtin_bswap64(0x0102030405060708ull * static_cast<uint64>(i + 1))) << i;
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(narrow[i], __builtin_bswap16(static_cast<uint16>(0x0102 * (i + 1)))) << i;
}

} // namespace
