#include "VeskDynLib.h"

#include "VeskException.h"
#include "VeskLogManager.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>

namespace Vesk {

namespace {

String lastDynLibError()
{
    const char* text = dlerror();
    return text ? String(text) : String("unknown error");
}

void logDynLibMessage(const String& text, LogMessageLevel level = MSG_NORMAL)
{
    if (LogManager* lm = LogManager::getSingletonPtr())
        lm->logMessage(text, level);
}

/// The absolute path of the file the system loader opened for `handle`, or an empty string.
String resolvedDynLibPath(void* handle)
{
    struct link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name || !map->l_name[0])
        return String();
    char resolved[PATH_MAX];
    if (realpath(map->l_name, resolved))
        return String(resolved);
    return String(map->l_name);
}

} // namespace

DynLib::DynLib(const String& name) : mName(name), mHandle(nullptr)
{
}

DynLib::~DynLib() = default;

String DynLib::getLoadName() const
{
    const String::size_type dot = mName.find_last_of('.');
    const String extension = dot == String::npos ? mName : mName.substr(dot + 1);
    if (extension == "so")
        return mName;
    return mName + VESK_DYNLIB_SUFFIX;
}

void DynLib::load()
{
    logDynLibMessage("Loading library " + mName);
    if (mHandle)
        return;

    const String loadName = getLoadName();
    // Resolving every symbol now turns a plug-in built against another engine into a clear load error
    // instead of a crash at its first call. RTLD_LOCAL keeps one plug-in's symbols from satisfying another's.
    mHandle = dlopen(loadName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!mHandle) {
        VESK_THROW(Exception::EXC_INTERNAL_ERROR,
            "Could not load dynamic library " + mName + ".  System Error: " + lastDynLibError(), "DynLib::load");
    }
    // Plug-in lists are host configuration that decides which code runs in the process, so the file that
    // was actually opened is always on record.
    const String resolved = resolvedDynLibPath(mHandle);
    logDynLibMessage("Library " + mName + " loaded from " + (resolved.empty() ? loadName : resolved));
}

void DynLib::unload()
{
    logDynLibMessage("Unloading library " + mName);
    if (!mHandle)
        return;
    void* handle = mHandle;
    mHandle = nullptr;
    if (dlclose(handle) != 0) {
        VESK_THROW(Exception::EXC_INTERNAL_ERROR,
            "Could not unload dynamic library " + mName + ".  System Error: " + lastDynLibError(), "DynLib::unload");
    }
}

void* DynLib::getSymbol(const String& name) const noexcept
{
    if (!mHandle)
        return nullptr;
    dlerror(); // a stale message must not be mistaken for this lookup's
    return dlsym(mHandle, name.c_str());
}

} // namespace Vesk
