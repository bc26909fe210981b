#ifndef VESK_VIEWPORT_H
#define VESK_VIEWPORT_H

#include "VeskPrerequisites.h"

#include "VeskColourValue.h"
#include "VeskCommon.h"
#include "VeskMemoryAllocatorConfig.h"

#include <vector>

namespace Vesk {

/// A rectangle of a render target that one camera renders into. Its position and size are relative to the
/// target (0..1) and follow the target's size; the actual pixel rectangle is recomputed by
/// _updateDimensions. Viewports are made and owned by their target (RenderTarget::addViewport); the camera
/// is not owned.
class VESK_EXPORT Viewport : public AllocatedObject {
public:
    /// Told about a viewport's camera, size and end. Not owned by the viewport; every event does nothing
    /// by default.
    class VESK_EXPORT Listener {
    public:
        virtual ~Listener();
        virtual void viewportCameraChanged(Viewport* viewport);
        virtual void viewportDimensionsChanged(Viewport* viewport);
        virtual void viewportDestroyed(Viewport* viewport);
    };

    /// Logs its creation, takes the render system's default material scheme, computes its pixel rectangle
    /// and becomes the camera's viewport.
    Viewport(Camera* camera, RenderTarget* target, Real left, Real top, Real width, Real height, int ZOrder);
    /// Tells the listeners, releases the camera (when it renders into this viewport) and stops being the
    /// render system's current viewport.
    virtual ~Viewport();

    Viewport(const Viewport&) = delete;
    Viewport& operator=(const Viewport&) = delete;

    /// Renders with the named render-queue invocation sequence instead of the default order (an empty name
    /// goes back to the default).
    virtual void setRenderQueueInvocationSequenceName(const String& sequenceName);
    virtual const String& getRenderQueueInvocationSequenceName() const;

    /// Recomputes the pixel rectangle from the relative one and the target's size.
    void _updateDimensions();
    /// Renders the camera's view into the viewport (nothing without a camera).
    void update();
    /// Clears buffers (FrameBufferType bits) of this viewport's rectangle now, through the active render
    /// system, leaving whichever viewport was current current again.
    void clear(unsigned int buffers = FBT_COLOUR | FBT_DEPTH, const ColourValue& colour = ColourValue::Black,
        Real depth = 1.0f, unsigned short stencil = 0);

    RenderTarget* getTarget() const { return mTarget; }
    Camera* getCamera() const { return mCamera; }
    /// Shows another camera (or none). A camera with an automatic aspect ratio takes this viewport's.
    void setCamera(Camera* cam);
    int getZOrder() const { return mZOrder; }

    Real getLeft() const { return mRelLeft; }
    Real getTop() const { return mRelTop; }
    Real getWidth() const { return mRelWidth; }
    Real getHeight() const { return mRelHeight; }
    int getActualLeft() const { return mActLeft; }
    int getActualTop() const { return mActTop; }
    int getActualWidth() const { return mActWidth; }
    int getActualHeight() const { return mActHeight; }
    void getActualDimensions(int& left, int& top, int& width, int& height) const;
    /// New relative dimensions; the pixel rectangle follows at once.
    void setDimensions(Real left, Real top, Real width, Real height);

    void setBackgroundColour(const ColourValue& colour) { mBackColour = colour; }
    const ColourValue& getBackgroundColour() const { return mBackColour; }
    void setDepthClear(Real depth) { mDepthClearValue = depth; }
    Real getDepthClear() const { return mDepthClearValue; }
    /// Whether the scene render clears `buffers` (FrameBufferType bits) before drawing.
    void setClearEveryFrame(bool clear, unsigned int buffers = FBT_COLOUR | FBT_DEPTH);
    bool getClearEveryFrame() const { return mClearEveryFrame; }
    unsigned int getClearBuffers() const { return mClearBuffers; }

    /// Viewports that are not auto-updated are left out of their target's update.
    void setAutoUpdated(bool autoupdate) { mIsAutoUpdated = autoupdate; }
    bool isAutoUpdated() const { return mIsAutoUpdated; }

    void setMaterialScheme(const String& schemeName) { mMaterialSchemeName = schemeName; }
    const String& getMaterialScheme() const { return mMaterialSchemeName; }

    /// Whether the pixel rectangle changed since the flag was last cleared.
    bool _isUpdated() const { return mUpdated; }
    void _clearUpdatedFlag() { mUpdated = false; }
    /// The camera's counts of its last render; 0 without a camera.
    unsigned int _getNumRenderedFaces() const;
    unsigned int _getNumRenderedBatches() const;

    void setOverlaysEnabled(bool enabled) { mShowOverlays = enabled; }
    bool getOverlaysEnabled() const { return mShowOverlays; }
    void setSkiesEnabled(bool enabled) { mShowSkies = enabled; }
    bool getSkiesEnabled() const { return mShowSkies; }
    void setShadowsEnabled(bool enabled) { mShowShadows = enabled; }
    bool getShadowsEnabled() const { return mShowShadows; }
    /// Objects whose visibility flags share no bit with the mask are not rendered here.
    void setVisibilityMask(uint32 mask) { mVisibilityMask = mask; }
    uint32 getVisibilityMask() const { return mVisibilityMask; }

    /// The sequence named by setRenderQueueInvocationSequenceName, or null for the default order.
    RenderQueueInvocationSequence* _getRenderQueueInvocationSequence() { return mRQSequence; }
    /// Called when the sequence in use is destroyed, so the viewport goes back to the default order.
    void _notifyRenderQueueInvocationSequenceDestroyed(const RenderQueueInvocationSequence* sequence);

    /// Maps a point given relative to the oriented screen (0..1) to the unrotated screen.
    void pointOrientedToScreen(const Vector2& v, int orientationMode, Vector2& outv);
    void pointOrientedToScreen(Real orientedX, Real orientedY, int orientationMode, Real& screenX, Real& screenY);

    /// Listeners are kept once each and not owned.
    void addListener(Listener* l);
    void removeListener(Listener* l);

    void setDrawBuffer(ColourBufferType colourBuffer) { mColourBuffer = colourBuffer; }
    ColourBufferType getDrawBuffer() const { return mColourBuffer; }

    /// Orientation modes are not supported: these four always raise UnimplementedException.
    void setOrientationMode(OrientationMode orientationMode, bool setDefault = true);
    OrientationMode getOrientationMode() const;
    static void setDefaultOrientationMode(OrientationMode orientationMode);
    static OrientationMode getDefaultOrientationMode();

protected:
    typedef std::vector<Listener*> ListenerList;

    Camera* mCamera;
    RenderTarget* mTarget;
    Real mRelLeft, mRelTop, mRelWidth, mRelHeight;
    int mActLeft, mActTop, mActWidth, mActHeight;
    int mZOrder;
    ColourValue mBackColour;
    Real mDepthClearValue;
    bool mClearEveryFrame;
    unsigned int mClearBuffers;
    bool mUpdated;
    bool mShowOverlays;
    bool mShowSkies;
    bool mShowShadows;
    uint32 mVisibilityMask;
    String mMaterialSchemeName;
    RenderQueueInvocationSequence* mRQSequence;
    String mRQSequenceName;
    bool mIsAutoUpdated;
    ListenerList mListeners;
    ColourBufferType mColourBuffer;
};

} // namespace Vesk

#endif
