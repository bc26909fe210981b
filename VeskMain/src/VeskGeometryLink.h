#ifndef VESK_GEOMETRYLINK_H
#define VESK_GEOMETRYLINK_H

// How the geometry classes reach engine-wide state: the global buffer manager and the few questions they put
// to the current render system. Kept in one place so that the render-system side is wired in one file.

#include "VeskPrerequisites.h"

#include "VeskVertexDeclaration.h"

namespace Vesk {
namespace GeometryLink {

/// `mgr`, or the global HardwareBufferManager when null; raises InvalidStateException from `source` when
/// there is neither.
HardwareBufferManagerBase* managerOrGlobal(HardwareBufferManagerBase* mgr, const char* source);

/// The packed colour order the current render system prefers; false when no render system is current.
bool renderSystemPackedColourType(VertexElementType& type);
/// Whether the current render system runs vertex programs; false when no render system is current.
bool renderSystemHasVertexPrograms();
/// Whether the current render system can draw per-instance vertex data; false when none is current.
bool renderSystemSupportsVertexInstanceData();

} // namespace GeometryLink
} // namespace Vesk

#endif
