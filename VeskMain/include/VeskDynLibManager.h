#ifndef VESK_DYN_LIB_MANAGER_H
#define VESK_DYN_LIB_MANAGER_H

#include "VeskPrerequisites.h"
#include "VeskSingleton.h"

namespace Vesk {

/// Keeps one loaded DynLib per library name. There is no reference count: a single unload removes the
/// library for every user of that name.
class VESK_EXPORT DynLibManager : public Singleton<DynLibManager> {
public:
    DynLibManager();
    /// Unloads and deletes every library still loaded, in name order.
    ~DynLibManager();

    /// The library already loaded under this exact name, or a new one loaded now. Load errors pass
    /// through (InternalErrorException) and leave nothing behind.
    DynLib* load(const String& name);
    /// Forgets, unloads and deletes the library. Null and libraries this manager does not hold are ignored.
    void unload(DynLib* lib);

private:
    std::map<String, DynLib*> mLibList;
};

} // namespace Vesk

VESK_DECLARE_SINGLETON(DynLibManager)

#endif
