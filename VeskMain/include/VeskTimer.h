#ifndef VESK_TIMER_H
#define VESK_TIMER_H

#include "VeskPrerequisites.h"

#include <chrono>
#include <ctime>

namespace Vesk {

/// Wall-clock and processor time elapsed since the last reset. The wall clock is monotonic, so it never
/// runs backwards when the system time is changed.
class VESK_EXPORT Timer {
public:
    /// Starts counting at once.
    Timer();
    virtual ~Timer();

    /// Takes both start points again.
    void reset();

    /// Wall-clock milliseconds since the reset, truncated to 32 bits (it wraps after about 49 days; the
    /// frame loop only ever uses differences, which survive one wrap).
    uint32 getMilliseconds() const;
    uint64 getMicroseconds() const;

    /// Processor time used by the whole process since the reset.
    uint32 getMillisecondsCPU() const;
    uint64 getMicrosecondsCPU() const;

protected:
    /// Wall-clock time since the reset. A clock driven by hand (tests, replays) overrides it; every wall-clock
    /// reading goes through it.
    virtual uint64 elapsedNanoseconds() const;

private:
    uint64 elapsedCpuMicroseconds() const;

    std::chrono::steady_clock::time_point mStart;
    std::clock_t mZeroClock;
};

} // namespace Vesk

#endif
