#include "VeskFrameUpdateFlag.h"

namespace Vesk {

FrameUpdateFlag& FrameUpdateFlag::getSingleton()
{
    // A function-local static: constructed once under the language's thread-safe initialisation. The
    // derived type only exists to reach the protected constructor and destructor.
    struct Instance : FrameUpdateFlag { };
    static Instance instance;
    return instance;
}

bool FrameUpdateFlag::frameEnded(const FrameEvent&)
{
    // Unsigned arithmetic: 0xFFFFFFFF + 1 is 0.
    ++mFrameCounter;
    return true;
}

FrameUpdateFlag::~FrameUpdateFlag() = default;

} // namespace Vesk
