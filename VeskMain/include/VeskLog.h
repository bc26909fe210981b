#ifndef VESK_LOG_H
#define VESK_LOG_H

#include "VeskPrerequisites.h"
#include "VeskSharedPtr.h"

#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>

namespace Vesk {

/// Importance of a message. A message is written when its level plus the log's detail is at least 4.
enum LogMessageLevel { MSG_TRIVIAL = 1, MSG_NORMAL = 2, MSG_WARNING = 3, MSG_CRITICAL = 4 };

/// How much a log keeps: LOW keeps warnings and errors, NORMAL drops trivial messages, VERBOSE keeps all.
enum LoggingLevel { DETAIL_LOW = 1, DETAIL_NORMAL = 2, DETAIL_VERBOSE = 3 };

/// Receives every message a log keeps, before the console and the file. Setting `skipThisMessage` keeps the
/// message off the console and out of the file; listeners after this one still receive it.
class VESK_EXPORT LogListener {
public:
    virtual ~LogListener();
    virtual void onMessageLogged(
        const String& message, LogMessageLevel lml, bool maskDebug, const String& logName, bool& skipThisMessage) = 0;
};

/// A named log that writes to its listeners, optionally to the console and, unless suppressed, to a file
/// of its name. Safe to use from several threads: messages and listener changes are serialised.
class VESK_EXPORT Log {
public:
    /// Gathers text with the stream operators and logs it as one message when destroyed. Nothing is
    /// logged when nothing was written.
    class VESK_EXPORT Stream {
    public:
        Stream(Log* target, LogMessageLevel lml, bool maskDebug);
        Stream(Stream&& rhs) noexcept;
        Stream(const Stream&) = delete;
        Stream& operator=(const Stream&) = delete;
        ~Stream();

        template <typename T> Stream& operator<<(const T& v)
        {
            mCache << v;
            return *this;
        }
        Stream& operator<<(std::ostream& (*manip)(std::ostream&))
        {
            mCache << manip;
            return *this;
        }

    private:
        Log* mTarget;
        LogMessageLevel mLevel;
        bool mMaskDebug;
        std::ostringstream mCache;
    };

    Log(const String& name, bool debugOutput = true, bool suppressFileOutput = false);
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    const String& getName() const { return mLogName; }
    bool isDebugOutputEnabled() const { return mDebugOut.load(std::memory_order_relaxed); }
    bool isFileOutputSuppressed() const { return mSuppressFile; }
    bool isTimeStampEnabled() const { return mTimeStamp.load(std::memory_order_relaxed); }
    LoggingLevel getLogDetail() const { return mLogLevel.load(std::memory_order_relaxed); }

    // The settings may change while other threads log; each is read once per message.
    void setDebugOutputEnabled(bool debugOutput) { mDebugOut.store(debugOutput, std::memory_order_relaxed); }
    void setLogDetail(LoggingLevel ll) { mLogLevel.store(ll, std::memory_order_relaxed); }
    void setTimeStampEnabled(bool timeStamp) { mTimeStamp.store(timeStamp, std::memory_order_relaxed); }

    /// `maskDebug` keeps the message off the console even when debug output is on.
    void logMessage(const String& message, LogMessageLevel lml = MSG_NORMAL, bool maskDebug = false);

    /// Appended unless already present; the log does not own its listeners.
    void addListener(LogListener* listener);
    void removeListener(LogListener* listener);

    Stream stream(LogMessageLevel lml = MSG_NORMAL, bool maskDebug = false);
    SharedPtr<Stream> streamPtr(LogMessageLevel lml = MSG_NORMAL, bool maskDebug = false);

private:
    std::atomic<LoggingLevel> mLogLevel;
    std::atomic<bool> mDebugOut;
    bool mSuppressFile;
    std::atomic<bool> mTimeStamp;
    String mLogName;
    bool mTermHasColours;
    std::vector<LogListener*> mListeners;
    std::ofstream mLog;
    std::recursive_mutex mMutex;
};

} // namespace Vesk

#endif
