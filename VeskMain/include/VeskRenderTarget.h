#ifndef VESK_RENDERTARGET_H
#define VESK_RENDERTARGET_H

#include "VeskPrerequisites.h"

#include "VeskMemoryAllocatorConfig.h"
#include "VeskPixelFormat.h"

#include <ctime>
#include <map>
#include <memory>
#include <vector>

namespace Vesk {

/// A surface the engine renders into: a window, a texture surface or several texture surfaces at once.
/// It owns its viewports, ordered by z-order, and updating the target updates its auto-updated viewports
/// in that order. It keeps frame statistics, tells its listeners about updates, and is paired with a
/// depth buffer of its pool by the render system.
///
/// Render-system plug-ins derive the concrete targets and register them with
/// RenderSystem::attachRenderTarget, which owns them from then on.
class VESK_EXPORT RenderTarget : public AllocatedObject {
public:
    /// Which colour buffer copyContentsToMemory reads.
    enum FrameBuffer : int { FB_FRONT = 0, FB_BACK = 1, FB_AUTO = 2 };

    /// Default priorities: render textures (2) are updated before plain targets and windows (4).
    enum : uint8 { RENDER_TEXTURE_PRIORITY = 2, DEFAULT_PRIORITY = 4 };

    /// Whatever a render system keeps behind a target; opaque to the engine.
    class Impl;

    RenderTarget();
    /// Logs the frame statistics, removes (and deletes) the viewports, telling the listeners, and
    /// detaches the depth buffer.
    virtual ~RenderTarget();

    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    virtual const String& getName() const;
    virtual void getMetrics(unsigned int& width, unsigned int& height, unsigned int& colourDepth);
    virtual unsigned int getWidth() const;
    virtual unsigned int getHeight() const;
    virtual unsigned int getColourDepth() const;

    /// Uses `depthBuffer` when it accepts this target (DepthBuffer::isCompatible), detaching the previous one;
    /// returns whether it did.
    virtual bool attachDepthBuffer(DepthBuffer* depthBuffer);
    /// Stops using the depth buffer and tells it so.
    virtual void detachDepthBuffer();
    /// Forgets the depth buffer without telling it (the buffer is the caller).
    virtual void _detachDepthBuffer();

    /// Updates the auto-updated viewports in z-order between the pre- and post-update events, then swaps
    /// the buffers when asked.
    virtual void update(bool swapBuffers = true);
    /// Presents what was rendered; nothing in the base.
    virtual void swapBuffers();

    /// Adds a viewport showing `cam` over the given part of the target (0..1 of its width and height).
    /// Raises InvalidParametersException when a viewport already has that z-order.
    virtual Viewport* addViewport(
        Camera* cam, int ZOrder = 0, float left = 0.0f, float top = 0.0f, float width = 1.0f, float height = 1.0f);
    virtual unsigned short getNumViewports() const;
    /// The index-th viewport in ascending z-order. Raises InvalidParametersException for an index past the end.
    virtual Viewport* getViewport(unsigned short index);
    /// Raises ItemIdentityException when no viewport has that z-order.
    virtual Viewport* getViewportByZOrder(int ZOrder);
    virtual bool hasViewportWithZOrder(int ZOrder);
    /// Removes and deletes the viewport of that z-order (after telling the listeners); absent z-orders are
    /// ignored.
    virtual void removeViewport(int ZOrder);
    virtual void removeAllViewports();

    /// Render-system specific values by name. Raises InvalidParametersException unless a plug-in knows the
    /// name.
    virtual void getCustomAttribute(const String& name, void* pData);

    /// Listeners are not owned and are kept once each, in the order they were added.
    virtual void addListener(RenderTargetListener* listener);
    /// Inserts at `pos`, or appends when `pos` is past the end.
    virtual void insertListener(RenderTargetListener* listener, const unsigned int pos = 0);
    virtual void removeListener(RenderTargetListener* listener);
    virtual void removeAllListeners();

    /// Targets are updated in ascending priority. Change it only before the target is attached to its
    /// render system, which files it by priority.
    virtual void setPriority(uint8 priority);
    virtual uint8 getPriority() const;
    /// Inactive targets are not updated by the render system.
    virtual bool isActive() const;
    virtual void setActive(bool state);
    /// Targets that are not auto-updated are updated only when their owner calls update().
    virtual void setAutoUpdated(bool autoupdate);
    virtual bool isAutoUpdated() const;

    /// Copies the pixels of `src` (a box within the target) into `dst`, converting to its format.
    virtual void copyContentsToMemory(const Box& src, const PixelBox& dst, FrameBuffer buffer = FB_AUTO) = 0;
    /// The format in which the contents are best read back.
    virtual PixelFormat suggestPixelFormat() const;
    /// Writes the contents to prefix + MMDDYYYY_HHMMSSmmm + suffix (local time, milliseconds of the engine
    /// timer) and returns that name.
    virtual String writeContentsToTimestampedFile(const String& filenamePrefix, const String& filenameSuffix);
    /// Whether textures rendered into this target come out upside down.
    virtual bool needsTextureFlipping() const = 0;

    /// Every viewport showing `cam` stops showing it (the camera is being destroyed).
    virtual void _notifyCameraRemoved(const Camera* cam);
    /// The primary window is the one the render system destroys last.
    virtual bool isPrimary() const;
    virtual bool isStereoEnabled() const;
    virtual bool isHardwareGammaEnabled() const;
    virtual uint32 getFSAA() const;
    virtual const String& getFSAAHint() const;
    /// Asks for another FSAA level; nothing in the base.
    virtual void setFSAA(uint32 fsaa, const String& fsaaHint);
    /// The render system's own object behind this target; null in the base.
    virtual Impl* _getImpl();

    /// The pieces of update(), for render systems and compositors that drive targets themselves:
    /// fires the pre-update event and zeroes the counts;
    virtual void _beginUpdate();
    /// updates one viewport (by z-order: ItemIdentityException when absent) between its events, adding its
    /// rendered faces and batches when asked;
    virtual void _updateViewport(int zorder, bool updateStatistics = true);
    virtual void _updateViewport(Viewport* viewport, bool updateStatistics = true);
    /// updates every auto-updated viewport in ascending z-order;
    virtual void _updateAutoUpdatedViewports(bool updateStatistics = true);
    /// fires the post-update event and updates the frame statistics.
    virtual void _endUpdate();

    /// Another pool detaches the current depth buffer (the render system attaches one of the new pool).
    void setDepthBufferPool(uint16 poolId);
    uint16 getDepthBufferPool() const { return mDepthBufferPoolId; }
    DepthBuffer* getDepthBuffer() const { return mDepthBuffer; }

    /// Starts the statistics again from now.
    void resetStatistics();
    /// Writes the contents to an image file; the format follows the file's extension.
    void writeContentsToFile(const String& filename);

    /// @name Frame statistics
    /// FPS values are measured over periods of just over a second; frame times are in milliseconds.
    /// @{
    float getLastFPS() const { return mLastFPS; }
    float getAverageFPS() const { return mAvgFPS; }
    float getBestFPS() const { return mBestFPS; }
    float getWorstFPS() const { return mWorstFPS; }
    uint32 getBestFrameTime() const { return mBestFrameTime; }
    uint32 getWorstFrameTime() const { return mWorstFrameTime; }
    /// Faces and batches rendered by the last update.
    uint32 getTriangleCount() const { return mTriangleCount; }
    uint32 getBatchCount() const { return mBatchCount; }
    /// @}

protected:
    /// Counts the frame and updates the frame times and, once more than a second has passed, the FPS values.
    virtual void updateStats();
    virtual void firePreUpdate();
    virtual void firePostUpdate();
    virtual void fireViewportPreUpdate(Viewport* vp);
    virtual void fireViewportPostUpdate(Viewport* vp);
    virtual void fireViewportAdded(Viewport* vp);
    virtual void fireViewportRemoved(Viewport* vp);
    /// _beginUpdate, _updateAutoUpdatedViewports, _endUpdate.
    virtual void updateImpl();

    /// The file name writeContentsToTimestampedFile makes for a moment in local time.
    static String makeTimestampedFileName(
        const String& prefix, const String& suffix, const std::tm& localTime, uint32 milliseconds);

    typedef std::map<int, Viewport*> ViewportList;
    typedef std::vector<RenderTargetListener*> RenderTargetListenerList;

    String mName;
    uint8 mPriority;
    uint32 mWidth;
    uint32 mHeight;
    uint32 mColourDepth;
    uint16 mDepthBufferPoolId;
    /// Not owned.
    DepthBuffer* mDepthBuffer;

    float mLastFPS;
    float mAvgFPS;
    float mBestFPS;
    float mWorstFPS;
    uint32 mBestFrameTime;
    uint32 mWorstFrameTime;
    uint32 mTriangleCount;
    uint32 mBatchCount;
    /// Root's timer, or the target's own one when there is no Root.
    Timer* mTimer;
    uint32 mLastSecond;
    uint32 mLastTime;
    uint32 mFrameCount;

    bool mActive;
    bool mAutoUpdate;
    bool mHwGamma;
    uint32 mFSAA;
    String mFSAAHint;
    bool mStereoEnabled;

    ViewportList mViewportList;
    RenderTargetListenerList mListeners;

private:
    /// Deletes a viewport after telling the listeners.
    void destroyViewport(Viewport* vp);
    /// Raises `event` on every listener. Listeners removed during the walk are skipped from then on and
    /// taken out of the list when the outermost walk ends, so none is skipped by another's removal.
    template <typename Event> void notifyListeners(void (RenderTargetListener::*event)(const Event&), const Event& evt);

    /// Listener walks in progress (events may nest: a listener may update the target).
    unsigned int mListenerWalks = 0;
    bool mListenersRemoved = false;

    std::unique_ptr<Timer> mOwnTimer;
};

} // namespace Vesk

#endif
