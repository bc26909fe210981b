#ifndef VESK_WORK_QUEUE_DETAIL_H
#define VESK_WORK_QUEUE_DETAIL_H

// Logging helpers shared by the work queue's queues and its threads.

#include "VeskLogManager.h"

#include <sstream>
#include <thread>

namespace Vesk {
namespace WorkQueueDetail {

/// The per-request trace lines are trivial; building them (thread ids, numbers) costs more than the
/// request itself, so they are only built when the default log keeps trivial messages.
inline bool trivialMessagesKept()
{
    LogManager* lm = LogManager::getSingletonPtr();
    Log* log = lm ? lm->getDefaultLog() : nullptr;
    return log && static_cast<int>(MSG_TRIVIAL) + static_cast<int>(log->getLogDetail()) >= 4;
}

/// Queues also live in tools and tests without a LogManager.
inline void logMessage(const String& text, LogMessageLevel level)
{
    if (LogManager* lm = LogManager::getSingletonPtr())
        lm->logMessage(text, level);
}

inline String currentThreadId()
{
    std::ostringstream s;
    s << std::this_thread::get_id();
    return s.str();
}

} // namespace WorkQueueDetail
} // namespace Vesk

#endif
