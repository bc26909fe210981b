/*
 * Writes messages to registered listeners, the console and a log file, in that order. logMessage
 * first drops a message whose level is too low, then calls the listeners, which can suppress it,
 * and writes out what is left, holding one recursive mutex from the listeners to the file. A
 * Stream collects text piece by piece and hands it to logMessage when it is destroyed, so its log
 * must outlive it.
 */
#include "VeskLog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>

namespace Vesk {

LogListener::~LogListener() = default;

Log::Log(const String& name, bool debugOutput, bool suppressFileOutput)
    : mLogLevel(DETAIL_NORMAL), mDebugOut(debugOutput), mSuppressFile(suppressFileOutput), mTimeStamp(true),
      mLogName(name), mTermHasColours(false)
{
    // A file that cannot be opened is not an error: the log still reaches its listeners and the console.
    // There is no crash-report service to register the file with on this platform.
    if (!mSuppressFile)
        mLog.open(name.c_str(), std::ios::out | std::ios::trunc);

    if (debugOutput) {
        const char* term = getenv("TERM");
        mTermHasColours = term && strstr(term, "xterm");
    }
}

Log::~Log()
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (mLog.is_open())
        mLog.close();
}

void Log::logMessage(const String& message, LogMessageLevel lml, bool maskDebug)
{
    // The two values are added, so a message of level 1 passes from detail 3 upwards; a message
    // dropped here reaches no listener either.
    if (static_cast<int>(lml) + static_cast<int>(getLogDetail()) < 4)
        return;

    // The mutex is recursive because a listener called below may log or change the listener list
    // on this same thread.
    std::lock_guard<std::recursive_mutex> lock(mMutex);

    bool skipThisMessage = false;
    // A listener may add or remove listeners while it is called; walk a snapshot.
    if (!mListeners.empty()) {
        // A listener removed during the walk is still called for this message, so it must stay
        // alive until the walk ends.
        const std::vector<LogListener*> listeners(mListeners);
        for (LogListener* l : listeners)
            l->onMessageLogged(message, lml, maskDebug, mLogName, skipThisMessage);
    }
    if (skipThisMessage)
        return;

    // maskDebug keeps a message off the console alone; the file below still gets it.
    if (isDebugOutputEnabled() && !maskDebug) {
        std::ostream& os = static_cast<int>(lml) >= MSG_WARNING ? std::cerr : std::cout;
        if (mTermHasColours) {
            if (lml == MSG_WARNING)
                os << "\033[33;1m";
            if (lml == MSG_CRITICAL)
                os << "\033[31;1m";
        }
        os << message;
        if (mTermHasColours)
            os << "\033[0m";
        os << std::endl;
    }

    if (mSuppressFile || !mLog.is_open())
        return;

    if (isTimeStampEnabled()) {
        const time_t now = time(nullptr);
        struct tm local;
        localtime_r(&now, &local);
        // A stamp such as "12:34:56: " takes 10 characters and the terminator.
        char stamp[16];
        snprintf(stamp, sizeof(stamp), "%02d:%02d:%02d: ", local.tm_hour, local.tm_min, local.tm_sec);
        mLog << stamp;
    }
    mLog << message << std::endl;
}

void Log::addListener(LogListener* listener)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (std::find(mListeners.begin(), mListeners.end(), listener) == mListeners.end())
        mListeners.push_back(listener);
}

void Log::removeListener(LogListener* listener)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    auto it = std::find(mListeners.begin(), mListeners.end(), listener);
    if (it != mListeners.end())
        mListeners.erase(it);
}

Log::Stream Log::stream(LogMessageLevel lml, bool maskDebug)
{
    return Stream(this, lml, maskDebug);
}

SharedPtr<Log::Stream> Log::streamPtr(LogMessageLevel lml, bool maskDebug)
{
    return SharedPtr<Stream>(new Stream(this, lml, maskDebug));
}

Log::Stream::Stream(Log* target, LogMessageLevel lml, bool maskDebug)
    : mTarget(target), mLevel(lml), mMaskDebug(maskDebug)
{
}

Log::Stream::Stream(Stream&& rhs) noexcept
    : mTarget(rhs.mTarget), mLevel(rhs.mLevel), mMaskDebug(rhs.mMaskDebug), mCache(std::move(rhs.mCache))
{
    // The moved-from stream must not log what it no longer holds.
    rhs.mTarget = nullptr;
}

Log::Stream::~Stream()
{
    // A stream that collected nothing, or was moved from, logs nothing.
    if (mTarget && mCache.tellp() > 0)
        mTarget->logMessage(mCache.str(), mLevel, mMaskDebug);
}

} // namespace Vesk
