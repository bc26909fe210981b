/*
 * Measures wall time with the steady clock and processor time with std::clock, both counted from
 * the last reset, which the constructor performs.
 */
#include "VeskTimer.h"

namespace Vesk {

Timer::Timer()
{
    reset();
}

Timer::~Timer() = default;

void Timer::reset()
{
    mZeroClock = std::clock();
    mStart = std::chrono::steady_clock::now();
}

uint64 Timer::elapsedNanoseconds() const
{
    const auto elapsed = std::chrono::steady_clock::now() - mStart;
    return static_cast<uint64>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
}

uint64 Timer::elapsedCpuMicroseconds() const
{
    const std::clock_t ticks = std::clock() - mZeroClock;
    // Multiplying before dividing keeps fractions of a second: with 1000 ticks per second, 1500
    // ticks give 1500000.
    return static_cast<uint64>(ticks) * 1000000u / static_cast<uint64>(CLOCKS_PER_SEC);
}

uint32 Timer::getMilliseconds() const
{
    // Rounds down, so 1999999 ns gives 1; the 32-bit result wraps after about 49.7 days.
    return static_cast<uint32>(elapsedNanoseconds() / 1000000u);
}

uint64 Timer::getMicroseconds() const
{
    return elapsedNanoseconds() / 1000u;
}

uint32 Timer::getMillisecondsCPU() const
{
    return static_cast<uint32>(elapsedCpuMicroseconds() / 1000u);
}

uint64 Timer::getMicrosecondsCPU() const
{
    return elapsedCpuMicroseconds();
}

} // namespace Vesk
