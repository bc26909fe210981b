// A host program built against an installed copy of the engine.
#include <VeskException.h>
#include <VeskLogManager.h>

#include <cstdio>

int main()
{
    Vesk::LogManager logManager;
    logManager.createLog("consumer.log", true, false, true);
    try {
        logManager.getLog("missing");
    }
    catch (const Vesk::InvalidParametersException& e) {
        if (e.getDescription() != "Log not found. ")
            return 1;
        std::printf("installed engine works: %s\n", e.getFullDescription().c_str());
        return 0;
    }
    return 1;
}
