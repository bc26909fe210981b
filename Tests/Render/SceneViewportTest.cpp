// What the scene takes from the viewport it renders into: the pixel display ratio of its camera, the
// visibility mask, and a viewport without pixels leaving the camera's projection alone.
#include "RenderTestSupport.h"

#include <VeskCamera.h>
#include <VeskMovableObject.h>
#include <VeskSceneManager.h>
#include <VeskSceneNode.h>
#include <VeskViewport.h>

#include <cmath>

using namespace Vesk;

namespace VeskSceneViewportTests {

/// An object that is never drawn; only its visibility matters here.
class FlagObject : public MovableObject {
public:
    FlagObject() : MovableObject("flags") { }
    const String& getMovableType() const override
    {
        static const String type = "FlagObject";
        return type;
    }
    const AxisAlignedBox& getBoundingBox() const override { return mBox; }
    Real getBoundingRadius() const override { return 0; }
    void _updateRenderQueue(RenderableCollactor*) override { }
    void visitRenderables(Renderable::Visitor*, bool) override { }

private:
    AxisAlignedBox mBox;
};

} // namespace VeskSceneViewportTests

class SceneViewports : public VeskTest::RootWithRecordingTest {
protected:
    void SetUp() override
    {
        RootWithRecordingTest::SetUp();
        mRoot->setRenderSystem(mRs.get());
        mRoot->initialise(false);
        mWindow = mRoot->createRenderWindow("win", 800, 600, false);
        mScene = mRoot->createSceneManager();
        mCamera = mScene->createCamera("cam");
    }

    RenderWindow* mWindow = nullptr;
    SceneManager* mScene = nullptr;
    Camera* mCamera = nullptr;
};

TEST_F(SceneViewports, PixelDisplayRatioComesFromTheViewportHeight)
{
    Viewport* vp = mWindow->addViewport(mCamera);
    // At 90 degrees the view is 2 * tan(45°) = 2 units high at distance 1, so spread over 600
    // pixels each pixel covers 2/600.
    mCamera->setFOVy(Degree(90));
    vp->update();
    EXPECT_FLOAT_EQ(mCamera->getPixelDisplayRatio(), 2.0f / 600.0f);

    mCamera->setProjectionType(PT_ORTHOGRAPHIC);
    // An orthographic view has the same height at any depth: 300 units over 600 pixels give 0.5
    // units per pixel.
    mCamera->setOrthoWindowHeight(300);
    vp->update();
    EXPECT_FLOAT_EQ(mCamera->getPixelDisplayRatio(), 0.5f);

    // No pixels high: the ratio of the last render stays.
    vp->setDimensions(0, 0, 1, 0);
    vp->update();
    EXPECT_FLOAT_EQ(mCamera->getPixelDisplayRatio(), 0.5f);
}

TEST_F(SceneViewports, ViewportsWithoutPixelsLeaveAutomaticAspectRatiosAlone)
{
    mCamera->setAutoAspectRatio(true);
    Viewport* vp = mWindow->addViewport(mCamera);
    const Real before = mCamera->getAspectRatio();
    // The ratio computed from these dimensions would be 0 / 600 = 0, so the camera has to keep the
    // value it got when the viewport was added.
    vp->setDimensions(0, 0, 0, 1);
    EXPECT_EQ(vp->getActualWidth(), 0);
    EXPECT_EQ(mCamera->getAspectRatio(), before) << "a ratio of 0 is no projection";
}

TEST_F(SceneViewports, VisibilityMaskOfTheViewportRenderedInto)
{
    VeskSceneViewportTests::FlagObject obj;
    obj.setVisibilityFlags(0x2);
    Viewport* vp = mWindow->addViewport(mCamera);
    // The object's flags 0x2 and this mask 0x1 share no bit, so the object counts as hidden while
    // this viewport is current.
    vp->setVisibilityMask(0x1);
    // The update makes vp the scene's current viewport, which is where the scene gets its mask
    // from. Without it the checks below would have no viewport to read.
    vp->update();
    EXPECT_EQ(mScene->getCurrentViewport(), vp);
    EXPECT_EQ(mScene->_getCombinedVisibilityMask(), 0x1u);
    // The object is attached to no node, so the scene manager whose mask applies is the one on top
    // of the root's stack. The pop at the end has to match this push.
    mRoot->_pushCurrentSceneManager(mScene);
    EXPECT_FALSE(obj.isVisible());
    // The new mask counts at once, without another update: 0x2 & 0x3 leaves 0x2, which is not
    // zero.
    vp->setVisibilityMask(0x3);
    EXPECT_TRUE(obj.isVisible());
    mRoot->_popCurrentSceneManager(mScene);
}
