#include "VeskViewport.h"

#include "VeskCamera.h"
#include "VeskException.h"
#include "VeskLogManager.h"
#include "VeskRenderSystem.h"
#include "VeskRenderTarget.h"
#include "VeskRoot.h"
#include "VeskStringConverter.h"
#include "VeskVector.h"

#include <algorithm>
#include <ios>

namespace Vesk {

namespace {

void logViewportMessage(const String& text)
{
    if (LogManager* lm = LogManager::getSingletonPtr())
        lm->logMessage(text);
}

RenderSystem* activeRenderSystem()
{
    Root* root = Root::getSingletonPtr();
    return root ? root->getRenderSystem() : nullptr;
}

String relativeText(Real value)
{
    return StringConverter::toString(value, 2, 0, ' ', std::ios::fixed);
}

/// The scheme viewports start with when there is no render system to ask.
const char* const kFallbackMaterialScheme = "Default";

// What a viewport asks of its camera.
namespace ViewportCamera {

String nameOf(const Camera* camera)
{
    return camera ? camera->getName() : String("NULL");
}

/// The camera renders into `viewport` from now on.
void pointTo(Camera* camera, Viewport* viewport)
{
    camera->_notifyViewport(viewport);
}

/// The camera forgets `viewport` when it is the one it renders into.
void release(Camera* camera, Viewport* viewport)
{
    if (camera->getViewport() == viewport)
        camera->_notifyViewport(nullptr);
}

/// A camera with an automatic aspect ratio takes the viewport's; a viewport of height 0 (a minimised
/// window, a zero relative height) has none, and the camera keeps its current ratio. So does a viewport of
/// width 0, whose ratio 0 a frustum refuses.
void adoptAspectRatio(Camera* camera, int actualWidth, int actualHeight)
{
    if (actualHeight != 0 && actualWidth != 0 && camera->getAutoAspectRatio())
        camera->setAspectRatio(static_cast<Real>(actualWidth) / static_cast<Real>(actualHeight));
}

void render(Camera* camera, Viewport* viewport, bool overlaysEnabled)
{
    camera->_renderScene(viewport, overlaysEnabled);
}

unsigned int renderedFaces(const Camera* camera)
{
    return camera->_getNumRenderedFaces();
}

unsigned int renderedBatches(const Camera* camera)
{
    return camera->_getNumRenderedBatches();
}

} // namespace ViewportCamera

} // namespace

Viewport::Listener::~Listener() = default;

void Viewport::Listener::viewportCameraChanged(Viewport*)
{
}

void Viewport::Listener::viewportDimensionsChanged(Viewport*)
{
}

void Viewport::Listener::viewportDestroyed(Viewport*)
{
}

Viewport::Viewport(Camera* camera, RenderTarget* target, Real left, Real top, Real width, Real height, int ZOrder)
    : mCamera(camera), mTarget(target), mRelLeft(left), mRelTop(top), mRelWidth(width), mRelHeight(height), mActLeft(0),
      mActTop(0), mActWidth(0), mActHeight(0), mZOrder(ZOrder), mBackColour(ColourValue::Black), mDepthClearValue(1.0f),
      mClearEveryFrame(true), mClearBuffers(FBT_COLOUR | FBT_DEPTH), mUpdated(false), mShowOverlays(true),
      mShowSkies(true), mShowShadows(true), mVisibilityMask(0xFFFFFFFF), mMaterialSchemeName(kFallbackMaterialScheme),
      mRQSequence(nullptr), mIsAutoUpdated(true), mColourBuffer(CBT_BACK)
{
    logViewportMessage("Creating viewport on target '" + target->getName() + "'" + ", rendering from camera '" +
        ViewportCamera::nameOf(camera) + "'" + ", relative dimensions " + "L: " + relativeText(left) +
        " T: " + relativeText(top) + " W: " + relativeText(width) + " H: " + relativeText(height) +
        " Z-order: " + StringConverter::toString(ZOrder));

    if (RenderSystem* rs = activeRenderSystem())
        mMaterialSchemeName = rs->_getDefaultViewportMaterialScheme();

    _updateDimensions();

    if (mCamera)
        ViewportCamera::pointTo(mCamera, this);
}

Viewport::~Viewport()
{
    // On a copy: a listener may remove itself when told.
    const ListenerList listeners = mListeners;
    for (Listener* l : listeners)
        l->viewportDestroyed(this);

    // The camera would otherwise keep pointing at a deleted viewport.
    if (mCamera)
        ViewportCamera::release(mCamera, this);

    RenderSystem* rs = activeRenderSystem();
    if (rs && rs->_getViewport() == this)
        rs->_applyViewport(nullptr);
}

void Viewport::setRenderQueueInvocationSequenceName(const String& sequenceName)
{
    mRQSequenceName = sequenceName;
    // [later] With render-queue invocation sequences: a non-empty name is looked up in Root
    // (Root::getRenderQueueInvocationSequence, which raises ItemIdentityException for an unknown name);
    // an empty one goes back to the default order.
    mRQSequence = nullptr;
}

const String& Viewport::getRenderQueueInvocationSequenceName() const
{
    return mRQSequenceName;
}

void Viewport::_notifyRenderQueueInvocationSequenceDestroyed(const RenderQueueInvocationSequence* sequence)
{
    if (sequence && mRQSequence == sequence) {
        mRQSequence = nullptr;
        mRQSequenceName.clear();
    }
}

void Viewport::_updateDimensions()
{
    const Real height = static_cast<Real>(mTarget->getHeight());
    const Real width = static_cast<Real>(mTarget->getWidth());

    mActLeft = static_cast<int>(mRelLeft * width);
    mActTop = static_cast<int>(mRelTop * height);
    mActWidth = static_cast<int>(mRelWidth * width);
    mActHeight = static_cast<int>(mRelHeight * height);

    if (mCamera)
        ViewportCamera::adoptAspectRatio(mCamera, mActWidth, mActHeight);

    logViewportMessage("Viewport for camera '" + ViewportCamera::nameOf(mCamera) + "'" + ", actual dimensions " +
        "L: " + StringConverter::toString(mActLeft) + " T: " + StringConverter::toString(mActTop) +
        " W: " + StringConverter::toString(mActWidth) + " H: " + StringConverter::toString(mActHeight));

    mUpdated = true;

    for (size_t i = 0; i < mListeners.size(); ++i)
        mListeners[i]->viewportDimensionsChanged(this);
}

void Viewport::update()
{
    if (mCamera) {
        // The camera may have rendered into another viewport since; it reports its counts to this one.
        ViewportCamera::pointTo(mCamera, this);
        ViewportCamera::render(mCamera, this, mShowOverlays);
    }
}

void Viewport::clear(unsigned int buffers, const ColourValue& colour, Real depth, unsigned short stencil)
{
    RenderSystem* rs = activeRenderSystem();
    if (!rs)
        return;
    Viewport* current = rs->_getViewport();
    if (current == this) {
        rs->clearTargetBuffers(buffers, colour, depth, stencil);
        return;
    }
    rs->_applyViewport(this);
    rs->clearTargetBuffers(buffers, colour, depth, stencil);
    // Only a viewport that was current is made current again; with none, the render system keeps this one
    // rather than being handed a null viewport to apply.
    if (current)
        rs->_applyViewport(current);
}

void Viewport::setCamera(Camera* cam)
{
    if (mCamera)
        ViewportCamera::release(mCamera, this);
    mCamera = cam;
    if (cam) {
        ViewportCamera::adoptAspectRatio(cam, mActWidth, mActHeight);
        ViewportCamera::pointTo(cam, this);
    }
    for (size_t i = 0; i < mListeners.size(); ++i)
        mListeners[i]->viewportCameraChanged(this);
}

void Viewport::getActualDimensions(int& left, int& top, int& width, int& height) const
{
    left = mActLeft;
    top = mActTop;
    width = mActWidth;
    height = mActHeight;
}

void Viewport::setDimensions(Real left, Real top, Real width, Real height)
{
    mRelLeft = left;
    mRelTop = top;
    mRelWidth = width;
    mRelHeight = height;
    _updateDimensions();
}

void Viewport::setClearEveryFrame(bool clear, unsigned int buffers)
{
    mClearEveryFrame = clear;
    mClearBuffers = buffers;
}

unsigned int Viewport::_getNumRenderedFaces() const
{
    return mCamera ? ViewportCamera::renderedFaces(mCamera) : 0;
}

unsigned int Viewport::_getNumRenderedBatches() const
{
    return mCamera ? ViewportCamera::renderedBatches(mCamera) : 0;
}

void Viewport::pointOrientedToScreen(const Vector2& v, int orientationMode, Vector2& outv)
{
    pointOrientedToScreen(v.x, v.y, orientationMode, outv.x, outv.y);
}

void Viewport::pointOrientedToScreen(Real orientedX, Real orientedY, int orientationMode, Real& screenX, Real& screenY)
{
    const Real x = orientedX;
    const Real y = orientedY;
    switch (orientationMode) {
    case OR_DEGREE_90:
        screenX = y;
        screenY = 1.0f - x;
        break;
    case OR_DEGREE_180:
        screenX = 1.0f - x;
        screenY = 1.0f - y;
        break;
    case OR_DEGREE_270:
        screenX = 1.0f - y;
        screenY = x;
        break;
    default:
        screenX = x;
        screenY = y;
        break;
    }
}

void Viewport::addListener(Listener* l)
{
    if (std::find(mListeners.begin(), mListeners.end(), l) == mListeners.end())
        mListeners.push_back(l);
}

void Viewport::removeListener(Listener* l)
{
    auto it = std::find(mListeners.begin(), mListeners.end(), l);
    if (it != mListeners.end())
        mListeners.erase(it);
}

void Viewport::setOrientationMode(OrientationMode, bool)
{
    VESK_THROW(Exception::EXC_NOT_IMPLEMENTED, "Setting Viewport orientation mode is not supported",
        "Vesk::Viewport::setOrientationMode");
}

OrientationMode Viewport::getOrientationMode() const
{
    VESK_THROW(Exception::EXC_NOT_IMPLEMENTED, "Getting Viewport orientation mode is not supported",
        "Vesk::Viewport::getOrientationMode");
}

void Viewport::setDefaultOrientationMode(OrientationMode)
{
    VESK_THROW(Exception::EXC_NOT_IMPLEMENTED, "Setting default Viewport orientation mode is not supported",
        "Vesk::Viewport::setDefaultOrientationMode");
}

OrientationMode Viewport::getDefaultOrientationMode()
{
    VESK_THROW(Exception::EXC_NOT_IMPLEMENTED, "Getting default Viewport orientation mode is not supported",
        "Vesk::Viewport::getDefaultOrientationMode");
}

} // namespace Vesk
