#ifndef VESK_RENDERTOVERTEXBUFFER_H
#define VESK_RENDERTOVERTEXBUFFER_H

#include "VeskPrerequisites.h"

#include "VeskMemoryAllocatorConfig.h"
#include "VeskRenderOperation.h"
#include "VeskSharedPtr.h"

#include <memory>

namespace Vesk {

/// Geometry written by the GPU: a source renderable is drawn with a material whose programs stream their
/// output into a vertex buffer, which can then be drawn like any other. Render-system plug-ins derive it and
/// hand it out through their hardware buffer manager (createRenderToVertexBuffer).
class VESK_EXPORT RenderToVertexBuffer : public AllocatedObject {
public:
    /// Makes the (empty) vertex data through the engine's hardware buffer manager.
    RenderToVertexBuffer();
    virtual ~RenderToVertexBuffer();

    RenderToVertexBuffer(const RenderToVertexBuffer&) = delete;
    RenderToVertexBuffer& operator=(const RenderToVertexBuffer&) = delete;

    /// Fills `op` to draw what the last update wrote.
    virtual void getRenderOperation(RenderOperation& op) = 0;
    /// Draws the source renderable into the buffer, from scratch when a reset was asked.
    virtual void update(SceneManager* sceneMgr) = 0;
    /// The next update starts from an empty buffer.
    virtual void reset() { mResetRequested = true; }

    /// The layout of the vertices the programs write.
    VertexDeclaration* getVertexDeclaration();
    uint32 getMaxVertexCount() const { return mMaxVertexCount; }
    void setMaxVertexCount(uint32 maxVertexCount) { mMaxVertexCount = maxVertexCount; }
    RenderOperation::OperationType getOperationType() const { return mOperationType; }
    void setOperationType(RenderOperation::OperationType operationType) { mOperationType = operationType; }
    bool getResetsEveryUpdate() const { return mResetsEveryUpdate; }
    void setResetsEveryUpdate(bool resetsEveryUpdate) { mResetsEveryUpdate = resetsEveryUpdate; }
    Renderable* getSourceRenderable() const { return mSourceRenderable; }
    void setSourceRenderable(Renderable* source) { mSourceRenderable = source; }
    const MaterialPtr& getRenderToBufferMaterial() const { return mMaterial; }
    /// Uses the named material (looked up in the auto-detect resource group and loaded) to draw into the
    /// buffer. Raises ItemIdentityException when there is no such material.
    void setRenderToBufferMaterialName(const String& materialName);

protected:
    std::unique_ptr<VertexData> mVertexData;
    RenderOperation::OperationType mOperationType;
    bool mResetsEveryUpdate;
    bool mResetRequested;
    Renderable* mSourceRenderable;
    MaterialPtr mMaterial;
    uint32 mMaxVertexCount;
};

} // namespace Vesk

#endif
