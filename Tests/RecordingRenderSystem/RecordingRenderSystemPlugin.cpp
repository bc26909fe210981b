// The recording render system as a plug-in library: "dllStartPlugin" installs a plug-in that registers one
// RecordingRenderSystem with Root; "dllStopPlugin" uninstalls it, which deletes the render system.
#include "RecordingRenderSystem.h"

#include <VeskPlugin.h>
#include <VeskRoot.h>

namespace {

class RecordingRenderSystemPlugin : public Vesk::Plugin {
public:
    const Vesk::String& getName() const override { return mName; }
    void install() override
    {
        mRenderSystem = new VeskTest::RecordingRenderSystem();
        Vesk::Root::getSingleton().addRenderSystem(mRenderSystem);
    }
    void initialise() override { }
    void shutdown() override { }
    void uninstall() override
    {
        delete mRenderSystem;
        mRenderSystem = nullptr;
    }

private:
    Vesk::String mName = "Recording Render System Plug-in";
    VeskTest::RecordingRenderSystem* mRenderSystem = nullptr;
};

RecordingRenderSystemPlugin* gRecordingPlugin = nullptr;

} // namespace

VESK_PLUGIN_EXPORT void dllStartPlugin()
{
    if (!Vesk::Root::isPluginCompatible(VESK_PLUGIN_ABI, "Recording Render System Plug-in"))
        return;
    gRecordingPlugin = new RecordingRenderSystemPlugin();
    Vesk::Root::getSingleton().installPlugin(gRecordingPlugin);
}

VESK_PLUGIN_EXPORT void dllStopPlugin()
{
    if (!gRecordingPlugin)
        return; // never started
    Vesk::Root::getSingleton().uninstallPlugin(gRecordingPlugin);
    delete gRecordingPlugin;
    gRecordingPlugin = nullptr;
}
