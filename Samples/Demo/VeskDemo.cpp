// The engine's demo. For now it brings up logging and reports what it did; it grows with the engine.
#include <VeskException.h>
#include <VeskLogManager.h>

#include <cstdio>

int main()
{
    try {
        Vesk::LogManager logManager;
        Vesk::Log* log = logManager.createLog("VeskDemo.log", true, true, false);
        log->logMessage("Vesk demo starting");
        log->logMessage("Vesk demo finished");
        std::printf("Wrote the log to VeskDemo.log\n");
        return 0;
    }
    catch (const Vesk::Exception& e) {
        std::fprintf(stderr, "%s\n", e.getFullDescription().c_str());
        return 1;
    }
}
