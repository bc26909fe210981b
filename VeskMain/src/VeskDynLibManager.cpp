#include "VeskDynLibManager.h"

#include "VeskDynLib.h"
#include "VeskException.h"

#include <memory>

VESK_DEFINE_SINGLETON(DynLibManager)

namespace Vesk {

DynLibManager::DynLibManager() = default;

DynLibManager::~DynLibManager()
{
    for (auto& entry : mLibList) {
        // A destructor must not throw; a library the system refuses to free is reported and left mapped.
        try {
            entry.second->unload();
        }
        catch (const Exception&) {
            // Already in the log: every engine exception logs itself.
        }
        delete entry.second;
    }
    mLibList.clear();
}

DynLib* DynLibManager::load(const String& name)
{
    auto it = mLibList.find(name);
    if (it != mLibList.end())
        return it->second;
    std::unique_ptr<DynLib> lib(new DynLib(name));
    lib->load();
    DynLib* loaded = lib.release();
    mLibList.emplace(name, loaded);
    return loaded;
}

void DynLibManager::unload(DynLib* lib)
{
    if (!lib)
        return;
    auto it = mLibList.find(lib->getName());
    if (it == mLibList.end() || it->second != lib)
        return;
    mLibList.erase(it);
    std::unique_ptr<DynLib> owned(lib);
    owned->unload();
}

} // namespace Vesk
