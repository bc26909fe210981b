// The scene graph's hot paths: bringing a large tree's world transforms and bounds up to date, with every
// node or a few of them moved, next to hand-written loops doing the same affine concatenation over flat
// arrays; boxes tested against a frustum; creating named nodes.
//
// Counters: "per node" is the time of one update divided by the tree's size ("12.3n" is 12.3 ns); "per
// recomputed" divides by the number of nodes whose transform had to be recomputed (the moved nodes and
// everything below them);
// "allocs" counts heap allocations made inside the timed region, per iteration.
#include <VeskCamera.h>
#include <VeskMovableObject.h>
#include <VeskSceneManager.h>
#include <VeskSceneNode.h>

#include "VeskBenchmarkAllocations.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>

using namespace Vesk;

namespace {

constexpr int kBranching = 10;

/// A movable object with a unit box, as every node of a real scene carries something.
class BenchBox : public MovableObject {
public:
    BenchBox() : MovableObject(), mBox(-1, -1, -1, 1, 1, 1) { }
    const String& getMovableType() const override
    {
        static const String type = "BenchBox";
        return type;
    }
    const AxisAlignedBox& getBoundingBox() const override { return mBox; }
    Real getBoundingRadius() const override { return 1.7320508f; }
    void _updateRenderQueue(RenderableCollactor*) override { }
    void visitRenderables(Renderable::Visitor*, bool) override { }

private:
    AxisAlignedBox mBox;
};

Vector3 benchPosition(size_t i)
{
    return Vector3(Real(i % 7) - 3, Real(i % 5) - 2, Real(i % 3) - 1);
}

Quaternion benchOrientation(size_t i)
{
    return Quaternion(Radian(Real(i % 11) * 0.1f), Vector3(0.48f, 0.6f, 0.64f));
}

Vector3 benchScale(size_t i)
{
    return Vector3(1 + Real(i % 4) * 0.01f);
}

/// The order a tree's nodes (and objects) are made in.
enum BenchOrder {
    /// Depth first, as a host building a hierarchy would: the order the update walks it.
    DEPTH_FIRST = 0,
    /// At random, then linked up, as in a scene edited for a while: nothing lies in the walk's order.
    SHUFFLED = 1,
    /// Level by level.
    BREADTH_FIRST = 2
};

/// A complete tree of `count` nodes where node i's children are 10i + 1 to 10i + 10 (so the indices are
/// breadth first), each node with one object when asked.
class BenchTree {
public:
    BenchTree(size_t count, bool withObjects, BenchOrder madeIn = DEPTH_FIRST)
        : mSceneMgr("bench"), mNodes(count, nullptr)
    {
        mNodes[0] = mSceneMgr.getRootSceneNode();
        // Other orders make every node first and link the tree up afterwards.
        const bool madeFirst = madeIn != DEPTH_FIRST;
        if (madeFirst) {
            std::vector<size_t> order;
            for (size_t i = 1; i < count; ++i)
                order.push_back(i);
            if (madeIn == SHUFFLED)
                std::shuffle(order.begin(), order.end(), std::mt19937(4321));
            mPremade.assign(count, nullptr);
            for (size_t i : order) {
                mNodes[i] = mSceneMgr.createSceneNode();
                if (withObjects)
                    mPremade[i] = new BenchBox();
            }
            if (withObjects)
                mPremade[0] = new BenchBox();
            for (size_t i = 1; i < count; ++i)
                mNodes[(i - 1) / kBranching]->addChild(mNodes[i]);
        }
        build(0, withObjects, madeFirst);
        mSceneMgr.getRootSceneNode()->_update(true, false);
    }
    ~BenchTree()
    {
        mSceneMgr.clearScene();
        for (MovableObject* obj : mObjects)
            delete obj;
    }

    SceneNode* root() { return mNodes[0]; }
    SceneNode* node(size_t i) { return mNodes[i]; }
    size_t size() const { return mNodes.size(); }
    SceneManager& sceneManager() { return mSceneMgr; }

    /// Moves node i a little, back and forth between frames.
    void move(size_t i, int frame)
    {
        const Vector3 nudge(frame & 1 ? Real(0.001) : Real(-0.001), 0, 0);
        mNodes[i]->setPosition(benchPosition(i) + nudge);
    }

    /// How many nodes lie in the union of the subtrees of `moved`.
    size_t recomputedCount(const std::vector<size_t>& moved) const
    {
        std::vector<char> inSubtree(mNodes.size(), 0);
        for (size_t i : moved)
            inSubtree[i] = 1;
        size_t count = inSubtree[0];
        for (size_t i = 1; i < mNodes.size(); ++i) {
            inSubtree[i] = inSubtree[i] || inSubtree[(i - 1) / kBranching];
            count += inSubtree[i];
        }
        return count;
    }

private:
    void build(size_t i, bool withObjects, bool linked)
    {
        SceneNode* n = mNodes[i];
        if (i) {
            n->setPosition(benchPosition(i));
            n->setOrientation(benchOrientation(i));
            n->setScale(benchScale(i));
        }
        if (withObjects) {
            mObjects.push_back(linked ? mPremade[i] : new BenchBox());
            n->attachObject(mObjects.back());
        }
        for (size_t c = kBranching * i + 1; c <= kBranching * i + kBranching && c < mNodes.size(); ++c) {
            if (!linked)
                mNodes[c] = n->createChildSceneNode();
            build(c, withObjects, linked);
        }
    }

    DefaultSceneManager mSceneMgr;
    std::vector<SceneNode*> mNodes;
    std::vector<MovableObject*> mObjects;
    std::vector<MovableObject*> mPremade;
};

/// `count` distinct nodes other than the root, the same ones every run.
std::vector<size_t> pickMoved(size_t treeSize, size_t count, bool leavesOnly)
{
    std::mt19937 rng(12345);
    const size_t firstLeaf = (treeSize - 2) / kBranching + 1;
    std::uniform_int_distribution<size_t> pick(leavesOnly ? firstLeaf : 1, treeSize - 1);
    std::vector<char> taken(treeSize, 0);
    std::vector<size_t> moved;
    while (moved.size() < count) {
        const size_t i = pick(rng);
        if (!taken[i]) {
            taken[i] = 1;
            moved.push_back(i);
        }
    }
    return moved;
}

void reportPerNode(benchmark::State& state, size_t treeSize, size_t recomputed, long allocations)
{
    const double iterations = static_cast<double>(state.iterations());
    state.counters["per node"] = benchmark::Counter(
        iterations * static_cast<double>(treeSize), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["per recomputed"] = benchmark::Counter(
        iterations * static_cast<double>(recomputed), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["recomputed"] = static_cast<double>(recomputed);
    state.counters["allocs"] = static_cast<double>(allocations) / iterations;
}

// ---------------------------------------------------------------------------------------------------------
// The tree

/// Every node (or `state.range(1)` per mille of them) moved, then one update of world transforms and bounds;
/// with `state.range(2)` every node carries an object, whose world box the bounds take in; with
/// `state.range(3)` the nodes were made in another order (a BenchOrder).
void BM_TreeUpdate(benchmark::State& state)
{
    const size_t treeSize = static_cast<size_t>(state.range(0));
    const size_t perMille = static_cast<size_t>(state.range(1));
    BenchTree tree(treeSize, state.range(2) != 0, static_cast<BenchOrder>(state.range(3)));
    std::vector<size_t> moved;
    if (perMille >= 1000) {
        for (size_t i = 0; i < treeSize; ++i)
            moved.push_back(i);
    }
    else {
        moved = pickMoved(treeSize, treeSize * perMille / 1000, false);
    }
    const size_t recomputed = tree.recomputedCount(moved);

    int frame = 0;
    long allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++frame;
        for (size_t i : moved)
            tree.move(i, frame);
        const long before = VeskBench::allocationCount();
        state.ResumeTiming();

        tree.root()->_update(true, false);

        state.PauseTiming();
        allocations += VeskBench::allocationCount() - before;
        benchmark::DoNotOptimize(tree.root()->_getWorldAABB());
        state.ResumeTiming();
    }
    reportPerNode(state, treeSize, recomputed, allocations);
}
BENCHMARK(BM_TreeUpdate)
    ->ArgNames({"nodes", "movedPerMille", "objects", "order"})
    ->Args({100000, 1000, 0, 0})
    ->Args({100000, 10, 0, 0})
    ->Args({100000, 1000, 1, 0})
    ->Args({100000, 10, 1, 0})
    ->Args({100000, 1000, 0, 1})
    ->Args({100000, 1000, 1, 1})
    ->Args({100000, 1000, 0, 2})
    ->Args({100000, 1000, 1, 2})
    ->Args({10000, 1000, 0, 0})
    ->Args({10000, 1000, 1, 0})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

/// A fixed number of moved leaves in trees of different sizes: the cost follows what moved.
void BM_TreeUpdateHundredLeaves(benchmark::State& state)
{
    const size_t treeSize = static_cast<size_t>(state.range(0));
    BenchTree tree(treeSize, true);
    const std::vector<size_t> moved = pickMoved(treeSize, 100, true);
    int frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++frame;
        for (size_t i : moved)
            tree.move(i, frame);
        state.ResumeTiming();
        tree.root()->_update(true, false);
    }
    state.counters["recomputed"] = static_cast<double>(tree.recomputedCount(moved));
}
BENCHMARK(BM_TreeUpdateHundredLeaves)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// ---------------------------------------------------------------------------------------------------------
// The flat loops

struct FlatTree {
    explicit FlatTree(size_t count) : position(count), orientation(count), scale(count), world(count), bounds(count)
    {
        for (size_t i = 0; i < count; ++i) {
            position[i] = i ? benchPosition(i) : Vector3::ZERO;
            orientation[i] = i ? benchOrientation(i) : Quaternion::IDENTITY;
            scale[i] = i ? benchScale(i) : Vector3::UNIT_SCALE;
        }
    }
    std::vector<Vector3> position;
    std::vector<Quaternion> orientation;
    std::vector<Vector3> scale;
    std::vector<Affine3> world;
    std::vector<AxisAlignedBox> bounds;
};

/// world[i] = world[parent(i)] × local(i) over arrays in breadth-first order: the same affine
/// concatenation the tree does for its full transforms, with nothing else.
void updateFlat(FlatTree& flat)
{
    const size_t count = flat.world.size();
    flat.world[0] = Affine3(flat.position[0], flat.orientation[0], flat.scale[0]);
    for (size_t i = 1; i < count; ++i) {
        const Affine3 local(flat.position[i], flat.orientation[i], flat.scale[i]);
        flat.world[i] = flat.world[(i - 1) / kBranching] * local;
    }
    benchmark::DoNotOptimize(flat.world.data());
    benchmark::ClobberMemory();
}

void BM_FlatAffineLoop(benchmark::State& state)
{
    const size_t count = static_cast<size_t>(state.range(0));
    FlatTree flat(count);
    for (auto _ : state)
        updateFlat(flat);
    reportPerNode(state, count, count, 0);
}
BENCHMARK(BM_FlatAffineLoop)->Arg(100000)->Arg(10000)->Unit(benchmark::kMicrosecond)->UseRealTime();

/// The flat loop plus what the tree's bounds cost: each node's unit box into the world, then merged up
/// into its parents'.
void BM_FlatAffineAndBoundsLoop(benchmark::State& state)
{
    const size_t count = static_cast<size_t>(state.range(0));
    FlatTree flat(count);
    const AxisAlignedBox unit(-1, -1, -1, 1, 1, 1);
    for (auto _ : state) {
        flat.world[0] = Affine3(flat.position[0], flat.orientation[0], flat.scale[0]);
        flat.bounds[0] = unit;
        flat.bounds[0].transform(flat.world[0]);
        for (size_t i = 1; i < count; ++i) {
            const Affine3 local(flat.position[i], flat.orientation[i], flat.scale[i]);
            flat.world[i] = flat.world[(i - 1) / kBranching] * local;
            flat.bounds[i] = unit;
            flat.bounds[i].transform(flat.world[i]);
        }
        for (size_t i = count - 1; i > 0; --i)
            flat.bounds[(i - 1) / kBranching].merge(flat.bounds[i]);
        benchmark::DoNotOptimize(flat.bounds.data());
        benchmark::ClobberMemory();
    }
    reportPerNode(state, count, count, 0);
}
BENCHMARK(BM_FlatAffineAndBoundsLoop)->Arg(100000)->Unit(benchmark::kMicrosecond)->UseRealTime();

/// The tree (every node moved, no objects) and the flat loop timed by turns in each iteration, each right
/// after its own moving pass, as two parts of one frame would run: each finds the caches as the other left
/// them, and a neighbour loading the machine's shared cache meets both alike. (Run on its own, the flat
/// loop finds its arrays as its last run left them, while the tree's update follows a pass over every
/// node.) "ratio" is the median of the iterations' tree-to-flat ratios, "ratio p25" and "ratio p75" its
/// quartiles; the times per node are medians too.
void BM_TreeAgainstFlatLoop(benchmark::State& state)
{
    const size_t count = static_cast<size_t>(state.range(0));
    BenchTree tree(count, false);
    FlatTree flat(count);
    std::vector<double> treeTimes, flatTimes, ratios;
    const size_t maxSamples = 1u << 16;
    treeTimes.reserve(maxSamples);
    flatTimes.reserve(maxSamples);
    int frame = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        ++frame;
        for (size_t i = 1; i < count; ++i)
            tree.move(i, frame);
        const Clock::time_point treeStart = Clock::now();
        tree.root()->_update(true, false);
        const Clock::time_point treeEnd = Clock::now();
        benchmark::DoNotOptimize(tree.root()->_getWorldAABB());

        const Vector3 nudge(frame & 1 ? Real(0.001) : Real(-0.001), 0, 0);
        for (size_t i = 1; i < count; ++i)
            flat.position[i] = benchPosition(i) + nudge;
        const Clock::time_point flatStart = Clock::now();
        updateFlat(flat);
        const Clock::time_point flatEnd = Clock::now();

        const double treeSeconds = std::chrono::duration<double>(treeEnd - treeStart).count();
        const double flatSeconds = std::chrono::duration<double>(flatEnd - flatStart).count();
        if (treeTimes.size() < maxSamples) {
            treeTimes.push_back(treeSeconds);
            flatTimes.push_back(flatSeconds);
        }
        state.SetIterationTime(treeSeconds + flatSeconds);
    }
    for (size_t i = 0; i < treeTimes.size(); ++i)
        ratios.push_back(treeTimes[i] / flatTimes[i]);
    const auto quantile = [](std::vector<double> values, double q) {
        if (values.empty())
            return 0.0;
        const size_t at = static_cast<size_t>(q * static_cast<double>(values.size() - 1));
        std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
        return values[at];
    };
    const double perNode = 1e9 / static_cast<double>(count);
    state.counters["tree ns/node"] = quantile(treeTimes, 0.5) * perNode;
    state.counters["flat ns/node"] = quantile(flatTimes, 0.5) * perNode;
    state.counters["ratio"] = quantile(ratios, 0.5);
    state.counters["ratio p25"] = quantile(ratios, 0.25);
    state.counters["ratio p75"] = quantile(ratios, 0.75);
}
BENCHMARK(BM_TreeAgainstFlatLoop)->Arg(100000)->Arg(10000)->Unit(benchmark::kMicrosecond)->UseManualTime();

// ---------------------------------------------------------------------------------------------------------
// Frustum tests and node creation

std::vector<AxisAlignedBox> benchBoxes(size_t count)
{
    std::mt19937 rng(99);
    std::uniform_real_distribution<Real> coord(-500, 500);
    std::vector<AxisAlignedBox> boxes;
    boxes.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const Vector3 c(coord(rng), coord(rng), coord(rng));
        boxes.emplace_back(c - Vector3(2), c + Vector3(2));
    }
    return boxes;
}

/// Boxes scattered around a camera that looks into a quarter of them; the planes stay up to date.
void BM_BoxAgainstFrustum(benchmark::State& state)
{
    const std::vector<AxisAlignedBox> boxes = benchBoxes(4096);
    Camera cam("bench", nullptr);
    cam.setNearClipDistance(1);
    cam.setFarClipDistance(1000);
    size_t visible = 0;
    for (auto _ : state) {
        for (const AxisAlignedBox& box : boxes)
            visible += cam.isVisible(box);
    }
    benchmark::DoNotOptimize(visible);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * boxes.size()));
}
BENCHMARK(BM_BoxAgainstFrustum);

/// The same with a camera on a node that moves once per batch of 4096 tests: the planes are rebuilt once
/// per move.
void BM_BoxAgainstMovingFrustum(benchmark::State& state)
{
    const std::vector<AxisAlignedBox> boxes = benchBoxes(4096);
    SceneNode node(nullptr, "cameraNode");
    Camera cam("bench", nullptr);
    cam.setNearClipDistance(1);
    cam.setFarClipDistance(1000);
    node.attachObject(&cam);
    size_t visible = 0;
    int frame = 0;
    for (auto _ : state) {
        node.yaw(Degree(frame++ & 1 ? 1 : -1));
        for (const AxisAlignedBox& box : boxes)
            visible += cam.isVisible(box);
    }
    benchmark::DoNotOptimize(visible);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * boxes.size()));
    node.detachAllObjects();
}
BENCHMARK(BM_BoxAgainstMovingFrustum);

/// 100,000 named scene nodes made through the manager (the names are made beforehand).
void BM_CreateNamedNodes(benchmark::State& state)
{
    const size_t count = static_cast<size_t>(state.range(0));
    std::vector<String> names(count);
    for (size_t i = 0; i < count; ++i)
        names[i] = "node" + std::to_string(i);
    for (auto _ : state) {
        DefaultSceneManager sm("bench");
        for (const String& name : names)
            benchmark::DoNotOptimize(sm.createSceneNode(name));
        state.PauseTiming();
        sm.clearScene();
        state.ResumeTiming();
    }
    state.counters["per node"] = benchmark::Counter(
        static_cast<double>(state.iterations() * count), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CreateNamedNodes)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
