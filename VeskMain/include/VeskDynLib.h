#ifndef VESK_DYN_LIB_H
#define VESK_DYN_LIB_H

#include "VeskPrerequisites.h"

namespace Vesk {

/// A shared library loaded at run time. Usually reached through DynLibManager, which keeps one object per
/// library name.
class VESK_EXPORT DynLib {
public:
    /// Nothing is loaded until load().
    explicit DynLib(const String& name);
    /// Does not unload: the owner decides when the code may go.
    ~DynLib();
    DynLib(const DynLib&) = delete;
    DynLib& operator=(const DynLib&) = delete;

    /// Loads the library. A name whose text after the last "." is not exactly "so" gets ".so" appended
    /// (the test is case-sensitive, so "x.SO" loads "x.SO.so"). A name without "/" is searched on the
    /// library path, like any shared library; a name with one is taken as a path. Throws
    /// InternalErrorException when the library cannot be loaded. The file that was loaded is logged.
    void load();
    /// Frees the library; throws InternalErrorException when the system refuses.
    void unload();

    /// The name given at construction, without any appended suffix.
    const String& getName() const { return mName; }
    /// The name actually handed to the system loader (with the suffix rule applied).
    String getLoadName() const;
    bool isLoaded() const { return mHandle != nullptr; }

    /// The address of an exported symbol, or null when the library does not export it or is not loaded.
    void* getSymbol(const String& name) const noexcept;

private:
    String mName;
    void* mHandle;
};

} // namespace Vesk

#endif
