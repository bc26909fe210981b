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

/// How a depth, stencil or alpha test compares.
enum CompareFunction : int {
    CMPF_ALWAYS_FAIL = 0,
    CMPF_ALWAYS_PASS = 1,
    CMPF_LESS = 2,
    CMPF_LESS_EQUAL = 3,
    CMPF_EQUAL = 4,
    CMPF_NOT_EQUAL = 5,
    CMPF_GREATER_EQUAL = 6,
    CMPF_GREATER = 7
};

/// The three filters of a texture unit.
enum FilterType : int { FT_MIN = 0, FT_MAG = 1, FT_MIP = 2 };

/// One filter of a texture unit.
enum FilterOptions : int { FO_NONE = 0, FO_POINT = 1, FO_LINEAR = 2, FO_ANISOTROPIC = 3 };

/// The usual combinations of the three filters.
enum TextureFilterOptions : int { TFO_NONE = 0, TFO_BILINEAR = 1, TFO_TRILINEAR = 2, TFO_ANISOTROPIC = 3 };

enum ShadeOptions : int { SO_FLAT = 0, SO_GOURAUD = 1, SO_PHONG = 2 };

enum FogMode : int { FOG_NONE = 0, FOG_EXP = 1, FOG_EXP2 = 2, FOG_LINEAR = 3 };

/// Which triangles the hardware culls, by their winding as seen from the camera.
enum CullingMode : int { CULL_NONE = 1, CULL_CLOCKWISE = 2, CULL_ANTICLOCKWISE = 3 };

/// Which triangles the engine itself leaves out before they reach the hardware.
enum ManualCullingMode : int { MANUAL_CULL_NONE = 1, MANUAL_CULL_BACK = 2, MANUAL_CULL_FRONT = 3 };

/// How primitives are rasterised; the numbers grow with the detail drawn.
enum PolygonMode : int { PM_POINTS = 1, PM_WIREFRAME = 2, PM_SOLID = 3 };

/// What the stencil test does to the stencil buffer.
enum StencilOperation : int {
    SOP_KEEP = 0,
    SOP_ZERO = 1,
    SOP_REPLACE = 2,
    SOP_INCREMENT = 3,
    SOP_DECREMENT = 4,
    SOP_INCREMENT_WRAP = 5,
    SOP_DECREMENT_WRAP = 6,
    SOP_INVERT = 7
};

/// Bits of the material colours that follow the vertex colour.
enum TrackVertexColourEnum : int {
    TVC_NONE = 0x0,
    TVC_AMBIENT = 0x1,
    TVC_DIFFUSE = 0x2,
    TVC_SPECULAR = 0x4,
    TVC_EMISSIVE = 0x8
};
typedef int TrackVertexColourType;

/// How a texture unit generates its texture coordinates.
enum TexCoordCalcMethod : int {
    TEXCALC_NONE = 0,
    /// Curved (spherical) environment map.
    TEXCALC_ENVIRONMENT_MAP = 1,
    TEXCALC_ENVIRONMENT_MAP_PLANAR = 2,
    TEXCALC_ENVIRONMENT_MAP_REFLECTION = 3,
    TEXCALC_ENVIRONMENT_MAP_NORMAL = 4,
    /// Projected from a frustum.
    TEXCALC_PROJECTIVE_TEXTURE = 5
};

/// What a texture unit samples outside the 0..1 range. Texture unit states use these per coordinate.
enum TextureAddressingMode : int { TAM_WRAP = 0, TAM_MIRROR = 1, TAM_CLAMP = 2, TAM_BORDER = 3 };

/// The addressing of a texture unit's three coordinates.
struct UVWAddressingMode {
    TextureAddressingMode u, v, w;

    bool operator==(const UVWAddressingMode& o) const { return u == o.u && v == o.v && w == o.w; }
    bool operator!=(const UVWAddressingMode& o) const { return !(*this == o); }
};

/// The program stage a texture unit's texture is bound for. Texture unit states use these as their binding
/// type.
enum TextureBindingType : int {
    BT_FRAGMENT = 0,
    BT_VERTEX = 1,
    BT_GEOMETRY = 2,
    BT_TESSELLATION_HULL = 3,
    BT_TESSELLATION_DOMAIN = 4,
    BT_COMPUTE = 5
};

/// The stages of the GPU pipeline that run programs; the numbers index a pass's program slots.
enum GpuProgramType : int {
    GPT_VERTEX_PROGRAM = 0,
    GPT_FRAGMENT_PROGRAM = 1,
    GPT_GEOMETRY_PROGRAM = 2,
    GPT_DOMAIN_PROGRAM = 3,
    GPT_HULL_PROGRAM = 4,
    GPT_COMPUTE_PROGRAM = 5,
    GPT_COUNT = 6
};

/// Screen orientations of devices that turn. Only the viewport's point mapping uses them: neither
/// viewports nor frusta support turning.
enum OrientationMode : int {
    OR_DEGREE_0 = 0,
    OR_DEGREE_90 = 1,
    OR_DEGREE_180 = 2,
    OR_DEGREE_270 = 3,
    OR_PORTRAIT = OR_DEGREE_0,
    OR_LANDSCAPERIGHT = OR_DEGREE_90,
    OR_LANDSCAPELEFT = OR_DEGREE_270
};

/// The buffers of a render target to clear; combine with |.
enum FrameBufferType : int { FBT_COLOUR = 0x1, FBT_DEPTH = 0x2, FBT_STENCIL = 0x4 };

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
