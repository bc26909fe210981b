/*
 * Gives the geometry code its answers about engine-wide state: which buffer manager to use, and
 * what the current render system can do. Nothing is cached; each query looks up the singletons
 * again, so the answers follow a change of render system. The capability queries share one helper
 * that turns a missing root, render system or capability set into false.
 */
#include "VeskGeometryLink.h"

#include "VeskException.h"
#include "VeskHardwareBufferManager.h"
#include "VeskRenderSystem.h"
#include "VeskRenderSystemCapabilities.h"
#include "VeskRoot.h"

namespace Vesk {
namespace GeometryLink {

HardwareBufferManagerBase* managerOrGlobal(HardwareBufferManagerBase* mgr, const char* source)
{
    if (mgr)
        return mgr;
    HardwareBufferManagerBase* global = HardwareBufferManager::getSingletonPtr();
    if (!global)
        VESK_THROW(Exception::EXC_INVALID_STATE, "No hardware buffer manager exists.", source);
    return global;
}

namespace {

/// The render system geometry is made for: Root's active one, when both exist.
const RenderSystem* currentRenderSystem()
{
    const Root* root = Root::getSingletonPtr();
    return root ? root->getRenderSystem() : nullptr;
}

bool currentRenderSystemHas(Capabilities capability)
{
    const RenderSystem* rs = currentRenderSystem();
    const RenderSystemCapabilities* caps = rs ? rs->getCapabilities() : nullptr;
    return caps && caps->hasCapability(capability);
}

} // namespace

bool renderSystemPackedColourType(VertexElementType& type)
{
    // A false return leaves the caller's type untouched, so a default set beforehand survives.
    const RenderSystem* rs = currentRenderSystem();
    if (!rs)
        return false;
    type = rs->getPackedColourType();
    return true;
}

bool renderSystemHasVertexPrograms()
{
    return currentRenderSystemHas(RSC_VERTEX_PROGRAM);
}

bool renderSystemSupportsVertexInstanceData()
{
    return currentRenderSystemHas(RSC_VERTEX_BUFFER_INSTANCE_DATA);
}

} // namespace GeometryLink
} // namespace Vesk
