// The chunk and primitive readers of the binary serializer, which every binary format (meshes, skeletons,
// program constants) reads through.
//
// The last byte of the input chooses how the walk starts (file header, byte order only, or straight into
// chunks in either order) and the stream kind; the rest is the stream. Every value read is checked against
// the bytes it came from and written back through the writers.

#include "VeskFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VeskFuzz::ensureQuietLog();

    VeskFuzz::InputSplitter in(data, size);
    const uint8_t choice = in.takeByte();
    const std::vector<uint8_t> bytes = in.rest();

    const VeskFuzz::ChunkWalkStart starts[] = {VeskFuzz::ChunkWalkStart::FileHeader,
        VeskFuzz::ChunkWalkStart::ByteOrder, VeskFuzz::ChunkWalkStart::Native, VeskFuzz::ChunkWalkStart::Swapped};
    const VeskFuzz::ChunkWalkStart start = starts[choice % 4];

    VeskFuzz::walkSerializerChunks(VeskFuzz::makeMemoryStream(bytes.data(), bytes.size()), start, &bytes);
    // The base class's line reader, as a file or a zip entry without its own uses.
    VeskFuzz::walkSerializerChunks(
        Vesk::DataStreamPtr(new VeskFuzz::PiecewiseStream(bytes.data(), bytes.size(), bytes.size() + 1, bytes.size())),
        start, &bytes);
    return 0;
}
