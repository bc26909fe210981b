#ifndef VESK_BLENDMODE_H
#define VESK_BLENDMODE_H

// How a pass blends with the frame buffer, and how a texture unit combines its texture with the colour
// arriving from the previous unit. The numbers are fixed: scripts and render systems use them.

#include "VeskPrerequisites.h"

#include "VeskColourValue.h"

namespace Vesk {

/// A factor of the frame-buffer blend equation.
enum SceneBlendFactor : int {
    SBF_ONE = 0,
    SBF_ZERO = 1,
    SBF_DEST_COLOUR = 2,
    SBF_SOURCE_COLOUR = 3,
    SBF_ONE_MINUS_DEST_COLOUR = 4,
    SBF_ONE_MINUS_SOURCE_COLOUR = 5,
    SBF_DEST_ALPHA = 6,
    SBF_SOURCE_ALPHA = 7,
    SBF_ONE_MINUS_DEST_ALPHA = 8,
    SBF_ONE_MINUS_SOURCE_ALPHA = 9
};

/// Common pairs of blend factors.
enum SceneBlendType : int {
    SBT_TRANSPARENT_ALPHA = 0,
    SBT_TRANSPARENT_COLOUR = 1,
    SBT_ADD = 2,
    SBT_MODULATE = 3,
    SBT_REPLACE = 4
};

/// How the two weighted terms of the frame-buffer blend are combined.
enum SceneBlendOperation : int { SBO_ADD = 0, SBO_SUBTRACT = 1, SBO_REVERSE_SUBTRACT = 2, SBO_MIN = 3, SBO_MAX = 4 };

/// Whether a layer blend mode describes the colour or the alpha combine.
enum LayerBlendType : int { LBT_COLOUR = 0, LBT_ALPHA = 1 };

/// The simple colour operations of a texture unit.
enum LayerBlendOperation : int { LBO_REPLACE = 0, LBO_ADD = 1, LBO_MODULATE = 2, LBO_ALPHA_BLEND = 3 };

/// The full set of texture unit combine operations.
enum LayerBlendOperationEx : int {
    LBX_SOURCE1 = 0,
    LBX_SOURCE2 = 1,
    LBX_MODULATE = 2,
    LBX_MODULATE_X2 = 3,
    LBX_MODULATE_X4 = 4,
    LBX_ADD = 5,
    LBX_ADD_SIGNED = 6,
    LBX_ADD_SMOOTH = 7,
    LBX_SUBTRACT = 8,
    LBX_BLEND_DIFFUSE_ALPHA = 9,
    LBX_BLEND_TEXTURE_ALPHA = 10,
    LBX_BLEND_CURRENT_ALPHA = 11,
    LBX_BLEND_MANUAL = 12,
    LBX_DOTPRODUCT = 13,
    LBX_BLEND_DIFFUSE_COLOUR = 14
};

/// Where a texture unit combine takes an argument from.
enum LayerBlendSource : int { LBS_CURRENT = 0, LBS_TEXTURE = 1, LBS_DIFFUSE = 2, LBS_SPECULAR = 3, LBS_MANUAL = 4 };

/// One texture unit's colour or alpha combine: an operation over two sources, with the manual arguments
/// used when a source is LBS_MANUAL and the factor of LBX_BLEND_MANUAL.
class VESK_EXPORT LayerBlendModeEx {
public:
    /// Leaves everything but the two colour arguments (white) for the owner to fill.
    LayerBlendModeEx() : colourArg1(ColourValue::White), colourArg2(ColourValue::White) { }

    LayerBlendType blendType;
    LayerBlendOperationEx operation;
    LayerBlendSource source1;
    LayerBlendSource source2;
    ColourValue colourArg1;
    ColourValue colourArg2;
    Real alphaArg1;
    Real alphaArg2;
    Real factor;

    /// Compares what the blend type uses: the colour arguments for a colour combine, the alpha arguments
    /// for an alpha combine.
    bool operator==(const LayerBlendModeEx& rhs) const;
    bool operator!=(const LayerBlendModeEx& rhs) const { return !(*this == rhs); }
};

} // namespace Vesk

#endif
