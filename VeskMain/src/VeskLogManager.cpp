/*
 * Owns logs by name in mLogs and routes messages to one default log. The map is guarded by a
 * mutex, while the default is an atomic pointer that is swapped in one step. A log created while
 * there is no default becomes it, and destroying the default passes the role to whichever log is
 * first in the map. Without a default, logMessage and setLogDetail do nothing, but the stream
 * calls, logError and logWarning throw.
 */
#include "VeskLogManager.h"

#include "VeskException.h"

VESK_DEFINE_SINGLETON(LogManager)

namespace Vesk {

LogManager::LogManager() : mDefaultLog(nullptr)
{
}

LogManager::~LogManager()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mDefaultLog.store(nullptr, std::memory_order_release);
    for (auto& entry : mLogs)
        delete entry.second;
    mLogs.clear();
}

Log* LogManager::createLog(const String& name, bool defaultLog, bool debuggerOutput, bool suppressFileOutput)
{
    std::unique_lock<std::mutex> lock(mMutex);
    if (mLogs.count(name)) {
        // The mutex is not recursive, so it is released first in case building or throwing the
        // exception logs through this manager.
        lock.unlock();
        // Opening the name again would truncate the live log's file.
        VESK_THROW(Exception::EXC_ITEM_IDENTITY, "A log named '" + name + "' already exists.", "LogManager::createLog");
    }
    Log* newLog = new Log(name, debuggerOutput, suppressFileOutput);
    if (defaultLog || !mDefaultLog.load(std::memory_order_acquire))
        mDefaultLog.store(newLog, std::memory_order_release);
    mLogs.emplace(name, newLog);
    return newLog;
}

Log* LogManager::getLog(const String& name)
{
    {
        // The inner scope drops the lock before the throw below.
        std::lock_guard<std::mutex> lock(mMutex);
        auto it = mLogs.find(name);
        if (it != mLogs.end())
            return it->second;
    }
    VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "Log not found. ", "LogManager::getLog");
}

Log* LogManager::setDefaultLog(Log* newLog)
{
    // The swap is one atomic step, so the caller gets exactly the pointer it replaced; null leaves
    // no default.
    return mDefaultLog.exchange(newLog, std::memory_order_acq_rel);
}

void LogManager::destroyLog(const String& name)
{
    std::lock_guard<std::mutex> lock(mMutex);
    auto it = mLogs.find(name);
    if (it == mLogs.end())
        return;
    Log* log = it->second;
    mLogs.erase(it);
    if (mDefaultLog.load(std::memory_order_acquire) == log) {
        // The log has already left the map, so it cannot be chosen as its own successor.
        mDefaultLog.store(mLogs.empty() ? nullptr : mLogs.begin()->second, std::memory_order_release);
    }
    delete log;
}

void LogManager::destroyLog(Log* log)
{
    if (!log)
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "Cannot destroy a null log.", "LogManager::destroyLog");
    destroyLog(log->getName());
}

void LogManager::logMessage(const String& message, LogMessageLevel lml, bool maskDebug)
{
    if (Log* log = getDefaultLog())
        log->logMessage(message, lml, maskDebug);
}

Log* LogManager::requireDefaultLog()
{
    Log* log = getDefaultLog();
    if (!log)
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "Default log not found. ", "LogManager::stream");
    return log;
}

void LogManager::logError(const String& message, bool maskDebug)
{
    // The temporary stream is destroyed at the end of the statement, which is when the text is
    // logged.
    stream(MSG_CRITICAL, maskDebug) << "Error: " << message;
}

void LogManager::logWarning(const String& message, bool maskDebug)
{
    stream(MSG_WARNING, maskDebug) << "Warning: " << message;
}

Log::Stream LogManager::stream(LogMessageLevel lml, bool maskDebug)
{
    return requireDefaultLog()->stream(lml, maskDebug);
}

SharedPtr<Log::Stream> LogManager::streamPtr(LogMessageLevel lml, bool maskDebug)
{
    return requireDefaultLog()->streamPtr(lml, maskDebug);
}

void LogManager::setLogDetail(LoggingLevel ll)
{
    if (Log* log = getDefaultLog())
        log->setLogDetail(ll);
}

} // namespace Vesk
