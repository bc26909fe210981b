#ifndef VESK_LOG_MANAGER_H
#define VESK_LOG_MANAGER_H

#include "VeskLog.h"
#include "VeskSingleton.h"

#include <atomic>

namespace Vesk {

/// Owns the engine's named logs and knows the default one, which engine messages and exceptions go to.
class VESK_EXPORT LogManager : public Singleton<LogManager> {
public:
    LogManager();
    /// Deletes every log.
    ~LogManager();

    /// Creates a log (owned by the manager until destroyLog or the manager's destruction). It becomes the
    /// default when `defaultLog` is true or when there is no default yet. A name already in use throws
    /// ItemIdentityException and leaves the existing log and its file untouched.
    Log* createLog(
        const String& name, bool defaultLog = false, bool debuggerOutput = true, bool suppressFileOutput = false);
    /// Throws InvalidParametersException "Log not found. " when there is no log of that name.
    Log* getLog(const String& name);
    /// May be null.
    Log* getDefaultLog() { return mDefaultLog.load(std::memory_order_acquire); }
    /// Returns the previous default; ownership does not change.
    Log* setDefaultLog(Log* newLog);

    /// Unknown names are ignored. When the default goes, the first remaining log by name becomes the default.
    void destroyLog(const String& name);
    void destroyLog(Log* log);

    /// To the default log; nothing happens when there is none.
    void logMessage(const String& message, LogMessageLevel lml = MSG_NORMAL, bool maskDebug = false);
    void logMessage(LogMessageLevel lml, const String& message, bool maskDebug = false)
    {
        logMessage(message, lml, maskDebug);
    }
    /// "Error: " + message at MSG_CRITICAL; throws when there is no default log.
    void logError(const String& message, bool maskDebug = false);
    /// "Warning: " + message at MSG_WARNING; throws when there is no default log.
    void logWarning(const String& message, bool maskDebug = false);

    Log::Stream stream(LogMessageLevel lml = MSG_NORMAL, bool maskDebug = false);
    SharedPtr<Log::Stream> streamPtr(LogMessageLevel lml = MSG_NORMAL, bool maskDebug = false);

    /// Sets the default log's detail; nothing happens when there is none.
    void setLogDetail(LoggingLevel ll);

private:
    Log* requireDefaultLog();

    std::map<String, Log*> mLogs;
    std::atomic<Log*> mDefaultLog;
    std::mutex mMutex;
};

} // namespace Vesk

VESK_DECLARE_SINGLETON(LogManager)

#endif
