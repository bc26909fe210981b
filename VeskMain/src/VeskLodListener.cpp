/*
 * Empty handlers for level-of-detail change events: the three prequeue handlers return false
 * without touching their event, the three postqueue handlers do nothing, and the destructor is
 * defaulted out of line.
 */
#include "VeskLodListener.h"

namespace Vesk {

LodListener::~LodListener() = default;

bool LodListener::prequeueMovableObjectLodChanged(const MovableObjectLodChangedEvent&)
{
    return false;
}

void LodListener::postqueueMovableObjectLodChanged(const MovableObjectLodChangedEvent&)
{
}

bool LodListener::prequeueEntityMeshLodChanged(EntityMeshLodChangedEvent&)
{
    return false;
}

void LodListener::postqueueEntityMeshLodChanged(const EntityMeshLodChangedEvent&)
{
}

bool LodListener::prequeueEntityMaterialLodChanged(EntityMaterialLodChangedEvent&)
{
    return false;
}

void LodListener::postqueueEntityMaterialLodChanged(const EntityMaterialLodChangedEvent&)
{
}

} // namespace Vesk
