/*
 * Times how quickly the engine finds, checks and loads resources, and how quickly it takes in and
 * opens files from a folder tree. The lookups and load checks use resources with empty load steps,
 * made by a small manager inside a ResourceWorld, so the figures show bookkeeping and not file
 * work; a bare hash map is timed beside them for comparison. The folder benchmarks set up a
 * RootWorld and point a group named "Bench" at one tree on disk that they share. Both worlds are
 * locals of a benchmark function, so the managers are built and torn down with each run, outside
 * the timed loop.
 */
#include <VeskDataStream.h>
#include <VeskLogManager.h>
#include <VeskResource.h>
#include <VeskResourceGroupManager.h>
#include <VeskResourceManager.h>
#include <VeskRoot.h>
#include <VeskScriptLoader.h>

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

using namespace Vesk;

namespace {

class BenchResource : public Resource {
public:
    using Resource::Resource;
    // Unloading has to happen here, while the object is still a BenchResource: virtual calls made
    // from the base destructor would no longer reach the overrides below.
    ~BenchResource() override { unload(); }

protected:
    void loadImpl() override { }
    void unloadImpl() override { }
};

class BenchResourceManager : public ResourceManager {
public:
    BenchResourceManager()
    {
        mResourceType = "Bench";
        mLoadOrder = 100;
        // mResourceType must be set before this call, as it is the key the manager is registered
        // under; the destructor unregisters with the same string.
        ResourceGroupManager::getSingleton()._registerResourceManager(mResourceType, this);
    }
    ~BenchResourceManager() override
    {
        // The resources go first, while this manager is still registered and still a complete
        // BenchResourceManager.
        removeAll();
        ResourceGroupManager::getSingleton()._unregisterResourceManager(mResourceType);
    }

protected:
    Resource* createImpl(const String& name, ResourceHandle handle, const String& group, bool isManual,
        ManualResourceLoader* loader, const NameValuePairList*) override
    {
        return new BenchResource(this, name, handle, group, isManual, loader);
    }
};

/// The engine's managers as a host has them, with a log that writes nowhere.
struct ResourceWorld {
    ResourceWorld()
    {
        logManager.createLog("bench.log", true, false, true);
        rgm.reset(new ResourceGroupManager());
        mgr.reset(new BenchResourceManager());
    }
    ~ResourceWorld()
    {
        // The manager's destructor calls ResourceGroupManager::getSingleton(), so it must run
        // before rgm is reset. logManager is destroyed after both, being a member declared ahead
        // of them.
        mgr.reset();
        rgm.reset();
    }
    LogManager logManager;
    std::unique_ptr<ResourceGroupManager> rgm;
    std::unique_ptr<BenchResourceManager> mgr;
};

String resourceName(size_t i)
{
    // A hundred names share each folder: 7919 gives "models/level_79/prop_7919.mesh". Names
    // therefore agree in a long prefix and differ near the end.
    return "models/level_" + std::to_string(i / 100) + "/prop_" + std::to_string(i) + ".mesh";
}

void BM_LoadOnLoadedResource(benchmark::State& state)
{
    ResourceWorld world;
    ResourcePtr res = world.mgr->createResource("loaded", ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
    // The one real load happens before timing starts, so each timed call finds the resource
    // already loaded.
    res->load();
    // The raw pointer keeps shared pointer access out of the loop; res holds the resource alive
    // meanwhile.
    Resource* r = res.get();
    for (auto _ : state) {
        r->load();
        // Makes the compiler assume memory has changed, so it can't carry what it read in one pass
        // over to the next.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LoadOnLoadedResource);

// What the fast path must be close to: one acquire load of the state through a virtual call.
void BM_IsLoaded(benchmark::State& state)
{
    ResourceWorld world;
    ResourcePtr res = world.mgr->createResource("loaded", ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
    res->load();
    Resource* r = res.get();
    for (auto _ : state) {
        benchmark::DoNotOptimize(r->isLoaded());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_IsLoaded);

void BM_GetResourceByName(benchmark::State& state)
{
    const size_t count = static_cast<size_t>(state.range(0));
    const bool ownGroup = state.range(1) != 0;
    ResourceWorld world;
    const String group = ownGroup ? "Level" : ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME;
    if (ownGroup)
        world.rgm->createResourceGroup(group, false);
    std::vector<String> names;
    names.reserve(count);
    // Names are built and stored ahead of the loop, so the timed part pays for the lookup and not
    // for string building.
    for (size_t i = 0; i < count; ++i) {
        names.push_back(resourceName(i));
        world.mgr->createResource(names.back(), group);
    }
    // Scattered: the names in an order unrelated to creation, as lookups from a scene would come, so that
    // every lookup meets cold memory. Otherwise one name again and again, all of it in cache.
    const size_t stride = state.range(2) ? 7919 : 0;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(world.mgr->getResourceByName(names[i], group));
        // 7919 and 10,000 have no common factor, so the walk goes 0, 7919, 5838, 3757 and so on,
        // and meets each name once before any repeats. A different resource count must also share
        // no factor with the stride. With stride 0, i stays at 0.
        i = (i + stride) % count;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetResourceByName)
    ->Args({10000, 0, 1})
    ->Args({10000, 1, 1})
    ->Args({10000, 0, 0})
    ->ArgNames({"resources", "ownGroup", "scattered"});

// The same lookups in a bare hash map of shared pointers to objects of a resource's size: what the
// container and the reference count cost by themselves.
void BM_BareHashMapLookup(benchmark::State& state)
{
    struct Payload {
        char bytes[sizeof(BenchResource)];
    };
    std::unordered_map<std::string, std::shared_ptr<Payload>> table;
    std::vector<String> names;
    for (size_t i = 0; i < 10000; ++i) {
        names.push_back(resourceName(i));
        // Allocates the payload apart from its reference count, and the parentheses after Payload
        // zero its bytes, so the memory is really touched.
        table.emplace(names.back(), std::shared_ptr<Payload>(new Payload()));
    }
    const size_t stride = state.range(0) ? 7919 : 0;
    size_t i = 0;
    for (auto _ : state) {
        std::unordered_map<std::string, std::shared_ptr<Payload>>::const_iterator it = table.find(names[i]);
        // The copy is deliberate: it raises and drops the reference count, as handing out a shared
        // pointer does. The iterator needs no check against end(), since every name in the list
        // was put in the table.
        benchmark::DoNotOptimize(std::shared_ptr<Payload>(it->second));
        i = (i + stride) % names.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareHashMapLookup)->Arg(1)->Arg(0)->ArgName("scattered");

void BM_GetResourceByNameMiss(benchmark::State& state)
{
    ResourceWorld world;
    for (size_t i = 0; i < 10000; ++i)
        world.mgr->createResource(resourceName(i), ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
    // Shares its folder with prop_300 to prop_399 but can't equal a name from resourceName, which
    // puts digits after "prop_".
    const String missing = "models/level_3/prop_missing.mesh";
    for (auto _ : state)
        benchmark::DoNotOptimize(
            world.mgr->getResourceByName(missing, ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetResourceByNameMiss);

// Group initialisation over a folder ----------------------------------------------------------------------------

/// 10,000 files in 200 folders under the temporary folder, 500 of them scripts, written once per run and
/// removed at exit.
struct BenchTree {
    BenchTree()
    {
        // mkdtemp writes the unique suffix over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/vesk-bench-tree-XXXXXX";
        path = mkdtemp(pattern);
        for (size_t folder = 0; folder < 200; ++folder) {
            const std::string dir = path + "/level_" + std::to_string(folder);
            std::filesystem::create_directories(dir);
            for (size_t i = 0; i < 50; ++i) {
                // Numbers run on across folders, so n / 50 gives the folder back;
                // BM_OpenResourceInLargeGroup relies on this to rebuild names.
                const size_t n = folder * 50 + i;
                // Folder 0 gets scripts 0, 20 and 40, folder 1 gets 60 and 80: five for every two
                // folders, 500 in all.
                const bool script = n % 20 == 0;
                std::ofstream out(dir + "/asset_" + std::to_string(n) + (script ? ".material" : ".mesh"));
                out << (script ? "material Bench\n{\n}\n" : "mesh bytes");
            }
        }
    }
    ~BenchTree() { std::filesystem::remove_all(path); }
    std::string path;
};

const std::string& benchTree()
{
    // Built on the first call and shared by later benchmarks. Callers fetch the path before their
    // loop, which keeps the writing of the files out of the timing.
    static const BenchTree tree;
    return tree.path;
}

class NoOpScriptLoader : public ScriptLoader {
public:
    const StringVector& getScriptPatterns() const override { return mPatterns; }
    void parseScript(DataStreamPtr& stream, const String&) override
    {
        // Counts calls without reading the stream, so parsing adds next to nothing to the measured
        // time.
        ++parsed;
        benchmark::DoNotOptimize(stream.get());
    }
    Real getLoadingOrder() const override { return 100; }
    size_t parsed = 0;

private:
    // Must match the extension BenchTree gives its scripts, or none would be counted.
    StringVector mPatterns{"*.material"};
};

/// A Root as a host has it, with a log that writes nowhere.
struct RootWorld {
    RootWorld() : root("", "", "") { logManager.createLog("bench.log", true, false, true); }
    // Declared before root so that it exists when Root is constructed and is destroyed after it.
    LogManager logManager;
    Root root;
};

void BM_AddFolderLocation(benchmark::State& state)
{
    const std::string& tree = benchTree();
    RootWorld world;
    ResourceGroupManager& rgm = ResourceGroupManager::getSingleton();
    for (auto _ : state) {
        rgm.addResourceLocation(tree, "FileSystem", "Bench", true);
        state.PauseTiming();
        // Drops the group untimed, so the next pass adds the location from scratch and not on top
        // of the last one.
        rgm.destroyResourceGroup("Bench");
        state.ResumeTiming();
    }
    state.counters["files"] = 10000;
}
BENCHMARK(BM_AddFolderLocation)->Unit(benchmark::kMillisecond);

// Initialising the group: its scripts found and handed to the loader (the index already built), or with
// the location added (the index built) in the same step.
void BM_InitialiseGroupWithScripts(benchmark::State& state)
{
    const bool withLocation = state.range(0) != 0;
    const std::string& tree = benchTree();
    RootWorld world;
    ResourceGroupManager& rgm = ResourceGroupManager::getSingleton();
    NoOpScriptLoader loader;
    rgm._registerScriptLoader(&loader);
    for (auto _ : state) {
        // Without the location, the clock stands still while the folder is added and only
        // initialiseResourceGroup is timed; with it, both calls are.
        if (!withLocation)
            state.PauseTiming();
        rgm.addResourceLocation(tree, "FileSystem", "Bench", true);
        if (!withLocation)
            state.ResumeTiming();
        rgm.initialiseResourceGroup("Bench");
        state.PauseTiming();
        rgm.destroyResourceGroup("Bench");
        state.ResumeTiming();
    }
    // The loader is a local destroyed before world, so the group manager must let go of its
    // address here.
    rgm._unregisterScriptLoader(&loader);
    // Scripts per pass: 4,000 parsed over 8 iterations gives 500, a check that the whole tree was
    // found.
    state.counters["scripts"] = static_cast<double>(loader.parsed / state.iterations());
}
BENCHMARK(BM_InitialiseGroupWithScripts)->Arg(0)->Arg(1)->ArgName("withLocation")->Unit(benchmark::kMillisecond);

void BM_OpenResourceInLargeGroup(benchmark::State& state)
{
    const std::string& tree = benchTree();
    RootWorld world;
    ResourceGroupManager& rgm = ResourceGroupManager::getSingleton();
    rgm.addResourceLocation(tree, "FileSystem", "Bench", true);
    size_t n = 0;
    for (auto _ : state) {
        // The same scattered walk as in the name lookups. The second pass has i = 7919 and opens
        // "level_158/asset_7919.mesh"; i = 0 opens a .material file. The folder size of 50 and the
        // script step of 20 must stay in line with BenchTree.
        const size_t i = (n * 7919) % 10000;
        ++n;
        const String name =
            "level_" + std::to_string(i / 50) + "/asset_" + std::to_string(i) + (i % 20 == 0 ? ".material" : ".mesh");
        // Building the name above is part of the measured time, and so is releasing the returned
        // stream at the end of this statement.
        benchmark::DoNotOptimize(rgm.openResource(name, "Bench"));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpenResourceInLargeGroup);

} // namespace
