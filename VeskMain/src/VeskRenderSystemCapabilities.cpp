/*
 * Describes what a GPU and its driver can do and turns that into text: driver versions are parsed,
 * compared and printed, vendor names are mapped to GPUVendor values and back, and log writes the
 * whole record to a Log. Input that does not fully match still gives a defined result, with zero
 * for missing version fields and GPU_UNKNOWN for an unlisted vendor. Logging only reads the
 * record, so capabilities, counts and version have to be filled in beforehand to show up.
 */
#include "VeskRenderSystemCapabilities.h"

#include "VeskLog.h"
#include "VeskStringConverter.h"
#include "VeskStringUtil.h"

namespace Vesk {

namespace {
namespace GpuVendorNames {
// Indexed by GPUVendor, so the order has to follow the enum. A new vendor needs its name here too:
// a missing entry would be a null pointer, which both conversion functions would then use as text.
// Names must be lower case because vendorFromString lowers its input before comparing, and entry 0
// is also the fallback of vendorToString.
const char* const kNames[GPU_VENDOR_COUNT] = {"unknown", "nvidia", "amd", "intel", "imagination technologies", "apple",
    "nokia", "microsoft", "ms warp", "arm", "qualcomm", "mozilla", "webkit"};
} // namespace GpuVendorNames
} // namespace

String DriverVersion::toString() const
{
    return StringConverter::toString(major) + "." + StringConverter::toString(minor) + "." +
        StringConverter::toString(release) + "." + StringConverter::toString(build);
}

// Reads up to four dot-separated numbers and overwrites all fields: "4.6" gives 4, 6, 0, 0, so
// nothing of an earlier version remains. Parts after the fourth are ignored.
void DriverVersion::fromString(const String& versionString)
{
    const StringVector parts = StringUtil::split(versionString, ".");
    // The order of these pointers ties each part of the text to its field and has to match the
    // order in which toString prints them.
    int* fields[4] = {&major, &minor, &release, &build};
    for (size_t i = 0; i < 4; ++i)
        *fields[i] = i < parts.size() ? StringConverter::parseInt(parts[i]) : 0;
}

RenderSystemCapabilities::RenderSystemCapabilities() = default;

RenderSystemCapabilities::~RenderSystemCapabilities() = default;

void RenderSystemCapabilities::parseDriverVersionFromString(const String& versionString)
{
    DriverVersion version;
    version.fromString(versionString);
    setDriverVersion(version);
}

bool RenderSystemCapabilities::isDriverOlderThanVersion(const DriverVersion& v) const
{
    const DriverVersion& d = mDriverVersion;
    if (d.major != v.major)
        return d.major < v.major;
    if (d.minor != v.minor)
        return d.minor < v.minor;
    if (d.release != v.release)
        return d.release < v.release;
    return d.build < v.build;
}

// Lowers a copy, so case does not matter, but the whole string has to match: a listed name with
// extra words gives GPU_UNKNOWN.
GPUVendor RenderSystemCapabilities::vendorFromString(const String& vendorString)
{
    String lower = vendorString;
    StringUtil::toLowerCase(lower);
    for (int i = 0; i < GPU_VENDOR_COUNT; ++i)
        if (lower == GpuVendorNames::kNames[i])
            return static_cast<GPUVendor>(i);
    return GPU_UNKNOWN;
}

String RenderSystemCapabilities::vendorToString(GPUVendor vendor)
{
    // The cast turns a negative value into a large one, so a single comparison catches both ends
    // of the range before the table is read.
    const unsigned index = static_cast<unsigned>(vendor);
    return GpuVendorNames::kNames[index < GPU_VENDOR_COUNT ? index : 0];
}

// Does nothing for a null log. Otherwise each line is its own message at MSG_NORMAL. Indented
// details appear only when the capability they belong to is present, while the constant counts of
// a program stage are written even if the stage is unsupported.
void RenderSystemCapabilities::log(Log* pLog) const
{
    if (!pLog)
        return;
    auto line = [pLog](const String& text) { pLog->logMessage(text, MSG_NORMAL); };
    auto yesNo = [this](Capabilities c) { return StringConverter::toString(hasCapability(c), true); };
    auto number = [](unsigned v) { return StringConverter::toString(v); };

    line("RenderSystem capabilities");
    line("-------------------------");
    line("RenderSystem Name: " + getRenderSystemName());
    line("GPU Vendor: " + vendorToString(getVendor()));
    line("Device Name: " + getDeviceName());
    line("Driver Version: " + getDriverVersion().toString());
    line(" * Fixed function pipeline: " + yesNo(RSC_FIXED_FUNCTION));
    line(" * Anisotropic texture filtering: " + yesNo(RSC_ANISOTROPY));
    line(" * Cube mapping: " + yesNo(RSC_CUBEMAPPING));
    line(" * Hardware stencil buffer: " + yesNo(RSC_HWSTENCIL));
    if (hasCapability(RSC_HWSTENCIL)) {
        line("   - Stencil depth: " + number(getStencilBufferBitDepth()));
        line("   - Two sided stencil support: " + yesNo(RSC_TWO_SIDED_STENCIL));
        line("   - Wrap stencil values: " + yesNo(RSC_STENCIL_WRAP));
    }
    line(" * 32-bit index buffers: " + yesNo(RSC_32BIT_INDEX));

    // One row per stage keeps its flag, titles and constant counts together, so another stage
    // needs just one more row in the table and the loop prints it in the same form. The fields are
    // filled by position, so their order matters.
    struct ProgramStage {
        Capabilities capability;
        const char* title;
        const char* plural;
        ushort floats, ints, bools;
    };
    const ProgramStage stages[] = {
        {RSC_VERTEX_PROGRAM, "Vertex", "vertex", mVertexProgramConstantFloatCount, mVertexProgramConstantIntCount,
            mVertexProgramConstantBoolCount},
        {RSC_FRAGMENT_PROGRAM, "Fragment", "fragment", mFragmentProgramConstantFloatCount,
            mFragmentProgramConstantIntCount, mFragmentProgramConstantBoolCount},
        {RSC_GEOMETRY_PROGRAM, "Geometry", "geometry", mGeometryProgramConstantFloatCount,
            mGeometryProgramConstantIntCount, mGeometryProgramConstantBoolCount},
        {RSC_TESSELLATION_HULL_PROGRAM, "Tessellation hull", "tessellation hull",
            mTessellationHullProgramConstantFloatCount, mTessellationHullProgramConstantIntCount,
            mTessellationHullProgramConstantBoolCount},
        {RSC_TESSELLATION_DOMAIN_PROGRAM, "Tessellation domain", "tessellation domain",
            mTessellationDomainProgramConstantFloatCount, mTessellationDomainProgramConstantIntCount,
            mTessellationDomainProgramConstantBoolCount},
        {RSC_COMPUTE_PROGRAM, "Compute", "compute", mComputeProgramConstantFloatCount, mComputeProgramConstantIntCount,
            mComputeProgramConstantBoolCount},
    };
    for (const ProgramStage& s : stages) {
        // The leading String is needed, because two plain character pointers cannot be joined with
        // +.
        line(String(" * ") + s.title + " programs: " + yesNo(s.capability));
        line(String(" * Number of floating-point constants for ") + s.plural + " programs: " + number(s.floats));
        line(String(" * Number of integer constants for ") + s.plural + " programs: " + number(s.ints));
        line(String(" * Number of boolean constants for ") + s.plural + " programs: " + number(s.bools));
    }

    String profiles = " * Supported Shader Profiles:";
    // With no profiles the heading is still logged, on its own.
    for (const String& p : mSupportedShaderProfiles)
        profiles += " " + p;
    line(profiles);

    line(" * Texture Compression: " + yesNo(RSC_TEXTURE_COMPRESSION));
    if (hasCapability(RSC_TEXTURE_COMPRESSION)) {
        line("   - DXT: " + yesNo(RSC_TEXTURE_COMPRESSION_DXT));
        line("   - VTC: " + yesNo(RSC_TEXTURE_COMPRESSION_VTC));
        line("   - PVRTC: " + yesNo(RSC_TEXTURE_COMPRESSION_PVRTC));
        line("   - ATC: " + yesNo(RSC_TEXTURE_COMPRESSION_ATC));
        line("   - ETC1: " + yesNo(RSC_TEXTURE_COMPRESSION_ETC1));
        line("   - ETC2: " + yesNo(RSC_TEXTURE_COMPRESSION_ETC2));
        line("   - BC4/BC5: " + yesNo(RSC_TEXTURE_COMPRESSION_BC4_BC5));
        line("   - BC6H/BC7: " + yesNo(RSC_TEXTURE_COMPRESSION_BC6H_BC7));
        line("   - ASTC: " + yesNo(RSC_TEXTURE_COMPRESSION_ASTC));
        line("   - Mipmaps for compressed formats: " + yesNo(RSC_AUTOMIPMAP_COMPRESSED));
    }
    line(" * Hardware Occlusion Query: " + yesNo(RSC_HWOCCLUSION));
    line(" * User clip planes: " + yesNo(RSC_USER_CLIP_PLANES));
    line(" * VET_UBYTE4 vertex element type: " + yesNo(RSC_VERTEX_FORMAT_UBYTE4));
    line(" * Infinite far plane projection: " + yesNo(RSC_INFINITE_FAR_PLANE));
    line(" * Hardware render-to-texture: " + yesNo(RSC_HWRENDER_TO_TEXTURE));
    line(" * Floating point textures: " + yesNo(RSC_TEXTURE_FLOAT));
    line(" * Non-power-of-two textures: " + yesNo(RSC_NON_POWER_OF_2_TEXTURES));
    line(" * 1d textures: " + yesNo(RSC_TEXTURE_1D));
    line(" * Volume textures: " + yesNo(RSC_TEXTURE_3D));
    line(" * Multiple Render Targets: " + number(getNumMultiRenderTargets()));
    line(" * Point Sprites: " + yesNo(RSC_POINT_SPRITES));
    line(" * Wide Lines: " + yesNo(RSC_WIDE_LINES));
    line(" * Extended point parameters: " + yesNo(RSC_POINT_EXTENDED_PARAMETERS));
    if (hasCapability(RSC_POINT_SPRITES))
        line(" * Max Point Size: " + StringConverter::toString(getMaxPointSize()));
    line(" * Vertex texture fetch: " + yesNo(RSC_VERTEX_TEXTURE_FETCH));
    line(" * Number of texture units: " + number(getNumTextureUnits()));
    line(" * Number of vertex attributes: " + number(getNumVertexAttributes()));
    line(" * Stencil buffer depth: " + number(getStencilBufferBitDepth()));
    line(" * Number of vertex blend matrices: " + number(getNumVertexBlendMatrices()));
    if (hasCapability(RSC_VERTEX_TEXTURE_FETCH)) {
        line("   - Max vertex textures: " + number(getNumVertexTextureUnits()));
        line("   - Vertex textures shared: " + StringConverter::toString(getVertexTextureUnitsShared(), true));
    }
    line(" * Render to Vertex Buffer : " + yesNo(RSC_HWRENDER_TO_VERTEX_BUFFER));
    line(" * Hardware Atomic Counters: " + yesNo(RSC_ATOMIC_COUNTERS));
    line(" * Vertex buffer instance data: " + yesNo(RSC_VERTEX_BUFFER_INSTANCE_DATA));
    line(" * Advanced blend operations: " + yesNo(RSC_ADVANCED_BLEND_OPERATIONS));

    // These entries concern one API family, so they are left out when that category is not
    // relevant to the record.
    if (isCategoryRelevant(CAPS_CATEGORY_GL)) {
        line(" * PBuffer support: " + yesNo(RSC_PBUFFER));
        line(" * Vertex Array Objects: " + yesNo(RSC_VAO));
        line(" * Separate shader objects: " + yesNo(RSC_SEPARATE_SHADER_OBJECTS));
        line(" * GLSL SSO redeclare interface block: " + yesNo(RSC_GLSL_SSO_REDECLARE));
        line(" * Debugging/ profiling events: " + yesNo(RSC_DEBUG));
        line(" * Map buffer storage: " + yesNo(RSC_MAPBUFFER));
    }
    if (isCategoryRelevant(CAPS_CATEGORY_D3D))
        line(" * DirectX per stage constants: " + yesNo(RSC_PERSTAGECONSTANT));
}

} // namespace Vesk
