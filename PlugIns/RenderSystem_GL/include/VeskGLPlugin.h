#ifndef VESK_GLPLUGIN_H
#define VESK_GLPLUGIN_H

#include "VeskGLPrerequisites.h"

#include <VeskPlugin.h>

namespace Vesk {

class GLRenderSystem;

/// Registers the OpenGL render system with Root. The plug-in library's "dllStartPlugin" installs one,
/// "dllStopPlugin" uninstalls it (deleting the render system).
class GLPlugin : public Plugin {
public:
    GLPlugin();
    ~GLPlugin() override;

    const String& getName() const override;
    /// Creates the render system and hands it to Root::addRenderSystem.
    void install() override;
    void initialise() override;
    void shutdown() override;
    /// Deletes the render system.
    void uninstall() override;

    GLRenderSystem* getRenderSystem() const { return mRenderSystem; }

private:
    GLRenderSystem* mRenderSystem;
};

} // namespace Vesk

#endif
