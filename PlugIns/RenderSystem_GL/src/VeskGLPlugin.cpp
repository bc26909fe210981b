/*
 * Registers the OpenGL render system with the engine when the plugin library starts and takes it
 * away when it stops. dllStartPlugin creates one plugin and hands it to Root; the plugin's install
 * and uninstall create and delete the render system.
 */
#include "VeskGLPlugin.h"

#include "VeskGLRenderSystem.h"

#include <VeskRoot.h>

namespace Vesk {

namespace {

const String kGLPluginName = "OpenGL Render System";

GLPlugin* glPluginInstance = nullptr;

} // namespace

GLPlugin::GLPlugin() : mRenderSystem(nullptr)
{
}

GLPlugin::~GLPlugin()
{
    delete mRenderSystem;
}

const String& GLPlugin::getName() const
{
    return kGLPluginName;
}

void GLPlugin::install()
{
    mRenderSystem = new GLRenderSystem();
    Root::getSingleton().addRenderSystem(mRenderSystem);
}

void GLPlugin::initialise()
{
}

void GLPlugin::shutdown()
{
}

void GLPlugin::uninstall()
{
    delete mRenderSystem;
    // Nulling the pointer keeps the destructor from deleting the render system twice.
    mRenderSystem = nullptr;
}

} // namespace Vesk

VESK_PLUGIN_EXPORT void dllStartPlugin()
{
    // An incompatible engine leaves glPluginInstance null, so dllStopPlugin has nothing to undo.
    if (!Vesk::Root::isPluginCompatible(VESK_PLUGIN_ABI, Vesk::kGLPluginName))
        return;
    Vesk::glPluginInstance = new Vesk::GLPlugin();
    Vesk::Root::getSingleton().installPlugin(Vesk::glPluginInstance);
}

VESK_PLUGIN_EXPORT void dllStopPlugin()
{
    if (!Vesk::glPluginInstance)
        return; // never started
    Vesk::Root::getSingleton().uninstallPlugin(Vesk::glPluginInstance);
    delete Vesk::glPluginInstance;
    Vesk::glPluginInstance = nullptr;
}
