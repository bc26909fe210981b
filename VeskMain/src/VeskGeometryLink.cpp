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

// The engine has no Root or render system yet, so there is never a current render system: every question
// gets the answer for running without one. These three are where Root::getSingletonPtr() and
// Root::getRenderSystem() (its packed colour type and its capabilities) are to be asked.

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
