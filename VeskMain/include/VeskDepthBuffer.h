#ifndef VESK_DEPTHBUFFER_H
#define VESK_DEPTHBUFFER_H

#include "VeskPrerequisites.h"

#include "VeskMemoryAllocatorConfig.h"

#include <set>

namespace Vesk {

/// A depth (and stencil) surface that render targets of a matching size share. Render systems make them
/// (RenderSystem::_makeDepthBufferFor) and keep them in numbered pools; a target of pool n is given a
/// buffer of pool n (RenderSystem::setDepthBufferFor). Pool 0 means "no depth buffer".
///
/// The buffer remembers the targets attached to it and detaches them when it goes, so a target never
/// points at a deleted buffer.
class VESK_EXPORT DepthBuffer : public AllocatedObject {
public:
    /// Pool 0 never gets a buffer; targets start in pool 1.
    enum PoolId : uint16 { POOL_NO_DEPTH = 0, POOL_DEFAULT = 1 };

    /// A manual buffer is one the host made for its own targets; only RenderSystem::_cleanupDepthBuffers
    /// with its flag set and the render system's shutdown delete those.
    DepthBuffer(
        uint16 poolId, uint16 bitDepth, uint32 width, uint32 height, uint32 fsaa, const String& fsaaHint, bool manual);
    /// Detaches every target still attached.
    virtual ~DepthBuffer();

    DepthBuffer(const DepthBuffer&) = delete;
    DepthBuffer& operator=(const DepthBuffer&) = delete;

    virtual uint16 getPoolId() const;
    virtual uint16 getBitDepth() const;
    virtual uint32 getWidth() const;
    virtual uint32 getHeight() const;
    virtual uint32 getFsaa() const;
    virtual const String& getFsaaHint() const;
    /// Whether the target can use this buffer: the buffer is at least as large and has the same FSAA level.
    /// Render systems with more to check (formats) extend it.
    virtual bool isCompatible(RenderTarget* renderTarget) const;
    /// Called by a target that now uses this buffer.
    virtual void _notifyRenderTargetAttached(RenderTarget* renderTarget);
    /// Called by a target that no longer uses this buffer.
    virtual void _notifyRenderTargetDetached(RenderTarget* renderTarget);

    /// Moves the buffer to another pool; every target using it is detached, since its pool no longer matches.
    void _setPoolId(uint16 poolId);
    bool isManual() const { return mManual; }
    /// How many targets use the buffer now.
    size_t getNumAttachedRenderTargets() const { return mAttachedRenderTargets.size(); }

protected:
    typedef std::set<RenderTarget*> RenderTargetSet;

    /// Tells each attached target to forget this buffer (silently: the buffer is going or changing pool).
    void detachFromAllRenderTargets();

    uint16 mPoolId;
    uint16 mBitDepth;
    uint32 mWidth;
    uint32 mHeight;
    uint32 mFsaa;
    String mFsaaHint;
    bool mManual;
    RenderTargetSet mAttachedRenderTargets;
};

} // namespace Vesk

#endif
