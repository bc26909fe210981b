#include "VeskGeometryLink.h"

#include "VeskException.h"
#include "VeskHardwareBufferManager.h"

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

// The render system's interface is not part of the library yet, so nothing can be asked of Root's current
// render system: every question gets the answer for running without one. Once RenderSystem exists, these three
// ask Root::getSingletonPtr()->getRenderSystem() (when both exist) for its packed colour type and its
// "vertex_program" and vertex-instance-data capabilities.

bool renderSystemPackedColourType(VertexElementType&)
{
    return false;
}

bool renderSystemHasVertexPrograms()
{
    return false;
}

bool renderSystemSupportsVertexInstanceData()
{
    return false;
}

} // namespace GeometryLink
} // namespace Vesk
