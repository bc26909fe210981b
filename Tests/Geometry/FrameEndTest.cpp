// The frame loop returns software skinning's temporary copies that were not touched in time.
#include "GeometryTestSupport.h"

#include <VeskFrameListener.h>
#include <VeskRoot.h>

using namespace Vesk;

namespace {

class StopAskingListener : public FrameListener {
public:
    // Returning false makes _fireFrameEnded return false; the test shows that expired copies are
    // released all the same.
    bool frameEnded(const FrameEvent&) override { return false; }
};

class CountingLicensee : public HardwareBufferLicensee {
public:
    void licenseExpired(HardwareBuffer*) override { ++expired; }
    int expired = 0;
};

class FrameEndTest : public VeskTest::DefaultManagerFixture { };

TEST_F(FrameEndTest, FrameEndedReleasesExpiredCopiesEvenWhenAListenerStops)
{
    Root root("", "", "");
    StopAskingListener stopper;
    root.addFrameListener(&stopper);

    CountingLicensee licensee;
    auto source = mManager->createVertexBuffer(12, 8, HardwareBuffer::BUF_STATIC);
    auto touched = mManager->allocateVertexBufferCopy(source, HardwareBufferManagerBase::LICENCE_AUTOMATIC, &licensee);
    auto forgotten =
        mManager->allocateVertexBufferCopy(source, HardwareBufferManagerBase::LICENCE_AUTOMATIC, &licensee);
    // Only one copy is touched, so the other reaches the untouched limit in the last round. It
    // alone returns, giving 1 callback, 1 licensed and 1 free.
    for (unsigned f = 0; f < HardwareBufferManagerBase::EXPIRED_DELAY_FRAME_THRESHOLD; ++f) {
        mManager->touchVertexBufferCopy(touched);
        EXPECT_FALSE(root._fireFrameEnded());
    }
    EXPECT_EQ(licensee.expired, 1);
    EXPECT_EQ(mManager->_getLicensedTempVertexBufferCount(), 1u);
    EXPECT_EQ(mManager->_getFreeTempVertexBufferCount(), 1u);
    // The listener is declared after root and so destroyed before it; removing it keeps root from
    // holding a dangling pointer.
    root.removeFrameListener(&stopper);
}

} // namespace
