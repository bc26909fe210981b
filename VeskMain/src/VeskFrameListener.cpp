/*
 * Default frame callbacks that ignore their event and return true, plus the listener's defaulted
 * destructor.
 */
#include "VeskFrameListener.h"

namespace Vesk {

bool FrameListener::frameStarted(const FrameEvent&)
{
    return true;
}

bool FrameListener::frameRenderingQueued(const FrameEvent&)
{
    return true;
}

bool FrameListener::frameEnded(const FrameEvent&)
{
    return true;
}

FrameListener::~FrameListener() = default;

} // namespace Vesk
