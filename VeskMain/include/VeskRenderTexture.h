#ifndef VESK_RENDERTEXTURE_H
#define VESK_RENDERTEXTURE_H

#include "VeskPrerequisites.h"

#include "VeskRenderTarget.h"

#include <vector>

namespace Vesk {

/// A render target that draws into one slice of a texture's pixel buffer. Render textures are updated only
/// when their owner asks (they are not auto-updated) and before windows (priority 2).
class VESK_EXPORT RenderTexture : public RenderTarget {
public:
    /// Renders into slice `zoffset` of `buffer` (not owned; the buffer owns its render textures), taking the
    /// size and colour depth from the buffer. A depth-format buffer gets no depth buffer of its own (pool 0).
    RenderTexture(HardwarePixelBuffer* buffer, uint32 zoffset);
    /// Tells the buffer that its render target for this slice is gone.
    ~RenderTexture() override;

    /// Reads the buffer: `buffer` must be FB_AUTO or FB_FRONT (InvalidParametersException otherwise).
    void copyContentsToMemory(const Box& src, const PixelBox& dst, FrameBuffer buffer = FB_AUTO) override;
    /// The format of the buffer.
    PixelFormat suggestPixelFormat() const override;

    HardwarePixelBuffer* getBuffer() const { return mBuffer; }
    uint32 getZOffset() const { return mZOffset; }

protected:
    HardwarePixelBuffer* mBuffer;
    uint32 mZOffset;
};

/// A render target that writes several render textures of the same size at once (one per colour
/// attachment). Render-system plug-ins implement the surface binding; made with
/// RenderSystem::makeMultiRenderTarget.
class VESK_EXPORT MultiRenderTarget : public RenderTarget {
public:
    typedef std::vector<RenderTexture*> BoundSufaceList;

    explicit MultiRenderTarget(const String& name);

    /// Binds `target` as attachment `attachment` (the list grows with nulls up to it).
    virtual void bindSurface(size_t attachment, RenderTexture* target);
    /// Unbinds attachment `attachment`; indexes past the end are ignored.
    virtual void unbindSurface(size_t attachment);

    /// Always raises InvalidParametersException: the surfaces are read through their own render textures.
    void copyContentsToMemory(const Box& src, const PixelBox& dst, FrameBuffer buffer = FB_AUTO) override;

    const BoundSufaceList& getBoundSurfaceList() const { return mBoundSurfaces; }
    /// The render texture of an attachment, or null.
    RenderTexture* getBoundSurface(size_t index) const;

protected:
    /// The plug-in's side of bindSurface and unbindSurface (the list is already updated for bind).
    virtual void bindSurfaceImpl(size_t attachment, RenderTexture* target) = 0;
    virtual void unbindSurfaceImpl(size_t attachment) = 0;

    BoundSufaceList mBoundSurfaces;
};

} // namespace Vesk

#endif
