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

/// How primitives are rasterised. A camera's mode caps the mode of passes that allow overriding
/// (points < wireframe < solid).
enum PolygonMode : int { PM_POINTS = 1, PM_WIREFRAME = 2, PM_SOLID = 3 };

/// Scene fog.
enum FogMode : int { FOG_NONE = 0, FOG_EXP = 1, FOG_EXP2 = 2, FOG_LINEAR = 3 };

/// The scene manager's shadow technique, a bit set: 0x01 additive, 0x02 modulative, 0x04 integrated (the
/// material does the receiving), 0x10 stencil, 0x20 texture.
enum ShadowTechnique : int {
    SHADOWTYPE_NONE = 0x00,
    SHADOWDETAILTYPE_ADDITIVE = 0x01,
    SHADOWDETAILTYPE_MODULATIVE = 0x02,
    SHADOWDETAILTYPE_INTEGRATED = 0x04,
    SHADOWDETAILTYPE_STENCIL = 0x10,
    SHADOWDETAILTYPE_TEXTURE = 0x20,
    SHADOWTYPE_STENCIL_MODULATIVE = 0x12,
    SHADOWTYPE_STENCIL_ADDITIVE = 0x11,
    SHADOWTYPE_TEXTURE_MODULATIVE = 0x22,
    SHADOWTYPE_TEXTURE_ADDITIVE = 0x21,
    SHADOWTYPE_TEXTURE_ADDITIVE_INTEGRATED = 0x25,
    SHADOWTYPE_TEXTURE_MODULATIVE_INTEGRATED = 0x26,
    SHADOWTYPE_TEXTURE_DEPTHMAP = 0x60
};

} // namespace Vesk

#endif
