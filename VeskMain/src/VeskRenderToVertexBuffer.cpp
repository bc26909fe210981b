#include "VeskRenderToVertexBuffer.h"

#include "VeskException.h"
#include "VeskVertexIndexData.h"

namespace Vesk {

RenderToVertexBuffer::RenderToVertexBuffer()
    : mVertexData(new VertexData()), mOperationType(RenderOperation::OT_TRIANGLE_LIST), mResetsEveryUpdate(false),
      mResetRequested(true), mSourceRenderable(nullptr), mMaxVertexCount(1000)
{
}

RenderToVertexBuffer::~RenderToVertexBuffer() = default;

VertexDeclaration* RenderToVertexBuffer::getVertexDeclaration()
{
    return mVertexData->vertexLayout;
}

void RenderToVertexBuffer::setRenderToBufferMaterialName(const String& materialName)
{
    // [later] With the material manager: look the material up in the auto-detect resource group, load it and
    // keep it. Until materials exist no material of any name can be found.
    VESK_THROW(Exception::EXC_ITEM_IDENTITY, "Could not find material " + materialName,
        "RenderToVertexBuffer::setRenderToBufferMaterialName");
}

} // namespace Vesk
