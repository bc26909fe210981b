#ifndef VESK_RENDERABLE_COLLACTOR_H
#define VESK_RENDERABLE_COLLACTOR_H

#include "VeskPrerequisites.h"

namespace Vesk {

/// The sink movable objects hand their renderables to (MovableObject::_updateRenderQueue). The render queue
/// is one; the ray prober and the custom shadow render are others, so object code feeds all of them without
/// knowing which it is talking to. Queue group ids run from 0 to 104.
class VESK_EXPORT RenderableCollactor {
public:
    // 1
    virtual ~RenderableCollactor();
    // 2. With the default group and priority.
    virtual void addRenderable(Renderable* rend) = 0;
    // 3. With the default priority.
    virtual void addRenderable(Renderable* rend, uint8 groupId) = 0;
    // 4
    virtual void addRenderable(Renderable* rend, uint8 groupId, uint16 priority) = 0;
    // 5
    virtual uint8 getDefaultQueueGroup() const = 0;
    // 6
    virtual uint16 getDefaultRenderablePriority() const = 0;
    // 7. Called by the ray-probe walk before it collects the objects of a matching node; nothing by default.
    virtual void beginCollectNode(SceneNode* node);
};

} // namespace Vesk

#endif
