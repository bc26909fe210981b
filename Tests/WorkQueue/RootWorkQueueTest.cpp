// Root and its work queue: the queue it makes, replacing it, delivery at the end of every frame, the start
// with the first window and the stop at shutdown.
#include <VeskDefaultWorkQueue.h>
#include <VeskException.h>
#include <VeskFrameListener.h>
#include <VeskPlugin.h>
#include <VeskRoot.h>

#include "VeskTestSupport.h"
#include "WorkQueueTestHandlers.h"

#include <thread>

using namespace Vesk;
using VeskTest::echoAnswer;
using VeskTest::FnRequestHandler;

namespace {

/// Tells when it is deleted.
class TrackedWorkQueue : public DefaultWorkQueue {
public:
    TrackedWorkQueue(const String& name, bool* deleted) : DefaultWorkQueue(name), mDeleted(deleted) { }
    ~TrackedWorkQueue() override { *mDeleted = true; }

private:
    bool* mDeleted;
};

/// Counts the plug-in calls the first-window work makes.
class CountingPlugin : public Plugin {
public:
    const String& getName() const override { return mName; }
    void install() override { }
    void initialise() override { ++initialised; }
    void shutdown() override { ++shutDown; }
    void uninstall() override { }

    int initialised = 0;
    int shutDown = 0;

private:
    String mName = "CountingPlugin";
};

struct StoppingListener : FrameListener {
    bool frameEnded(const FrameEvent&) override { return false; }
};

} // namespace

/// A Root whose first-window work can be run without a render system.
class FirstWindowRoot : public Root {
public:
    FirstWindowRoot() : Root("", "", "") { }
    using Root::oneTimePostWindowInit;
};

class RootWorkQueue : public VeskTest::QuietLogFixture {
protected:
    void SetUp() override
    {
        QuietLogFixture::SetUp();
        mRoot.reset(new FirstWindowRoot());
    }
    void TearDown() override
    {
        mRoot.reset();
        QuietLogFixture::TearDown();
    }

    std::unique_ptr<FirstWindowRoot> mRoot;
};

TEST_F(RootWorkQueue, RootMakesTheQueueNamedRoot)
{
    auto* queue = dynamic_cast<DefaultWorkQueue*>(mRoot->getWorkQueue());
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(queue->getName(), "Root");
    EXPECT_EQ(queue->getResponseProcessingTimeLimit(), 10u);
    const unsigned hardware = std::thread::hardware_concurrency();
    EXPECT_EQ(queue->getWorkerThreadCount(), hardware ? hardware : 1u);
    EXPECT_FALSE(queue->getWorkersCanAccessRenderSystem());
    // Not started before the first window: nothing logs its workers.
    EXPECT_FALSE(mCapture->containsSubstring("DefaultWorkQueue('Root') initialising"));
}

TEST_F(RootWorkQueue, SetWorkQueueRefusesNullAndDeletesTheQueueItReplaces)
{
    WorkQueue* original = mRoot->getWorkQueue();
    VeskTest::expectThrowWith<InvalidParametersException>(
        [&] { mRoot->setWorkQueue(nullptr); }, "Cannot set a null work queue.", "Root::setWorkQueue");
    EXPECT_EQ(mRoot->getWorkQueue(), original);

    bool firstDeleted = false;
    bool secondDeleted = false;
    auto* first = new TrackedWorkQueue("First", &firstDeleted);
    auto* second = new TrackedWorkQueue("Second", &secondDeleted);
    mRoot->setWorkQueue(first);
    EXPECT_EQ(mRoot->getWorkQueue(), first);
    mRoot->setWorkQueue(first); // the same one: kept
    EXPECT_FALSE(firstDeleted);
    mRoot->setWorkQueue(second);
    EXPECT_TRUE(firstDeleted);
    EXPECT_FALSE(secondDeleted);
    // Root is not initialised, so the new queue was not started.
    EXPECT_FALSE(mCapture->containsSubstring("DefaultWorkQueue('Second') initialising"));
    mRoot.reset();
    EXPECT_TRUE(secondDeleted);
}

TEST_F(RootWorkQueue, FrameEndedDeliversResponsesEvenWhenAListenerStops)
{
    auto* queue = static_cast<DefaultWorkQueue*>(mRoot->getWorkQueue());
    VeskTest::HandledChannel ch;
    const uint16 channel = queue->getChannel("Test/Frame");
    ch.attach(*queue, channel);
    StoppingListener stopper;
    mRoot->addFrameListener(&stopper);

    queue->addRequest(channel, 0, 1);
    queue->_processNextRequest(); // the worker's step, taken here
    EXPECT_EQ(ch.responses.count(), 0u);
    FrameEvent evt;
    EXPECT_FALSE(mRoot->_fireFrameEnded(evt));
    EXPECT_EQ(ch.responses.count(), 1u);
    mRoot->removeFrameListener(&stopper);
}

TEST_F(RootWorkQueue, FirstWindowStartsTheQueueAndShutdownStopsIt)
{
    auto* queue = static_cast<DefaultWorkQueue*>(mRoot->getWorkQueue());
    queue->setWorkerThreadCount(2);
    VeskTest::HandledChannel ch;
    const uint16 channel = queue->getChannel("Test/Window");
    ch.attach(*queue, channel);
    CountingPlugin plugin;
    mRoot->installPlugin(&plugin);

    mRoot->oneTimePostWindowInit();
    mRoot->oneTimePostWindowInit(); // once only
    EXPECT_EQ(plugin.initialised, 1);

    // A worker handles the request; frame-ended delivers the response.
    queue->addRequest(channel, 0, 7);
    FrameEvent evt;
    EXPECT_TRUE(VeskTest::waitUntil([&] {
        mRoot->_fireFrameEnded(evt);
        return ch.responses.count() == 1;
    }));

    mRoot->shutdown();
    EXPECT_EQ(plugin.shutDown, 1);
    EXPECT_EQ(queue->addRequest(channel, 0, 8), 0u) << "the queue stopped with Root";
    EXPECT_TRUE(mCapture->containsSubstring("DefaultWorkQueue('Root') initialising on thread "));
    EXPECT_TRUE(mCapture->containsSubstring("DefaultWorkQueue('Root') shutting down on thread "));
    mRoot->uninstallPlugin(&plugin);
}
