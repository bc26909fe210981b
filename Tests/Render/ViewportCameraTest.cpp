// Viewports and their cameras: the back-pointer, the automatic aspect ratio, rendering through the camera
// with the target's counts, and cameras going away.
#include "RenderTestSupport.h"

#include <VeskCamera.h>
#include <VeskMovableObject.h>
#include <VeskRenderTargetListener.h>
#include <VeskSceneManager.h>
#include <VeskViewport.h>

using namespace Vesk;
using Lines = std::vector<std::string>;

namespace {

/// Records renders into the render system's log and reports chosen counts afterwards, as the scene render
/// does.
struct RenderReporter : Camera::Listener {
    VeskTest::CallLog* log = nullptr;
    unsigned int faces = 0;
    unsigned int batches = 0;
    void cameraPreRenderScene(Camera* cam) override
    {
        log->record("cameraPreRenderScene", {cam->getName(), cam->getViewport() ? "viewport" : "none"});
    }
    void cameraPostRenderScene(Camera* cam) override
    {
        cam->_notifyRenderedFaces(faces);
        cam->_notifyRenderedBatches(batches);
    }
};

} // namespace

class ViewportCameras : public VeskTest::RootWithRecordingTest {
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

TEST_F(ViewportCameras, AutomaticAspectRatioFollowsThePixels)
{
    VeskTest::LogCapture capture;
    mCamera->setAutoAspectRatio(true);
    Viewport* vp = mWindow->addViewport(mCamera);
    EXPECT_FLOAT_EQ(mCamera->getAspectRatio(), 800.0f / 600.0f);
    EXPECT_TRUE(capture.contains("Creating viewport on target 'win', rendering from camera 'cam', relative "
                                 "dimensions L: 0.00 T: 0.00 W: 1.00 H: 1.00 Z-order: 0"));
    EXPECT_TRUE(capture.contains("Viewport for camera 'cam', actual dimensions L: 0 T: 0 W: 800 H: 600"));

    vp->setDimensions(0.0f, 0.0f, 0.5f, 1.0f);
    EXPECT_FLOAT_EQ(mCamera->getAspectRatio(), 400.0f / 600.0f);

    // No pixels high (a minimised window): the camera keeps its last ratio instead of an infinite one.
    vp->setDimensions(0.0f, 0.0f, 0.5f, 0.0f);
    EXPECT_EQ(vp->getActualHeight(), 0);
    EXPECT_FLOAT_EQ(mCamera->getAspectRatio(), 400.0f / 600.0f);

    // A camera without the automatic ratio keeps its own.
    Camera* fixed = mScene->createCamera("fixed");
    fixed->setAspectRatio(2.0f);
    mWindow->addViewport(fixed, 1, 0.0f, 0.0f, 0.25f, 0.25f);
    EXPECT_FLOAT_EQ(fixed->getAspectRatio(), 2.0f);

    // Taking a camera over applies its ratio at once (200 x 150 pixels).
    Camera* other = mScene->createCamera("other");
    other->setAutoAspectRatio(true);
    other->setAspectRatio(1.0f);
    mWindow->getViewportByZOrder(1)->setCamera(other);
    EXPECT_FLOAT_EQ(other->getAspectRatio(), 200.0f / 150.0f);
}

TEST_F(ViewportCameras, TheCameraPointsBackToItsViewport)
{
    VeskTest::CallLog events;
    struct CameraChanges : Viewport::Listener {
        VeskTest::CallLog* log;
        void viewportCameraChanged(Viewport* v) override
        {
            log->record("viewportCameraChanged", {v->getCamera() ? v->getCamera()->getName() : "null"});
        }
    } changes;
    changes.log = &events;

    Viewport* first = mWindow->addViewport(mCamera, 0);
    EXPECT_EQ(mCamera->getViewport(), first);
    Viewport* second = mWindow->addViewport(nullptr, 1);
    second->addListener(&changes);
    second->setCamera(mCamera);
    EXPECT_EQ(mCamera->getViewport(), second);

    // Letting go of the camera in a viewport it no longer renders into leaves its pointer alone.
    first->setCamera(nullptr);
    EXPECT_EQ(mCamera->getViewport(), second);
    second->setCamera(nullptr);
    EXPECT_EQ(mCamera->getViewport(), nullptr);

    // A viewport that goes releases its camera.
    Viewport* third = mWindow->addViewport(mCamera, 2);
    EXPECT_EQ(mCamera->getViewport(), third);
    mWindow->removeViewport(2);
    EXPECT_EQ(mCamera->getViewport(), nullptr);
    EXPECT_EQ(events.lines(), (Lines{"viewportCameraChanged(cam)", "viewportCameraChanged(null)"}));
    second->removeListener(&changes);
}

TEST_F(ViewportCameras, UpdatesRenderThroughTheCameraAndAddUpItsCounts)
{
    RenderReporter reporter;
    reporter.log = &mRs->log();
    reporter.faces = 12;
    reporter.batches = 3;
    mCamera->addListener(&reporter);
    Viewport* left = mWindow->addViewport(mCamera, 0, 0.0f, 0.0f, 0.5f, 1.0f);
    mWindow->addViewport(mCamera, 1, 0.5f, 0.0f, 0.5f, 1.0f);

    mRs->log().clear();
    mWindow->update(false);
    EXPECT_EQ(mRs->log().linesOf("cameraPreRenderScene"),
        (Lines{"cameraPreRenderScene(cam, viewport)", "cameraPreRenderScene(cam, viewport)"}));
    EXPECT_EQ(mWindow->getTriangleCount(), 24u);
    EXPECT_EQ(mWindow->getBatchCount(), 6u);
    EXPECT_EQ(left->_getNumRenderedFaces(), 12u);
    // The camera reports to the viewport rendered last.
    EXPECT_EQ(mCamera->getViewport(), mWindow->getViewportByZOrder(1));

    // Updates without statistics leave the counts at zero.
    mWindow->_beginUpdate();
    mWindow->_updateAutoUpdatedViewports(false);
    mWindow->_endUpdate();
    EXPECT_EQ(mWindow->getTriangleCount(), 0u);
    mCamera->removeListener(&reporter);
}

TEST_F(ViewportCameras, DestroyingACameraEmptiesItsViewports)
{
    RenderWindow* other = mRoot->createRenderWindow("other", 64, 64, false);
    Viewport* a = mWindow->addViewport(mCamera, 0);
    Viewport* b = other->addViewport(mCamera, 3);
    Camera* stays = mScene->createCamera("stays");
    Viewport* c = mWindow->addViewport(stays, 1);

    mScene->destroyCamera(mCamera);
    EXPECT_EQ(a->getCamera(), nullptr);
    EXPECT_EQ(b->getCamera(), nullptr);
    EXPECT_EQ(c->getCamera(), stays);
    // Updating the emptied viewports renders nothing and is harmless.
    mWindow->update(false);
    other->update(false);
}

TEST_F(ViewportCameras, ProjectionsInTheRenderSystemsForm)
{
    mRs->log().clear();
    mCamera->getProjectionMatrixRS();
    mCamera->getProjectionMatrixWithRSDepth();
    const Lines lines = mRs->log().linesOf("_toApiProjection");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(", false)"), std::string::npos);
    EXPECT_NE(lines[1].find(", true)"), std::string::npos);
}

// What the scene takes from the viewport it renders into: the pixel display ratio, the visibility mask, and
// a viewport without pixels leaving the camera's projection alone.

TEST_F(ViewportCameras, PixelDisplayRatioComesFromTheViewportHeight)
{
    Viewport* vp = mWindow->addViewport(mCamera);
    mCamera->setFOVy(Degree(90));
    vp->update();
    EXPECT_FLOAT_EQ(mCamera->getPixelDisplayRatio(), 2.0f / 600.0f);

    mCamera->setProjectionType(PT_ORTHOGRAPHIC);
    mCamera->setOrthoWindowHeight(300);
    vp->update();
    EXPECT_FLOAT_EQ(mCamera->getPixelDisplayRatio(), 0.5f);

    // No pixels high: the ratio of the last render stays.
    vp->setDimensions(0, 0, 1, 0);
    vp->update();
    EXPECT_FLOAT_EQ(mCamera->getPixelDisplayRatio(), 0.5f);
}

TEST_F(ViewportCameras, ViewportsWithoutPixelsLeaveAutomaticAspectRatiosAlone)
{
    mCamera->setAutoAspectRatio(true);
    Viewport* vp = mWindow->addViewport(mCamera);
    const Real before = mCamera->getAspectRatio();
    vp->setDimensions(0, 0, 0, 1);
    EXPECT_EQ(vp->getActualWidth(), 0);
    EXPECT_EQ(mCamera->getAspectRatio(), before) << "a ratio of 0 is no projection";
}

TEST_F(ViewportCameras, VisibilityMaskOfTheViewportRenderedInto)
{
    VeskTest::EmptyMovableObject obj("flags");
    obj.setVisibilityFlags(0x2);
    Viewport* vp = mWindow->addViewport(mCamera);
    vp->setVisibilityMask(0x1);
    vp->update();
    EXPECT_EQ(mScene->getCurrentViewport(), vp);
    EXPECT_EQ(mScene->_getCombinedVisibilityMask(), 0x1u);
    mRoot->_pushCurrentSceneManager(mScene);
    EXPECT_FALSE(obj.isVisible());
    vp->setVisibilityMask(0x3);
    EXPECT_TRUE(obj.isVisible());
    mRoot->_popCurrentSceneManager(mScene);
}
