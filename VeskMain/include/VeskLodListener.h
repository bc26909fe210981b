#ifndef VESK_LOD_LISTENER_H
#define VESK_LOD_LISTENER_H

#include "VeskPrerequisites.h"

namespace Vesk {

/// A movable object was looked at by a camera for its level of detail.
struct MovableObjectLodChangedEvent {
    MovableObject* movableObject = nullptr;
    Camera* camera = nullptr;
};

/// An entity's mesh level of detail changed.
struct EntityMeshLodChangedEvent {
    Entity* entity = nullptr;
    Camera* camera = nullptr;
    /// The level-of-detail value that led to the change.
    Real lodValue = 0;
    uint16 previousLodIndex = 0;
    /// May be changed by the listener before it is applied.
    uint16 newLodIndex = 0;
};

/// A sub-entity's material level of detail changed.
struct EntityMaterialLodChangedEvent {
    SubEntity* subEntity = nullptr;
    Camera* camera = nullptr;
    Real lodValue = 0;
    uint16 previousLodIndex = 0;
    uint16 newLodIndex = 0;
};

/// Hears of level-of-detail changes. The pre-queue operations run at once, while the scene is rendered,
/// and say whether the event should be queued; queued events reach the post-queue operations after the
/// frame's buffers are swapped (SceneManager::_handleLodEvents), when the scene may be changed safely.
class VESK_EXPORT LodListener {
public:
    LodListener() = default;
    virtual ~LodListener();
    /// True queues the event (false by default).
    virtual bool prequeueMovableObjectLodChanged(const MovableObjectLodChangedEvent& evt);
    virtual void postqueueMovableObjectLodChanged(const MovableObjectLodChangedEvent& evt);
    virtual bool prequeueEntityMeshLodChanged(EntityMeshLodChangedEvent& evt);
    virtual void postqueueEntityMeshLodChanged(const EntityMeshLodChangedEvent& evt);
    virtual bool prequeueEntityMaterialLodChanged(EntityMaterialLodChangedEvent& evt);
    virtual void postqueueEntityMaterialLodChanged(const EntityMaterialLodChangedEvent& evt);
};

} // namespace Vesk

#endif
