// A plug-in library for the tests. Its plug-in counts the calls it receives and logs each one, together
// with the library's entry points, as "<library>: <call> <count>", so that a test can follow what Root did
// with it through a log listener, even after the library has been unloaded.
//
// Built three times: complete, without "dllStopPlugin" and without "dllStartPlugin".
#include <VeskLogManager.h>
#include <VeskPlugin.h>
#include <VeskRoot.h>

#include <string>

namespace {

void logTestPluginCall(const char* call, int count)
{
    Vesk::LogManager::getSingleton().logMessage(
        std::string(VESK_TEST_PLUGIN_NAME) + ": " + call + " " + std::to_string(count));
}

class CountingPlugin : public Vesk::Plugin {
public:
    const Vesk::String& getName() const override { return mName; }
    void install() override { logTestPluginCall("install", ++mInstalls); }
    void initialise() override { logTestPluginCall("initialise", ++mInitialises); }
    void shutdown() override { logTestPluginCall("shutdown", ++mShutdowns); }
    void uninstall() override { logTestPluginCall("uninstall", ++mUninstalls); }

private:
    Vesk::String mName = VESK_TEST_PLUGIN_NAME;
    int mInstalls = 0;
    int mInitialises = 0;
    int mShutdowns = 0;
    int mUninstalls = 0;
};

// A static object rather than a heap one: the library without "dllStopPlugin" could never delete it.
CountingPlugin gCountingPlugin;

} // namespace

#if VESK_TEST_PLUGIN_HAS_START
static int gStarts = 0;

VESK_PLUGIN_EXPORT void dllStartPlugin()
{
    logTestPluginCall("dllStartPlugin", ++gStarts);
    Vesk::Root::getSingleton().installPlugin(&gCountingPlugin);
}
#endif

#if VESK_TEST_PLUGIN_HAS_STOP
static int gStops = 0;

VESK_PLUGIN_EXPORT void dllStopPlugin()
{
    logTestPluginCall("dllStopPlugin", ++gStops);
    Vesk::Root::getSingleton().uninstallPlugin(&gCountingPlugin);
}
#endif
