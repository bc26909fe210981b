// DataStream line reading: every text format (configuration, scripts, capability files) is read through
// readLine, getLine and skipLine.
//
// The last bytes of the input are a script of stream operations; the rest is the stream's content.
// - The script runs on a memory stream and on a stream that hands its bytes over in pieces and uses the base
//   class's line readers; both must report exactly the same.
// - Reading all lines gives the same lines from every kind of stream: memory, in pieces, a C file handle
//   and a file stream. The file streams learn of their end only when a read meets it, so they may add one
//   empty line at the end.
// - Copying a stream into a memory stream keeps its content, whatever size the source claims.

#include "VeskFuzzSupport.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace DataStreamFuzz {

using Vesk::DataStream;
using Vesk::DataStreamPtr;
using Vesk::String;

const char* const kDelimiters[] = {"\n", "\r\n", ";,", "\n;", "x", ""};
const size_t kDelimiterCount = sizeof(kDelimiters) / sizeof(kDelimiters[0]);

struct Op {
    uint8_t code;
    uint8_t arg;
};

std::string number(size_t n)
{
    return std::to_string(n);
}

size_t readFully(DataStream& s, char* buf, size_t count)
{
    size_t done = 0;
    while (done < count) {
        const size_t got = s.read(buf + done, count - done);
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

// What each operation returned, in order, so that two streams can be compared.
std::vector<std::string> runScript(DataStream& s, const std::vector<Op>& ops, const std::string& content)
{
    std::vector<std::string> out;
    for (const Op& op : ops) {
        const String delim = kDelimiters[(op.code / 10) % kDelimiterCount];
        switch (op.code % 10) {
        case 0: {
            // Exactly the room readLine may use, so that a write past it is caught.
            const size_t max = op.arg;
            std::unique_ptr<char[]> buf(new char[max + 1]);
            const size_t n = s.readLine(buf.get(), max, delim);
            VeskFuzz::check(n <= max && buf[n] == '\0', "readLine stores at most its maximum and terminates");
            out.push_back("readLine " + std::string(buf.get(), n));
            break;
        }
        case 1:
            out.push_back("count " + number(s.readLine(nullptr, op.arg, delim)));
            break;
        case 2:
            out.push_back("getLine " + s.getLine((op.arg & 1) != 0));
            break;
        case 3:
            out.push_back("skipLine " + number(s.skipLine(delim)));
            break;
        case 4:
            s.skip(static_cast<long>(static_cast<int8_t>(op.arg)) * (1 + op.code / 10));
            break;
        case 5:
            s.seek(static_cast<size_t>(op.arg) * (1 + op.code / 10));
            break;
        case 6: {
            const String all = s.getAsString();
            VeskFuzz::check(all == content, "getAsString gives the whole content");
            break;
        }
        case 7: {
            std::vector<char> buf(op.arg);
            const size_t n = readFully(s, buf.data(), buf.size());
            out.push_back("read " + std::string(buf.data(), n));
            break;
        }
        case 8:
            out.push_back("getLinePtr " + s.getLinePtr((op.arg & 1) != 0));
            break;
        case 9:
            VeskFuzz::check(s.getAsStringPtr() == content, "getAsStringPtr gives the whole content");
            break;
        }
        VeskFuzz::check(s.tell() <= content.size(), "the position stays within the content");
        out.push_back("at " + number(s.tell()) + (s.eof() ? " end" : ""));
    }
    return out;
}

std::vector<std::string> allLines(DataStream& s, bool trim)
{
    std::vector<std::string> lines;
    // Every line but a last empty one consumes at least its line feed.
    for (size_t n = 0; n < 100000 && !s.eof(); ++n)
        lines.push_back(s.getLine(trim));
    return lines;
}

void checkSameLines(
    const std::vector<std::string>& expected, std::vector<std::string> lines, bool mayAddEmpty, const char* what)
{
    if (mayAddEmpty && lines.size() == expected.size() + 1 && lines.back().empty())
        lines.pop_back();
    VeskFuzz::check(lines == expected, what);
}

// The file stream's own readLine takes only the first delimiter and reads with the standard line reader;
// it must stay within its buffer and keep moving whatever the content.
void readFileStreamLines(const String& path, size_t max, const String& delim)
{
    std::ifstream* file = new std::ifstream(path.c_str(), std::ios::in | std::ios::binary);
    Vesk::FileStreamDataStream s(path, file, true);
    std::unique_ptr<char[]> buf(new char[max + 1]);
    for (size_t n = 0; n < 10000 && !s.eof(); ++n) {
        const size_t before = s.tell();
        size_t got = 0;
        if (!VeskFuzz::engineErrorsAllowed([&] { got = s.readLine(buf.get(), max, delim); }))
            return;
        VeskFuzz::check(got <= max && buf[got] == '\0', "readLine stores at most its maximum and terminates");
        if (max > 0 && s.tell() == before && !s.eof())
            VeskFuzz::fail("a file stream's readLine does not move");
    }
}

} // namespace DataStreamFuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace DataStreamFuzz;
    VeskFuzz::ensureQuietLog();

    VeskFuzz::InputSplitter in(data, size);
    const uint8_t pieceChoice = in.takeByte();
    const size_t maxRead = pieceChoice >= 200 ? size + 1 : 1 + pieceChoice % 64;
    const uint8_t claimChoice = in.takeByte();
    std::vector<Op> ops(in.takeByte() % 24);
    for (Op& op : ops) {
        op.code = in.takeByte();
        op.arg = in.takeByte();
    }
    const std::vector<uint8_t> bytes = in.rest();
    const std::string content(bytes.begin(), bytes.end());

    // The script.
    {
        DataStreamPtr memory = VeskFuzz::makeMemoryStream(bytes.data(), bytes.size());
        VeskFuzz::PiecewiseStream pieces(bytes.data(), bytes.size(), maxRead, bytes.size());
        VeskFuzz::check(runScript(*memory, ops, content) == runScript(pieces, ops, content),
            "a stream read in pieces reports what a memory stream reports");
    }

    // All lines, from every kind of stream.
    const String& path = VeskFuzz::writeScratchFile(bytes.data(), bytes.size());
    for (const bool trim : {false, true}) {
        DataStreamPtr memory = VeskFuzz::makeMemoryStream(bytes.data(), bytes.size());
        const std::vector<std::string> expected = allLines(*memory, trim);

        VeskFuzz::PiecewiseStream pieces(bytes.data(), bytes.size(), maxRead, bytes.size());
        checkSameLines(expected, allLines(pieces, trim), false, "lines read in pieces are the same");

        Vesk::FileHandleDataStream handle(path, fopen(path.c_str(), "rb"));
        checkSameLines(expected, allLines(handle, trim), true, "lines from a file handle are the same");

        std::ifstream* file = new std::ifstream(path.c_str(), std::ios::in | std::ios::binary);
        Vesk::FileStreamDataStream fileStream(path, file, true);
        checkSameLines(expected, allLines(fileStream, trim), true, "lines from a file stream are the same");
    }
    readFileStreamLines(path, claimChoice % 64, kDelimiters[claimChoice % kDelimiterCount]);

    // Copies, with the size the source claims: exact, unknown (0) or more than there is.
    const size_t claims[] = {bytes.size(), 0, bytes.size() + 1 + claimChoice * 97};
    for (const size_t claim : claims) {
        VeskFuzz::PiecewiseStream whole(bytes.data(), bytes.size(), bytes.size() + 1, claim);
        Vesk::MemoryDataStream copy(whole);
        VeskFuzz::check(
            copy.size() == bytes.size() && (bytes.empty() || std::equal(bytes.begin(), bytes.end(), copy.getPtr())),
            "a copy holds the source's content");

        // A source that hands over less per read than it claims gives what its one read delivered.
        VeskFuzz::PiecewiseStream piecewise(bytes.data(), bytes.size(), maxRead, claim);
        Vesk::MemoryDataStream partial(piecewise);
        VeskFuzz::check(partial.size() <= bytes.size() &&
                (partial.size() == 0 || std::equal(partial.getPtr(), partial.getPtr() + partial.size(), bytes.begin())),
            "a copy holds the start of the source's content");
    }
    return 0;
}
