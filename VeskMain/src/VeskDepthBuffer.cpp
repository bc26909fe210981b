/*
 * Holds the properties of a depth buffer and the set of render targets using it. Targets are
 * entered and removed through the notify methods; a pool change or destruction makes the attached
 * ones let go.
 */
#include "VeskDepthBuffer.h"

#include "VeskRenderTarget.h"

namespace Vesk {

DepthBuffer::DepthBuffer(
    uint16 poolId, uint16 bitDepth, uint32 width, uint32 height, uint32 fsaa, const String& fsaaHint, bool manual)
    : mPoolId(poolId), mBitDepth(bitDepth), mWidth(width), mHeight(height), mFsaa(fsaa), mFsaaHint(fsaaHint),
      mManual(manual)
{
}

DepthBuffer::~DepthBuffer()
{
    detachFromAllRenderTargets();
}

uint16 DepthBuffer::getPoolId() const
{
    return mPoolId;
}

uint16 DepthBuffer::getBitDepth() const
{
    return mBitDepth;
}

uint32 DepthBuffer::getWidth() const
{
    return mWidth;
}

uint32 DepthBuffer::getHeight() const
{
    return mHeight;
}

uint32 DepthBuffer::getFsaa() const
{
    return mFsaa;
}

const String& DepthBuffer::getFsaaHint() const
{
    return mFsaaHint;
}

// The buffer may be larger than the target but FSAA must be equal: 1024x1024 serves 800x600, not
// 800x1200. The target must not be null.
bool DepthBuffer::isCompatible(RenderTarget* renderTarget) const
{
    return mWidth >= renderTarget->getWidth() && mHeight >= renderTarget->getHeight() &&
        mFsaa == renderTarget->getFSAA();
}

void DepthBuffer::_notifyRenderTargetAttached(RenderTarget* renderTarget)
{
    mAttachedRenderTargets.insert(renderTarget);
}

void DepthBuffer::_notifyRenderTargetDetached(RenderTarget* renderTarget)
{
    mAttachedRenderTargets.erase(renderTarget);
}

// Detaches the targets even when the id is unchanged.
void DepthBuffer::_setPoolId(uint16 poolId)
{
    mPoolId = poolId;
    detachFromAllRenderTargets();
}

void DepthBuffer::detachFromAllRenderTargets()
{
    RenderTargetSet targets;
    // Emptying the member first lets a target call _notifyRenderTargetDetached during the loop
    // without invalidating the iteration.
    targets.swap(mAttachedRenderTargets);
    for (RenderTarget* target : targets)
        target->_detachDepthBuffer();
}

} // namespace Vesk
