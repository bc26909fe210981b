#ifndef VESK_SINGLETON_H
#define VESK_SINGLETON_H

#include "VeskPrerequisites.h"

#include <typeinfo>

namespace Vesk {

namespace Detail {
/// Throws the engine's "only one singleton" assertion for the class named by `type`.
[[noreturn]] VESK_EXPORT void throwDuplicateSingleton(const std::type_info& type);
} // namespace Detail

/// Base of every engine-wide manager: one static pointer to the live instance, set by the constructor and
/// cleared by the destructor.
///
/// The pointer is a static member of a template, which would get a private copy in every module that
/// instantiates it (the engine, each plug-in, each host). So the pointer has no generic definition: each
/// manager declares its specialisation in its header with VESK_DECLARE_SINGLETON and defines it in its own
/// source file with VESK_DEFINE_SINGLETON, which keeps exactly one copy inside the engine library.
template <typename T> class Singleton {
public:
    // Runs before T is fully built, so a polymorphic T's vtable pointer is still its base's (or not set yet).
    // The cast only adjusts the address, which is sound; the sanitizer's dynamic-type check would refuse it.
    VESK_NO_SANITIZE_VPTR Singleton()
    {
        if (msSingleton)
            Detail::throwDuplicateSingleton(typeid(T));
        msSingleton = static_cast<T*>(this);
    }
    ~Singleton() { msSingleton = nullptr; }

    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

    /// The live instance; undefined when there is none.
    static T& getSingleton() { return *msSingleton; }
    /// The live instance, or null.
    static T* getSingletonPtr() { return msSingleton; }

protected:
    static T* msSingleton;
};

} // namespace Vesk

/// Put after the class definition of a singleton manager, at global scope.
#define VESK_DECLARE_SINGLETON(Class)                                                                                  \
    namespace Vesk {                                                                                                   \
    template <> VESK_EXPORT Class* Singleton<Class>::msSingleton;                                                      \
    }

/// Put in the manager's source file, at global scope.
#define VESK_DEFINE_SINGLETON(Class)                                                                                   \
    namespace Vesk {                                                                                                   \
    template <> VESK_EXPORT Class* Singleton<Class>::msSingleton = nullptr;                                            \
    }

#endif
