// A host program built against an installed copy of the engine.
#include <VeskException.h>
#include <VeskLogManager.h>
#include <VeskRoot.h>

#include <cstdio>

int main()
{
    Vesk::LogManager logManager;
    logManager.createLog("consumer.log", true, false, true);
    try {
        logManager.getLog("missing");
        return 1;
    }
    catch (const Vesk::InvalidParametersException& e) {
        if (e.getDescription() != "Log not found. ")
            return 1;
        std::printf("installed engine works: %s\n", e.getFullDescription().c_str());
    }

    // The host's entry point, without plug-ins.
    Vesk::Root root("", "", "");
    std::printf("Root %s started\n", root.getVersion().c_str());
    root.shutdown();
    return 0;
}
