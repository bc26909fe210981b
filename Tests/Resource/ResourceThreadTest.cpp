#include "CountingResource.h"

#include <chrono>
#include <thread>
#include <vector>

using namespace Vesk;
using VeskTest::CountingResource;
using VeskTest::CountingResourcePtr;

namespace {

class ResourceThreadTest : public VeskTest::ResourceFixture { };

/// What the second thread got.
struct Outcome {
    bool threw = false;
    String description;
    String source;
};

/// Loads the resource on a second thread while a first thread is inside its loadImpl, so that the second one
/// finds the load under way and has to wait for its outcome.
Outcome contend(CountingResource& r, bool failFirst)
{
    std::atomic<bool> firstInside{false};
    std::atomic<bool> secondStarted{false};
    auto holdWhileSecondArrives = [&] {
        firstInside = true;
        while (!secondStarted)
            std::this_thread::yield();
        // The second thread is a few instructions away from finding the resource busy; give it ample time
        // to get there and start waiting.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };
    r.onLoad = [&](CountingResource&) { holdWhileSecondArrives(); };

    Outcome second;
    std::thread first([&] {
        try {
            r.throwInLoad = failFirst;
            r.load();
        }
        catch (const Exception&) {
        }
    });
    while (!firstInside)
        std::this_thread::yield();
    std::thread other([&] {
        secondStarted = true;
        try {
            r.load();
        }
        catch (const Exception& e) {
            second.threw = true;
            second.description = e.getDescription();
            second.source = e.getSource();
        }
    });
    first.join();
    other.join();
    r.onLoad = nullptr;
    return second;
}

TEST_F(ResourceThreadTest, TwoThreadsLoadingOneResourceLoadItOnce)
{
    CountingResourcePtr r = mMgr->create("contended", "General");
    const Outcome second = contend(*r, false);
    EXPECT_FALSE(second.threw) << second.description;
    EXPECT_EQ(r->loadCalls, 1);
    EXPECT_EQ(r->prepareCalls, 1);
    EXPECT_TRUE(r->isLoaded());
    EXPECT_EQ(mMgr->getMemoryUsage(), r->getSize());
}

TEST_F(ResourceThreadTest, AFailureInOneThreadReachesTheWaitingThread)
{
    CountingResourcePtr r = mMgr->create("doomed", "General");
    const Outcome second = contend(*r, true);
    EXPECT_TRUE(second.threw);
    EXPECT_EQ(second.description, "Another thread failed in resource operation");
    EXPECT_EQ(second.source, "Resource::load");
    // The waiting thread did not try again on its own.
    EXPECT_EQ(r->loadCalls, 1);
    EXPECT_EQ(r->unloadCalls, 1);
    EXPECT_EQ(r->getLoadingState(), Resource::STATE_UNLOADED);
    EXPECT_EQ(mMgr->getMemoryUsage(), 0u);
}

TEST_F(ResourceThreadTest, AFailedPrepareReachesTheWaitingThread)
{
    struct HoldingLoader : ManualResourceLoader {
        std::atomic<bool> inside{false};
        std::atomic<bool> secondStarted{false};
        std::atomic<int> prepares{0};
        void prepareResource(Resource*) override
        {
            ++prepares;
            inside = true;
            while (!secondStarted)
                std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            VESK_THROW(Exception::EXC_INTERNAL_ERROR, "prepare failed", "HoldingLoader::prepareResource");
        }
        void loadResource(Resource*) override { }
    } loader;
    CountingResourcePtr r = mMgr->create("manual", "General", true, &loader);

    std::thread first([&] { EXPECT_THROW(r->prepare(), InternalErrorException); });
    while (!loader.inside)
        std::this_thread::yield();
    Outcome second;
    std::thread other([&] {
        loader.secondStarted = true;
        try {
            r->prepare();
        }
        catch (const Exception& e) {
            second.threw = true;
            second.description = e.getDescription();
            second.source = e.getSource();
        }
    });
    first.join();
    other.join();
    EXPECT_TRUE(second.threw);
    EXPECT_EQ(second.description, "Another thread failed in resource operation");
    EXPECT_EQ(second.source, "Resource::prepare");
    EXPECT_EQ(loader.prepares, 1);
    EXPECT_EQ(r->getLoadingState(), Resource::STATE_UNLOADED);
}

TEST_F(ResourceThreadTest, ManyThreadsLoadingManyResourcesLoadEachOnce)
{
    NameValuePairList params{{"payload", "64"}};
    std::vector<CountingResourcePtr> resources;
    for (int i = 0; i < 16; ++i)
        resources.push_back(mMgr->create("r" + std::to_string(i), "General", false, nullptr, &params));

    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            while (!go)
                std::this_thread::yield();
            for (size_t i = 0; i < resources.size(); ++i) {
                CountingResource& r = *resources[(i + t * 4) % resources.size()];
                if (t % 2)
                    r.prepare();
                r.load();
                EXPECT_TRUE(r.isLoaded());
            }
        });
    go = true;
    for (std::thread& th : threads)
        th.join();

    size_t total = 0;
    for (const CountingResourcePtr& r : resources) {
        EXPECT_EQ(r->loadCalls, 1);
        EXPECT_EQ(r->prepareCalls, 1);
        total += r->getSize();
    }
    EXPECT_EQ(mMgr->getMemoryUsage(), total);
}

} // namespace
