// The engine's demo. It starts the engine, loading the plug-ins of a plug-in list (the first argument, or
// "plugins.cfg" when the working folder has one), reports what it did, shuts down and checks the log the
// engine wrote. It grows with the engine.
#include <VeskException.h>
#include <VeskLogManager.h>
#include <VeskPlugin.h>
#include <VeskRoot.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

const char* const kDemoLog = "VeskDemo.log";

std::string demoPluginList(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '-')
            return argv[i];
    }
    if (std::ifstream("plugins.cfg"))
        return "plugins.cfg";
    return std::string();
}

bool logShows(const std::string& text, const std::string& line)
{
    return text.find(line) != std::string::npos;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string pluginList = demoPluginList(argc, argv);
    try {
        {
            Vesk::Root root(pluginList, "vesk.cfg", kDemoLog);
            Vesk::LogManager::getSingleton().logMessage("Vesk demo running engine " + root.getVersion());

            const Vesk::PluginInstanceList& plugins = root.getInstalledPlugins();
            std::printf("Vesk %s\n", root.getVersion().c_str());
            std::printf("Plug-in list: %s\n", pluginList.empty() ? "(none)" : pluginList.c_str());
            std::printf("Plug-ins installed: %zu\n", plugins.size());
            for (const Vesk::Plugin* plugin : plugins)
                std::printf("  %s\n", plugin->getName().c_str());

            // A render system comes with a render-system plug-in; without one there are no frames to draw.
            root.shutdown();
        }

        std::ifstream in(kDemoLog);
        std::stringstream text;
        text << in.rdbuf();
        const std::string log = text.str();
        if (!logShows(log, "*-*-* VESK Initialising") || !logShows(log, "*-*-* Version ") ||
            !logShows(log, "*-*-* VESK Shutdown")) {
            std::fprintf(stderr, "%s does not record the engine's start-up and shutdown\n", kDemoLog);
            return 1;
        }
        std::printf("Wrote the log to %s\n", kDemoLog);
        return 0;
    }
    catch (const Vesk::Exception& e) {
        std::fprintf(stderr, "%s\n", e.getFullDescription().c_str());
        return 1;
    }
}
