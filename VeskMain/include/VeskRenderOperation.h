#ifndef VESK_RENDEROPERATION_H
#define VESK_RENDEROPERATION_H

#include "VeskPrerequisites.h"

namespace Vesk {

/// One draw: the vertices, the optional indexes into them, how they form primitives and how many instances
/// to draw. Renderables fill one when asked (Renderable::getRenderOperation) and the render system draws it.
/// The operation points at geometry it does not own.
class VESK_EXPORT RenderOperation {
public:
    /// How the vertices (or indexes) form primitives. The numbers cross the render-system boundary.
    enum OperationType : int {
        OT_POINT_LIST = 1,
        OT_LINE_LIST = 2,
        OT_LINE_STRIP = 3,
        OT_TRIANGLE_LIST = 4,
        OT_TRIANGLE_STRIP = 5,
        OT_TRIANGLE_FAN = 6
    };

    /// The vertices drawn (null until filled).
    VertexData* vertexData = nullptr;
    OperationType operationType = OT_TRIANGLE_LIST;
    /// Whether indexData is used; otherwise the vertices are drawn in order.
    bool useIndexes = true;
    IndexData* indexData = nullptr;
    /// The renderable this operation came from, if any.
    const Renderable* srcRenderable = nullptr;
    /// How many instances to draw (0 is drawn as 1).
    uint32 numberOfInstances = 1;
    /// Whether the render system may add its global instance buffer to this draw.
    bool useGlobalInstancingVertexBufferIfAvailable = true;
};

} // namespace Vesk

#endif
