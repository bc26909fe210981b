#ifndef VESK_COMMON_H
#define VESK_COMMON_H

// Small enumerations shared by several subsystems. Their numbers are fixed: they travel through text
// parameters and configuration options. The underlying type is fixed as well, so that a number read from
// outside that names no value is still a valid object to test and reject.

#include "VeskPrerequisites.h"

namespace Vesk {

/// Which colour buffer of a render target a viewport draws into.
enum ColourBufferType : int { CBT_BACK = 0, CBT_BACK_LEFT = 1, CBT_BACK_RIGHT = 2 };

/// How a render window presents stereo images.
enum StereoModeType : int { SMT_NONE = 0, SMT_FRAME_SEQUENTIAL = 1 };

} // namespace Vesk

#endif
