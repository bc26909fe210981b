// Built into every test executable: after its tests, every node and movable object must have been given
// back. They live in the block pool rather than the heap, so the leak checker would not see one left behind.
#include <VeskBlockPool.h>

#include <gtest/gtest.h>

namespace {

class SceneObjectLeakCheck : public ::testing::Environment {
public:
    void TearDown() override
    {
        EXPECT_EQ(Vesk::BlockPool::totalBlocksInUse(), 0u)
            << "scene nodes or movable objects were still alive after the last test";
    }
};

const ::testing::Environment* const gSceneObjectLeakCheck =
    ::testing::AddGlobalTestEnvironment(new SceneObjectLeakCheck());

} // namespace
