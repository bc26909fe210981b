/*
 * Checks how IndexData reorders a triangle list and how VertexCacheProfiler counts cache hits and
 * misses. Seeded generators build the triangles, makeIndexData writes them into a real index
 * buffer, the optimiser rewrites that buffer in place, and readAll with trianglesAt turns it back
 * into triangles. The expected order comes from greedyChainingReference run on the same input, so
 * the tests do not depend on the order std::shuffle gives with a particular standard library.
 */
#include "GeometryTestSupport.h"

#include <VeskException.h>

#include <algorithm>
#include <array>
#include <random>

using namespace Vesk;
using VeskTest::expectThrowWith;

namespace {

typedef std::array<uint32, 3> Tri;

/// A grid of w x h quads, two triangles each, wound consistently, in shuffled order.
std::vector<Tri> shuffledGrid(uint32 w, uint32 h, unsigned seed)
{
    std::vector<Tri> tris;
    for (uint32 y = 0; y < h; ++y) {
        for (uint32 x = 0; x < w; ++x) {
            // Vertices are numbered row by row, w + 1 to a row: with w = 17 the first quad is 0,
            // 1, 18, 19. Its triangles {0, 1, 18} and {18, 1, 19} run along their common edge in
            // opposite directions, which the chaining needs to see them as neighbours.
            const uint32 v0 = y * (w + 1) + x, v1 = v0 + 1, v2 = v0 + w + 1, v3 = v2 + 1;
            tris.push_back({v0, v1, v2});
            tris.push_back({v2, v1, v3});
        }
    }
    std::mt19937 rng(seed);
    std::shuffle(tris.begin(), tris.end(), rng);
    return tris;
}

/// Random triangles over few vertices: many shared edges, duplicates and degenerate triangles.
std::vector<Tri> triangleSoup(size_t count, uint32 vertices, unsigned seed)
{
    std::mt19937 rng(seed);
    // `vertices` must be at least 1, because 0 - 1 would wrap to the largest uint32. Nothing keeps
    // the three picks of a triangle apart, hence the degenerate ones.
    std::uniform_int_distribution<uint32> pick(0, vertices - 1);
    std::vector<Tri> tris(count);
    for (Tri& t : tris)
        t = {pick(rng), pick(rng), pick(rng)};
    return tris;
}

/// `count` triangles around vertex 0, in shuffled order: one vertex shared by all of them.
std::vector<Tri> shuffledFan(uint32 count, unsigned seed)
{
    std::vector<Tri> tris;
    for (uint32 i = 1; i <= count; ++i)
        tris.push_back({0, i, i + 1});
    std::mt19937 rng(seed);
    std::shuffle(tris.begin(), tris.end(), rng);
    return tris;
}

/// The chaining written out the obvious quadratic way, as the order to match.
std::vector<Tri> greedyChainingReference(const std::vector<Tri>& tris)
{
    const size_t n = tris.size();
    // Looks for an edge a to b of t0 that t1 has as b to a. Exact duplicates such as {0, 1, 2}
    // twice do not chain, since their edges run the same way.
    auto sharesEdge = [](const Tri& t0, const Tri& t1) {
        for (int e = 0; e < 3; ++e) {
            const uint32 a = t0[e], b = t0[(e + 1) % 3];
            for (int f = 0; f < 3; ++f) {
                if (t1[f] == b && t1[(f + 1) % 3] == a)
                    return true;
            }
        }
        return false;
    };
    std::vector<bool> visited(n, false);
    std::vector<Tri> out;
    // Every triangle below `start` has been visited, so neither search has to look there again.
    size_t start = 0;
    bool found = false;
    size_t current = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!found) {
            // This cannot run off the end: at step i only i of the n triangles are visited, so a
            // free one remains at or after `start`.
            while (visited[start])
                ++start;
            current = start++;
        }
        out.push_back(tris[current]);
        visited[current] = true;
        found = false;
        // The lowest free index wins. For {0, 1, 2}, {5, 6, 7}, {2, 1, 3} the first triangle
        // chains to the third through edge 1-2; that one finds no neighbour, so the output order
        // is first, third, second.
        for (size_t j = start; j < n; ++j) {
            if (!visited[j] && sharesEdge(tris[current], tris[j])) {
                current = j;
                found = true;
                break;
            }
        }
    }
    return out;
}

class IndexDataTest : public VeskTest::DefaultManagerFixture {
protected:
    /// Index data over `tris`, then `extra` loose indexes, after `lead` indexes that are not drawn.
    std::unique_ptr<IndexData> makeIndexData(const std::vector<Tri>& tris, HardwareIndexBuffer::IndexType type,
        const std::vector<uint32>& extra = {}, const std::vector<uint32>& lead = {})
    {
        std::vector<uint32> flat(lead);
        for (const Tri& t : tris)
            flat.insert(flat.end(), t.begin(), t.end());
        flat.insert(flat.end(), extra.begin(), extra.end());

        std::unique_ptr<IndexData> data(new IndexData);
        data->indexBuf = mManager->createIndexBuffer(type, flat.size(), HardwareBuffer::BUF_STATIC);
        // The drawn range covers the triangles and `extra`; `lead` is in the buffer but before the
        // range.
        data->firstIndex = static_cast<uint32>(lead.size());
        data->numIndexes = static_cast<uint32>(tris.size() * 3 + extra.size());
        if (type == HardwareIndexBuffer::INDEX_32BIT) {
            data->indexBuf->writeData(0, flat.size() * 4, flat.data());
        }
        else {
            // Narrowing keeps the low 16 bits, so 16-bit callers must stay below vertex number
            // 65536.
            std::vector<uint16> narrow(flat.begin(), flat.end());
            data->indexBuf->writeData(0, narrow.size() * 2, narrow.data());
        }
        return data;
    }

    static std::vector<uint32> readAll(HardwareIndexBuffer& buf)
    {
        // Reads the whole buffer, not just the drawn range, so tests can also see indexes that
        // should not have moved.
        std::vector<uint32> out(buf.getNumIndexes());
        if (buf.getType() == HardwareIndexBuffer::INDEX_32BIT) {
            buf.readData(0, out.size() * 4, out.data());
        }
        else {
            std::vector<uint16> narrow(out.size());
            buf.readData(0, narrow.size() * 2, narrow.data());
            std::copy(narrow.begin(), narrow.end(), out.begin());
        }
        return out;
    }

    static std::vector<Tri> trianglesAt(const std::vector<uint32>& flat, size_t from, size_t count)
    {
        std::vector<Tri> out;
        // `from` counts indexes while `count` counts triangles; from + count * 3 must not exceed
        // flat.size(), as nothing checks it here.
        for (size_t t = 0; t < count; ++t)
            out.push_back({flat[from + t * 3], flat[from + t * 3 + 1], flat[from + t * 3 + 2]});
        return out;
    }
};

TEST_F(IndexDataTest, OptimiserGivesTheGreedyChainingOrder)
{
    struct Case {
        const char* name;
        std::vector<Tri> tris;
    };
    const Case cases[] = {
        {"shuffled grid", shuffledGrid(17, 11, 5)},
        {"soup with duplicates and degenerates", triangleSoup(600, 40, 9)},
        {"sparse soup", triangleSoup(300, 5000, 2)},
        {"fan around one vertex", shuffledFan(1500, 4)},
        {"one triangle", {{0, 1, 2}}},
    };
    for (const Case& c : cases) {
        const std::vector<Tri> expected = greedyChainingReference(c.tris);
        // The largest vertex number in these cases is below 5000, so the same triangles fit both
        // index types.
        for (auto type : {HardwareIndexBuffer::INDEX_16BIT, HardwareIndexBuffer::INDEX_32BIT}) {
            SCOPED_TRACE(std::string(c.name) + (type == HardwareIndexBuffer::INDEX_32BIT ? " 32-bit" : " 16-bit"));
            auto data = makeIndexData(c.tris, type);
            data->optimiseVertexCacheTriList();
            EXPECT_EQ(trianglesAt(readAll(*data->indexBuf), 0, c.tris.size()), expected);
        }
    }
}

TEST_F(IndexDataTest, OptimiserHandlesFarApartVertexNumbers)
{
    std::vector<Tri> tris = shuffledGrid(9, 7, 8);
    // The mapping is one to one, so the shared edges stay the same while neighbouring numbers end
    // up 50000 apart. Vertex 79, the last, becomes 3996050000, which needs 32-bit indexes.
    for (Tri& t : tris)
        for (uint32& v : t)
            v = 4000000000u - v * 50000u;
    auto data = makeIndexData(tris, HardwareIndexBuffer::INDEX_32BIT);
    data->optimiseVertexCacheTriList();
    EXPECT_EQ(trianglesAt(readAll(*data->indexBuf), 0, tris.size()), greedyChainingReference(tris));
}

TEST_F(IndexDataTest, OptimiserReordersOnlyTheWholeTrianglesOfTheDrawnRange)
{
    const std::vector<Tri> tris = shuffledGrid(6, 6, 3);
    // Four leading indexes are not a multiple of three, so an optimiser that grouped from the
    // start of the buffer would cut the triangles wrongly. The range holds 72 * 3 + 2 = 218
    // indexes, which leaves two over after the whole triangles.
    const std::vector<uint32> lead = {7, 8, 9, 10};
    const std::vector<uint32> trailing = {4, 5};
    for (auto type : {HardwareIndexBuffer::INDEX_16BIT, HardwareIndexBuffer::INDEX_32BIT}) {
        auto data = makeIndexData(tris, type, trailing, lead);
        data->optimiseVertexCacheTriList();
        const std::vector<uint32> after = readAll(*data->indexBuf);
        EXPECT_EQ(std::vector<uint32>(after.begin(), after.begin() + 4), lead);
        EXPECT_EQ(std::vector<uint32>(after.end() - 2, after.end()), trailing);

        std::vector<Tri> result = trianglesAt(after, lead.size(), tris.size());
        EXPECT_EQ(result, greedyChainingReference(tris));
        std::vector<Tri> sortedIn = tris;
        std::sort(sortedIn.begin(), sortedIn.end());
        std::sort(result.begin(), result.end());
        EXPECT_EQ(result, sortedIn) << "a permutation of the input triangles";
    }
}

TEST_F(IndexDataTest, OptimiserLeavesALockedBufferAlone)
{
    const std::vector<Tri> tris = shuffledGrid(3, 3, 1);
    auto data = makeIndexData(tris, HardwareIndexBuffer::INDEX_32BIT);
    // Read before the lock and compared after the unlock, so the optimiser is the only call that
    // meets the locked buffer.
    const std::vector<uint32> before = readAll(*data->indexBuf);
    data->indexBuf->lock(HardwareBuffer::LOCK_READ_ONLY);
    data->optimiseVertexCacheTriList();
    data->indexBuf->unlock();
    EXPECT_EQ(readAll(*data->indexBuf), before);

    // No index buffer was set here and nothing is compared; the call just has to return without
    // throwing.
    IndexData empty;
    empty.optimiseVertexCacheTriList();
}

TEST_F(IndexDataTest, OptimisedGridMissesTheCacheLess)
{
    auto data = makeIndexData(shuffledGrid(40, 40, 11), HardwareIndexBuffer::INDEX_16BIT);
    VertexCacheProfiler profiler(16);
    profiler.profile(data->indexBuf);
    const unsigned before = profiler.getMisses();
    EXPECT_EQ(profiler.getHits() + profiler.getMisses(), 40u * 40u * 6u);

    data->optimiseVertexCacheTriList();
    // Without the reset the second count would be added to the first. Chained triangles share two
    // vertices, so a chain costs about one miss per triangle, roughly 3200 of the 9600 indexes,
    // against nearly all of them in shuffled order.
    profiler.reset();
    profiler.profile(data->indexBuf);
    const unsigned after = profiler.getMisses();
    EXPECT_LT(after * 2, before) << "misses before " << before << ", after " << after;
}

TEST_F(IndexDataTest, ProfilerIsAFifoCache)
{
    // The indexes are 0 1 2 0 3 4 0. With four entries the second 0 hits, 4 pushes out 0 as the
    // oldest entry, and the last 0 misses. A least-recently-used cache would have kept 0 and given
    // two hits.
    auto data = makeIndexData({{0, 1, 2}, {0, 3, 4}}, HardwareIndexBuffer::INDEX_32BIT, {0});
    VertexCacheProfiler profiler(4);
    EXPECT_EQ(profiler.getSize(), 4u);
    profiler.profile(data->indexBuf);
    EXPECT_EQ(profiler.getHits(), 1u);
    EXPECT_EQ(profiler.getMisses(), 6u);

    // Flushing empties the cache but keeps counting.
    profiler.flush();
    // The same counts again, as the cache starts empty. With the old entries still in it the first
    // 0 would hit and the totals would be 3 and 11.
    profiler.profile(data->indexBuf);
    EXPECT_EQ(profiler.getHits(), 2u);
    EXPECT_EQ(profiler.getMisses(), 12u);

    profiler.reset();
    EXPECT_EQ(profiler.getHits() + profiler.getMisses(), 0u);
    data->indexBuf->lock(HardwareBuffer::LOCK_NORMAL);
    profiler.profile(data->indexBuf);
    data->indexBuf->unlock();
    EXPECT_EQ(profiler.getMisses(), 0u) << "a locked buffer is skipped";

    expectThrowWith<InvalidParametersException>([] { VertexCacheProfiler zero(0); },
        "A vertex cache must hold at least one vertex.", "VertexCacheProfiler::VertexCacheProfiler");
}

} // namespace
