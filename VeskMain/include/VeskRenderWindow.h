#ifndef VESK_RENDERWINDOW_H
#define VESK_RENDERWINDOW_H

#include "VeskPrerequisites.h"

#include "VeskRenderTarget.h"

namespace Vesk {

/// A render target shown on screen (or standing in for a screen). Render-system plug-ins derive the real
/// windows and make them through RenderSystem::makeRenderWindow.
class VESK_EXPORT RenderWindow : public RenderTarget {
public:
    RenderWindow();

    /// How many pixels one view point covers (1 unless the display scales).
    virtual float getViewPointToPixelScale();
    /// Creates the window: called once by the render system that made the object.
    virtual void create(const String& name, unsigned int width, unsigned int height, bool fullScreen,
        const NameValuePairList* miscParams) = 0;
    /// Switches between full screen and windowed; nothing in the base.
    virtual void setFullscreen(bool fullScreen, unsigned int width, unsigned int height);
    /// Destroys the window (its surface and its system window).
    virtual void destroy() = 0;
    virtual void resize(unsigned int width, unsigned int height) = 0;
    /// Tells the window that the system moved or resized it; nothing in the base.
    virtual void windowMovedOrResized();
    virtual void reposition(int left, int top) = 0;
    virtual bool isVisible() const;
    virtual void setVisible(bool visible);
    virtual bool isHidden() const;
    virtual void setHidden(bool hidden);
    virtual void setVSyncEnabled(bool vsync);
    virtual bool isVSyncEnabled() const;
    virtual void setVSyncInterval(unsigned int interval);
    virtual unsigned int getVSyncInterval() const;
    /// Whether the user closed the window.
    virtual bool isClosed() const = 0;
    virtual bool isFullScreen() const;
    virtual void getMetrics(
        unsigned int& width, unsigned int& height, unsigned int& colourDepth, int& left, int& top) const;
    using RenderTarget::getMetrics;

    /// The first window a Root made (the render system keeps it until last).
    bool isPrimary() const override;
    PixelFormat suggestPixelFormat() const override;

    /// Whether the window stops rendering while it has no focus.
    bool isDeactivatedOnFocusChange() const { return mAutoDeactivatedOnFocusChange; }
    void setDeactivateOnFocusChange(bool deactivate) { mAutoDeactivatedOnFocusChange = deactivate; }

    /// Marks the window primary (Root does so for its first window).
    void _setPrimary() { mIsPrimary = true; }

protected:
    bool mIsFullScreen;
    bool mIsPrimary;
    bool mAutoDeactivatedOnFocusChange;
    int32 mLeft;
    int32 mTop;
};

} // namespace Vesk

#endif
