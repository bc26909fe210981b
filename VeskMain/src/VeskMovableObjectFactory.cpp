/*
 * Creates objects through a subclass's createInstanceImpl() and binds them to this factory and a
 * scene manager.
 */
#include "VeskMovableObjectFactory.h"

#include "VeskMovableObject.h"

namespace Vesk {

MovableObjectFactory::MovableObjectFactory() : mTypeFlag(0xFFFFFFFF)
{
}

MovableObjectFactory::~MovableObjectFactory() = default;

bool MovableObjectFactory::requestTypeFlags() const
{
    return false;
}

MovableObject* MovableObjectFactory::createInstance(
    const String& name, SceneManager* manager, const NameValuePairList* params)
{
    // Must yield an object, as the two calls below dereference it at once.
    MovableObject* obj = createInstanceImpl(name, params);
    obj->_notifyCreator(this);
    obj->_notifyManager(manager);
    return obj;
}

} // namespace Vesk
