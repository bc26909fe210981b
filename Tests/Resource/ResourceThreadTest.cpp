/*
 * Makes threads meet on the same resources and checks that the work is done once and that a
 * failure also reaches a thread that was waiting. The two-thread tests block the first thread
 * inside a load or prepare through a rendezvous, start the second while the resource is busy, and
 * look at the results after both have been joined. The last test drops the staging and lets four
 * threads run over sixteen resources in different orders.
 */
#include "CountingResource.h"

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

using namespace Vesk;
using VeskTest::CountingResource;
using VeskTest::CountingResourcePtr;

namespace {

class ResourceThreadTest : public VeskTest::ResourceFixture { };

/// What the second thread got.
struct Outcome {
    // The two strings are filled only when this is true. The second thread writes all three, and
    // they are read only after it has been joined.
    bool threw = false;
    String description;
    String source;
};

/// Keeps the first thread inside its operation until the second thread has started, and then a little
/// longer: the second one is a few instructions away from finding the resource busy, and must get there and
/// start waiting before the first one finishes.
struct Rendezvous {
    std::atomic<bool> firstInside{false};
    std::atomic<bool> secondStarted{false};
    void holdFirst()
    {
        // Has to come before the wait: the second thread is started only once this is seen, so
        // waiting first would leave both sides stuck.
        firstInside = true;
        while (!secondStarted)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
};

/// Runs `first` on one thread and, once it holds in the rendezvous, `second` on another; what the second
/// one threw.
Outcome contend(Rendezvous& rv, const std::function<void()>& first, const std::function<void()>& second)
{
    Outcome out;
    std::thread a([&] {
        // An exception leaving a thread's function would end the whole program, so the expected
        // failure is swallowed here; only the second thread's outcome is reported.
        try {
            first();
        }
        catch (const Exception&) {
        }
    });
    // Spins until `first` reaches holdFirst. An operation that returned without getting there
    // would keep this loop running for ever.
    while (!rv.firstInside)
        std::this_thread::yield();
    std::thread b([&] {
        // Set before `second` runs, because `second` may block until the first thread finishes,
        // and that one is waiting for this flag.
        rv.secondStarted = true;
        try {
            second();
        }
        catch (const Exception& e) {
            out.threw = true;
            out.description = e.getDescription();
            out.source = e.getSource();
        }
    });
    a.join();
    b.join();
    return out;
}

TEST_F(ResourceThreadTest, TwoThreadsLoadingOneResourceLoadItOnce)
{
    CountingResourcePtr r = mMgr->create("contended", "General");
    Rendezvous rv;
    r->onLoad = [&](CountingResource&) { rv.holdFirst(); };
    const Outcome second = contend(
        rv, [&] { r->load(); }, [&] { r->load(); });
    EXPECT_FALSE(second.threw) << second.description;
    // The second thread waited, found the resource loaded and returned. A second load would also
    // have counted the size twice in the manager's total.
    EXPECT_EQ(r->loadCalls, 1);
    EXPECT_EQ(r->prepareCalls, 1);
    EXPECT_TRUE(r->isLoaded());
    EXPECT_EQ(mMgr->getMemoryUsage(), r->getSize());
}

TEST_F(ResourceThreadTest, AFailureInOneThreadReachesTheWaitingThread)
{
    CountingResourcePtr r = mMgr->create("doomed", "General");
    Rendezvous rv;
    // The hold must happen before the load throws, or the second thread would never be started.
    r->onLoad = [&](CountingResource&) { rv.holdFirst(); };
    r->throwInLoad = true;
    const Outcome second = contend(
        rv, [&] { r->load(); }, [&] { r->load(); });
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
    // A manual loader gives the test a place to stop inside prepare, as onLoad does inside load.
    struct HoldingLoader : ManualResourceLoader {
        Rendezvous* rv = nullptr;
        std::atomic<int> prepares{0};
        void prepareResource(Resource*) override
        {
            ++prepares;
            rv->holdFirst();
            VESK_THROW(Exception::EXC_INTERNAL_ERROR, "prepare failed", "HoldingLoader::prepareResource");
        }
        void loadResource(Resource*) override { }
    } loader;
    Rendezvous rv;
    loader.rv = &rv;
    CountingResourcePtr r = mMgr->create("manual", "General", true, &loader);

    // The first thread sees the loader's own exception; the second gets the general message
    // instead and does not call the loader again, so prepares stays at 1.
    const Outcome second = contend(
        rv, [&] { EXPECT_THROW(r->prepare(), InternalErrorException); }, [&] { r->prepare(); });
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
    // The index is captured by value, since the loop changes it while the threads run. The gate
    // makes them start together.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            while (!go)
                std::this_thread::yield();
            for (size_t i = 0; i < resources.size(); ++i) {
                // Each thread starts four places further on: thread 3 begins at 12, and at i = 5
                // it reaches (5 + 12) % 16 = 1. Threads 1 and 3 also prepare first, so prepares
                // and loads compete.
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
    // Equal only if no addition to the shared total was lost or made twice.
    EXPECT_EQ(mMgr->getMemoryUsage(), total);
}

} // namespace
