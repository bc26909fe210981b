#ifndef VESK_MOVABLE_OBJECT_FACTORY_H
#define VESK_MOVABLE_OBJECT_FACTORY_H

#include "VeskPrerequisites.h"

namespace Vesk {

/// Makes the movable objects of one type (entities, lights, billboard sets, ...). Factories are registered
/// with Root under their type name; scene managers find them there when asked for an object of that type.
///
/// A factory that asks for a type flag (requestTypeFlags) is given one of Root's 26 user type flags when it
/// is registered, so that scene queries can select its objects by type mask.
class VESK_EXPORT MovableObjectFactory {
public:
    MovableObjectFactory();
    virtual ~MovableObjectFactory();

    /// The type name objects of this factory report, and under which the factory is registered.
    virtual const String& getType() const = 0;
    /// Makes a new object. `params` may be null.
    virtual MovableObject* createInstanceImpl(const String& name, const NameValuePairList* params = nullptr) = 0;
    /// Deletes an object this factory made.
    virtual void destroyInstance(MovableObject* obj) = 0;
    /// Whether Root should give this factory a type flag of its own (false by default).
    virtual bool requestTypeFlags() const;

    /// Makes an object through createInstanceImpl and tells it this factory and `manager` made it. `params`
    /// may be null.
    MovableObject* createInstance(const String& name, SceneManager* manager, const NameValuePairList* params = nullptr);

    /// Called by Root when it registers a factory that requested a flag.
    void _notifyTypeFlags(uint32 flag) { mTypeFlag = flag; }
    /// The flag given by Root; 0xFFFFFFFF (every type) until one is given.
    uint32 getTypeFlags() const { return mTypeFlag; }

protected:
    uint32 mTypeFlag;
};

} // namespace Vesk

#endif
