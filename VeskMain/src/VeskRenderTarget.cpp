/*
 * Implements the common part of a surface that is rendered to: its viewports, listeners, depth
 * buffer link and frame statistics. A frame goes through updateImpl, which announces the start and
 * clears the counters, updates the automatic viewports while adding up their faces and batches,
 * then announces the end and refreshes the timing figures. Code that drives viewports itself must
 * keep that order of _beginUpdate, _updateViewport and _endUpdate. The target owns its viewports,
 * keyed by unique Z-order, but only borrows listeners and the depth buffer.
 */
#include "VeskRenderTarget.h"

#include "VeskDepthBuffer.h"
#include "VeskException.h"
#include "VeskLogManager.h"
#include "VeskRenderTargetListener.h"
#include "VeskRoot.h"
#include "VeskStringConverter.h"
#include "VeskTimer.h"
#include "VeskViewport.h"

#include <algorithm>
#include <chrono>

namespace Vesk {

namespace {

// Messages are dropped when no LogManager exists, so targets can be built and destroyed without
// one.
void logTargetMessage(const String& text, LogMessageLevel level = MSG_NORMAL)
{
    if (LogManager* lm = LogManager::getSingletonPtr())
        lm->logMessage(text, level);
}

String twoDigits(int value)
{
    return StringConverter::toString(value, 2, '0');
}

} // namespace

RenderTarget::RenderTarget()
    : mPriority(DEFAULT_PRIORITY), mWidth(0), mHeight(0), mColourDepth(0),
      mDepthBufferPoolId(DepthBuffer::POOL_DEFAULT), mDepthBuffer(nullptr), mTimer(nullptr), mActive(true),
      mAutoUpdate(true), mHwGamma(false), mFSAA(0), mStereoEnabled(false)
{
    // Statistics run on the engine's clock, so they agree with the frame events; a target made without a
    // Root (a test, a tool) keeps its own.
    if (Root* root = Root::getSingletonPtr())
        mTimer = root->getTimer();
    // Covers both a missing Root and a Root without a timer. After this mTimer is never null,
    // which resetStatistics, called next, relies on; mOwnTimer owns the fallback while mTimer
    // merely points to it.
    if (!mTimer) {
        mOwnTimer.reset(new Timer());
        mTimer = mOwnTimer.get();
    }
    resetStatistics();
}

RenderTarget::~RenderTarget()
{
    logTargetMessage("Render Target '" + mName + "' " + "Average FPS: " + StringConverter::toString(mAvgFPS) + " " +
        "Best FPS: " + StringConverter::toString(mBestFPS) + " " +
        "Worst FPS: " + StringConverter::toString(mWorstFPS));

    // Listeners may look at the target while its viewports go, so the map is emptied one entry at a time.
    while (!mViewportList.empty()) {
        Viewport* vp = mViewportList.begin()->second;
        mViewportList.erase(mViewportList.begin());
        destroyViewport(vp);
    }
    // Tells the buffer to forget this target, so it is not left with a pointer to a destroyed
    // object.
    detachDepthBuffer();
}

const String& RenderTarget::getName() const
{
    return mName;
}

void RenderTarget::getMetrics(unsigned int& width, unsigned int& height, unsigned int& colourDepth)
{
    width = mWidth;
    height = mHeight;
    colourDepth = mColourDepth;
}

unsigned int RenderTarget::getWidth() const
{
    return mWidth;
}

unsigned int RenderTarget::getHeight() const
{
    return mHeight;
}

unsigned int RenderTarget::getColourDepth() const
{
    return mColourDepth;
}

// Returns false and keeps the current buffer when the new one does not fit. The old buffer is
// released before the new one is stored, so that each is notified about its own link. The argument
// must not be null, as it is used at once.
bool RenderTarget::attachDepthBuffer(DepthBuffer* depthBuffer)
{
    const bool compatible = depthBuffer->isCompatible(this);
    if (compatible) {
        detachDepthBuffer();
        mDepthBuffer = depthBuffer;
        mDepthBuffer->_notifyRenderTargetAttached(this);
    }
    return compatible;
}

void RenderTarget::detachDepthBuffer()
{
    if (mDepthBuffer) {
        mDepthBuffer->_notifyRenderTargetDetached(this);
        mDepthBuffer = nullptr;
    }
}

// Clears the link without notifying the buffer, unlike detachDepthBuffer, so the buffer's own
// record of this target has to be settled by the caller.
void RenderTarget::_detachDepthBuffer()
{
    mDepthBuffer = nullptr;
}

void RenderTarget::update(bool swap)
{
    updateImpl();
    if (swap)
        swapBuffers();
}

void RenderTarget::swapBuffers()
{
}

Viewport* RenderTarget::addViewport(Camera* cam, int ZOrder, float left, float top, float width, float height)
{
    // Checked before the allocation, so a refused request creates nothing and leaves the existing
    // viewport in place.
    if (mViewportList.count(ZOrder)) {
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS,
            "Can't create another viewport for " + mName + " with Z-order " + StringConverter::toString(ZOrder) +
                " because a viewport exists with this Z-order already.",
            "RenderTarget::addViewport");
    }
    Viewport* vp = new Viewport(cam, this, left, top, width, height, ZOrder);
    mViewportList.emplace(ZOrder, vp);
    // Fired after the insertion, so a listener can already find the viewport through the target.
    fireViewportAdded(vp);
    return vp;
}

unsigned short RenderTarget::getNumViewports() const
{
    return static_cast<unsigned short>(mViewportList.size());
}

// The index is a position in the map, not a Z-order: with viewports at Z-orders 5 and 9, only 0
// and 1 are valid. Adding or removing a viewport can change which one an index names.
Viewport* RenderTarget::getViewport(unsigned short index)
{
    if (index >= mViewportList.size()) {
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS,
            "No viewport with index " + StringConverter::toString(static_cast<unsigned int>(index)) + " on " + mName +
                ", which has " + StringConverter::toString(static_cast<unsigned long>(mViewportList.size())) +
                " viewport(s).",
            "RenderTarget::getViewport");
    }
    return std::next(mViewportList.begin(), index)->second;
}

Viewport* RenderTarget::getViewportByZOrder(int ZOrder)
{
    auto it = mViewportList.find(ZOrder);
    if (it == mViewportList.end()) {
        VESK_THROW(Exception::EXC_ITEM_IDENTITY, "No viewport with given Z-order: " + StringConverter::toString(ZOrder),
            "RenderTarget::getViewportByZOrder");
    }
    return it->second;
}

bool RenderTarget::hasViewportWithZOrder(int ZOrder)
{
    return mViewportList.count(ZOrder) != 0;
}

// An unused Z-order is ignored here, whereas getViewportByZOrder throws for it.
void RenderTarget::removeViewport(int ZOrder)
{
    auto it = mViewportList.find(ZOrder);
    if (it == mViewportList.end())
        return;
    Viewport* vp = it->second;
    // Out of the map first: a listener looking at the target sees it without the viewport being deleted.
    mViewportList.erase(it);
    destroyViewport(vp);
}

void RenderTarget::removeAllViewports()
{
    // The whole map is swapped out first, so listeners see a target with no viewports from the
    // first removal on. A viewport that a listener adds meanwhile goes into the fresh map and
    // survives.
    ViewportList viewports;
    viewports.swap(mViewportList);
    for (auto& entry : viewports)
        destroyViewport(entry.second);
}

void RenderTarget::destroyViewport(Viewport* vp)
{
    // Listeners are told before the delete, so they can still read the viewport during the event
    // but must not keep the pointer.
    fireViewportRemoved(vp);
    delete vp;
}

void RenderTarget::getCustomAttribute(const String& name, void*)
{
    VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "Attribute not found. " + name, " RenderTarget::getCustomAttribute");
}

template <typename Event>
void RenderTarget::notifyListeners(void (RenderTargetListener::*event)(const Event&), const Event& evt)
{
    // Indexing rather than iterating: a listener may add or remove listeners from inside an event. Removal
    // during a walk only empties the slot (see removeListener), so later listeners keep their places. Copying
    // the list instead would cost an allocation per event and frame.
    struct WalkGuard {
        RenderTarget& target;
        explicit WalkGuard(RenderTarget& t) : target(t) { ++target.mListenerWalks; }
        ~WalkGuard()
        {
            // Walks nest when a listener triggers another event, so the emptied slots are squeezed
            // out only when the outermost walk ends. Being in a destructor, this also happens when
            // a listener throws.
            if (--target.mListenerWalks == 0 && target.mListenersRemoved) {
                auto& list = target.mListeners;
                list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
                target.mListenersRemoved = false;
            }
        }
    } guard(*this);
    // The size is read again on every pass, so a listener appended during the event is reached in
    // the same walk.
    for (size_t i = 0; i < mListeners.size(); ++i) {
        if (RenderTargetListener* listener = mListeners[i])
            (listener->*event)(evt);
    }
}

void RenderTarget::addListener(RenderTargetListener* listener)
{
    if (std::find(mListeners.begin(), mListeners.end(), listener) == mListeners.end())
        mListeners.push_back(listener);
}

void RenderTarget::insertListener(RenderTargetListener* listener, const unsigned int pos)
{
    // Kept once, like addListener: a second registration would deliver every event twice.
    if (std::find(mListeners.begin(), mListeners.end(), listener) != mListeners.end())
        return;
    // A position past the end appends: with three entries, position 7 puts the listener fourth.
    if (pos >= mListeners.size())
        mListeners.push_back(listener);
    else
        mListeners.insert(mListeners.begin() + pos, listener);
}

void RenderTarget::removeListener(RenderTargetListener* listener)
{
    auto it = std::find(mListeners.begin(), mListeners.end(), listener);
    if (it == mListeners.end())
        return;
    // Erasing in the middle of a walk would shift later entries down and make the loop skip one.
    // An emptied slot that has not been reached yet is passed over, so the removed listener gets
    // no further call.
    if (mListenerWalks) {
        *it = nullptr;
        mListenersRemoved = true;
    }
    else {
        mListeners.erase(it);
    }
}

void RenderTarget::removeAllListeners()
{
    if (mListenerWalks) {
        // The slots are emptied but the length is kept, so a listener added later in the same
        // event lands beyond the current index and is still reached.
        std::fill(mListeners.begin(), mListeners.end(), nullptr);
        mListenersRemoved = true;
    }
    else {
        mListeners.clear();
    }
}

void RenderTarget::setPriority(uint8 priority)
{
    mPriority = priority;
}

uint8 RenderTarget::getPriority() const
{
    return mPriority;
}

bool RenderTarget::isActive() const
{
    return mActive;
}

void RenderTarget::setActive(bool state)
{
    mActive = state;
}

void RenderTarget::setAutoUpdated(bool autoupdate)
{
    mAutoUpdate = autoupdate;
}

bool RenderTarget::isAutoUpdated() const
{
    return mAutoUpdate;
}

PixelFormat RenderTarget::suggestPixelFormat() const
{
    return PF_A8B8G8R8;
}

String RenderTarget::writeContentsToTimestampedFile(const String& filenamePrefix, const String& filenameSuffix)
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm localTime{};
    // Fills the caller's own structure, unlike localtime, whose shared static result another
    // thread could overwrite.
    localtime_r(&now, &localTime);
    // The milliseconds come from mTimer, not from the wall clock that supplies the other fields,
    // so they help tell names within one second apart but do not give their order.
    const String filename =
        makeTimestampedFileName(filenamePrefix, filenameSuffix, localTime, mTimer->getMilliseconds() % 1000);
    writeContentsToFile(filename);
    return filename;
}

String RenderTarget::makeTimestampedFileName(
    const String& prefix, const String& suffix, const std::tm& localTime, uint32 milliseconds)
{
    // tm_mon counts from 0 and tm_year from 1900, hence the additions. Padding keeps the width
    // fixed: month 2 becomes "03", and 14 hours, 7 minutes, 9 seconds and 42 milliseconds become
    // "140709042".
    return prefix + twoDigits(localTime.tm_mon + 1) + twoDigits(localTime.tm_mday) +
        StringConverter::toString(localTime.tm_year + 1900, 4, '0') + "_" + twoDigits(localTime.tm_hour) +
        twoDigits(localTime.tm_min) + twoDigits(localTime.tm_sec) +
        StringConverter::toString(static_cast<unsigned int>(milliseconds % 1000), 3, '0') + suffix;
}

void RenderTarget::writeContentsToFile(const String& filename)
{
    // [later] With images (their codecs and Image::save): read the whole target in suggestPixelFormat()
    // through copyContentsToMemory(FB_AUTO) into a buffer of width x height x the format's pixel size, wrap it
    // in an Image of depth 1, one face and no mipmaps, and save it under `filename`.
    VESK_THROW(Exception::EXC_NOT_IMPLEMENTED,
        "Cannot write " + mName + " to " + filename + ": this build has no image codecs to save it with.",
        "RenderTarget::writeContentsToFile");
}

// Several viewports may share a camera, so the loop does not stop at the first match. They stay in
// the map with a null camera instead of a pointer to the removed one.
void RenderTarget::_notifyCameraRemoved(const Camera* cam)
{
    for (auto& entry : mViewportList) {
        if (entry.second->getCamera() == cam)
            entry.second->setCamera(nullptr);
    }
}

bool RenderTarget::isPrimary() const
{
    return false;
}

bool RenderTarget::isStereoEnabled() const
{
    return mStereoEnabled;
}

bool RenderTarget::isHardwareGammaEnabled() const
{
    return mHwGamma;
}

uint32 RenderTarget::getFSAA() const
{
    return mFSAA;
}

const String& RenderTarget::getFSAAHint() const
{
    return mFSAAHint;
}

// Both arguments are ignored here, so mFSAA and mFSAAHint keep their values.
void RenderTarget::setFSAA(uint32, const String&)
{
}

RenderTarget::Impl* RenderTarget::_getImpl()
{
    return nullptr;
}

void RenderTarget::_beginUpdate()
{
    // Fired before the counters are cleared, so a listener can still read the previous frame's
    // totals.
    firePreUpdate();
    mTriangleCount = 0;
    mBatchCount = 0;
}

void RenderTarget::_updateViewport(int zorder, bool updateStatistics)
{
    auto it = mViewportList.find(zorder);
    if (it == mViewportList.end()) {
        VESK_THROW(Exception::EXC_ITEM_IDENTITY, "No viewport with given zorder : " + StringConverter::toString(zorder),
            "RenderTarget::_updateViewport");
    }
    _updateViewport(it->second, updateStatistics);
}

void RenderTarget::_updateViewport(Viewport* viewport, bool updateStatistics)
{
    fireViewportPreUpdate(viewport);
    viewport->update();
    if (updateStatistics) {
        // The counts are read after the viewport has updated and added before the post event, so
        // its listeners see totals that include this viewport. With updateStatistics false the
        // totals stay as they were.
        mTriangleCount += viewport->_getNumRenderedFaces();
        mBatchCount += viewport->_getNumRenderedBatches();
    }
    fireViewportPostUpdate(viewport);
}

void RenderTarget::_updateAutoUpdatedViewports(bool updateStatistics)
{
    for (auto& entry : mViewportList) {
        if (entry.second->isAutoUpdated())
            _updateViewport(entry.second, updateStatistics);
    }
}

void RenderTarget::_endUpdate()
{
    // Listeners run before updateStats, so they see this frame's triangle and batch totals but the
    // timing figures of the frame before. Time spent in them counts towards the frame just ending.
    firePostUpdate();
    updateStats();
}

void RenderTarget::setDepthBufferPool(uint16 poolId)
{
    // A buffer from the old pool must not stay attached after a change, so it is released; no
    // replacement is attached here. Setting the same pool again keeps the buffer.
    if (mDepthBufferPoolId != poolId) {
        mDepthBufferPoolId = poolId;
        detachDepthBuffer();
    }
}

// The best and worst fields start at the opposite extremes, so that the min and max in updateStats
// can replace them with measured values. An average of zero means that no interval has been
// measured yet. mTimer must already be set.
void RenderTarget::resetStatistics()
{
    mLastFPS = 0.0f;
    mAvgFPS = 0.0f;
    mBestFPS = 0.0f;
    mWorstFPS = 1000.0f;
    mBestFrameTime = 999999;
    mWorstFrameTime = 0;
    mTriangleCount = 0;
    mBatchCount = 0;
    mLastTime = mTimer->getMilliseconds();
    mLastSecond = mLastTime;
    mFrameCount = 0;
}

void RenderTarget::updateStats()
{
    ++mFrameCount;
    const uint32 thisTime = mTimer->getMilliseconds();

    // Unsigned differences, so a timer wrap between two frames does no harm.
    const uint32 frameTime = thisTime - mLastTime;
    mLastTime = thisTime;
    mBestFrameTime = std::min(mBestFrameTime, frameTime);
    mWorstFrameTime = std::max(mWorstFrameTime, frameTime);

    const uint32 sinceBoundary = thisTime - mLastSecond;
    // Rates are refreshed only once more than 1000 ms have passed, and they use the real length of
    // the interval: 63 frames in 1050 ms give 60 FPS. Until the first interval closes, the last
    // and average rates stay at zero.
    if (sinceBoundary > 1000) {
        mLastFPS = static_cast<float>(mFrameCount) / static_cast<float>(sinceBoundary) * 1000.0f;
        // This is a running blend, not a mean over all intervals: the newest one always weighs
        // half. An average of 60 followed by two readings of 30 goes to 45 and then 37.5.
        mAvgFPS = mAvgFPS == 0.0f ? mLastFPS : (mAvgFPS + mLastFPS) / 2.0f;
        mBestFPS = std::max(mBestFPS, mLastFPS);
        mWorstFPS = std::min(mWorstFPS, mLastFPS);
        mLastSecond = thisTime;
        mFrameCount = 0;
    }
}

void RenderTarget::firePreUpdate()
{
    notifyListeners(&RenderTargetListener::preRenderTargetUpdate, RenderTargetEvent{this});
}

void RenderTarget::firePostUpdate()
{
    notifyListeners(&RenderTargetListener::postRenderTargetUpdate, RenderTargetEvent{this});
}

void RenderTarget::fireViewportPreUpdate(Viewport* vp)
{
    notifyListeners(&RenderTargetListener::preViewportUpdate, RenderTargetViewportEvent{vp});
}

void RenderTarget::fireViewportPostUpdate(Viewport* vp)
{
    notifyListeners(&RenderTargetListener::postViewportUpdate, RenderTargetViewportEvent{vp});
}

void RenderTarget::fireViewportAdded(Viewport* vp)
{
    notifyListeners(&RenderTargetListener::viewportAdded, RenderTargetViewportEvent{vp});
}

void RenderTarget::fireViewportRemoved(Viewport* vp)
{
    notifyListeners(&RenderTargetListener::viewportRemoved, RenderTargetViewportEvent{vp});
}

void RenderTarget::updateImpl()
{
    _beginUpdate();
    _updateAutoUpdatedViewports(true);
    _endUpdate();
}

} // namespace Vesk
