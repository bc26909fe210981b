/*
 * Base behaviour of a window render target. The setters ignore their arguments, and visibility,
 * hiding, vertical sync and pixel scale are answered with constants, so a value set here is not
 * read back. The full-screen and primary flags, the position, the size and the colour depth are
 * read from members.
 */
#include "VeskRenderWindow.h"

namespace Vesk {

RenderWindow::RenderWindow()
    : mIsFullScreen(false), mIsPrimary(false), mAutoDeactivatedOnFocusChange(true), mLeft(0), mTop(0)
{
}

float RenderWindow::getViewPointToPixelScale()
{
    return 1.0f;
}

void RenderWindow::setFullscreen(bool, unsigned int, unsigned int)
{
}

void RenderWindow::windowMovedOrResized()
{
}

bool RenderWindow::isVisible() const
{
    return true;
}

void RenderWindow::setVisible(bool)
{
}

bool RenderWindow::isHidden() const
{
    return false;
}

void RenderWindow::setHidden(bool)
{
}

void RenderWindow::setVSyncEnabled(bool)
{
}

bool RenderWindow::isVSyncEnabled() const
{
    return false;
}

void RenderWindow::setVSyncInterval(unsigned int)
{
}

unsigned int RenderWindow::getVSyncInterval() const
{
    return 1;
}

bool RenderWindow::isFullScreen() const
{
    return mIsFullScreen;
}

void RenderWindow::getMetrics(
    unsigned int& width, unsigned int& height, unsigned int& colourDepth, int& left, int& top) const
{
    // The constructor here sets left and top to 0 but leaves size and colour depth alone.
    width = mWidth;
    height = mHeight;
    colourDepth = mColourDepth;
    left = mLeft;
    top = mTop;
}

bool RenderWindow::isPrimary() const
{
    return mIsPrimary;
}

PixelFormat RenderWindow::suggestPixelFormat() const
{
    return PF_B8G8R8;
}

} // namespace Vesk
