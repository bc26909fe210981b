#ifndef VESK_PLUGIN_H
#define VESK_PLUGIN_H

#include "VeskPrerequisites.h"

namespace Vesk {

/// An extension of the engine, usually living in a plug-in library, installed with Root::installPlugin.
///
/// A plug-in library exports two functions without arguments: "dllStartPlugin", which creates the
/// library's plug-in objects and hands them to Root::installPlugin, and "dllStopPlugin", which hands them
/// to Root::uninstallPlugin and deletes them. The plug-in objects stay their library's: Root never
/// deletes them.
///
/// Lifecycle: install (register factories and the like; no render system is running yet), initialise
/// (once the first window exists), shutdown (before the engine's managers go), uninstall (undo install).
class VESK_EXPORT Plugin {
public:
    virtual ~Plugin();

    /// A unique name, used in the log.
    virtual const String& getName() const = 0;
    virtual void install() = 0;
    virtual void initialise() = 0;
    virtual void shutdown() = 0;
    virtual void uninstall() = 0;
};

/// The signature of "dllStartPlugin" and "dllStopPlugin".
typedef void (*DllPluginEntryPoint)();

} // namespace Vesk

#endif
