/*
 * Describes what a render system and its device support: yes/no capability bits, numeric limits,
 * shader profile names and the identity of device and driver. A capability value packs a category
 * index and a bit, and the methods that set, clear and test it unpack it to pick one word of a
 * small array and one bit in that word. Limits live in fields of their own, and the inline setters
 * neither check ranges nor link a limit to its bit, so code that fills the object sets both. Text
 * forms of the driver version and vendor are parsed into typed values before they are stored.
 */
#ifndef VESK_RENDER_SYSTEM_CAPABILITIES_H
#define VESK_RENDER_SYSTEM_CAPABILITIES_H

#include "VeskPrerequisites.h"

#include <set>

namespace Vesk {

/// Groups of capabilities; each has its own 28-bit word of capability bits.
enum CapabilitiesCategory {
    // The number is used twice: as the top 4 bits of each capability value and as a direct index
    // into `mCapabilities` and `mCategoryRelevant`. Renumbering a category therefore changes
    // capability values and array positions together.
    CAPS_CATEGORY_COMMON = 0,
    CAPS_CATEGORY_COMMON_2 = 1,
    CAPS_CATEGORY_D3D = 2,
    CAPS_CATEGORY_GL = 3,
    // Sizes both per-category arrays, so it has to stay one above the last real category. The
    // 4-bit field could encode categories up to 15, but only 0 to 3 have an array slot. This value
    // itself is not a valid index.
    CAPS_CATEGORY_COUNT = 4
};

/// A capability value holds its category in the top 4 bits and one bit of that category below.
#define VESK_CAPS_VALUE(category, bit) ((uint32(category) << 28) | uint32(bit))

/// What a render system and its device may offer. The values are fixed: capability files name them by
/// keyword, and the keyword table maps each keyword to its value.
enum Capabilities : uint32 {
    // With category 0 the top bits are zero, so the value is just the bit: here 0x00000002. Bits 0
    // and 6 have no name in this category.
    RSC_AUTOMIPMAP_COMPRESSED = VESK_CAPS_VALUE(CAPS_CATEGORY_COMMON, 1 << 1),
    RSC_ANISOTROPY = VESK_CAPS_VALUE(CAPS_CATEGORY_COMMON, 1 << 2),
    RSC_DOT3 = VESK_CAPS_VALUE(CAPS_CATEGORY_COMMON, 1 << 3),
    RSC_CUBEMAPPING = VESK_CAPS_VALUE(CAPS_CATEGORY_COMMON, 1 << 4),
    RSC_HWSTENCIL = VESK_CAPS_VALUE(CAPS_CATEGORY_COMMON, 1 << 5),
    // This compression format sits in the first common category, while the other formats are in
    // the second. Code that walks compression formats by category has to look at both words.
    RSC_TEXTURE_COMPRESSION_ASTC = VESK_CAPS_VALUE(CAPS_CATEGORY_COMMON, 1 << 7),
    RSC_32BIT_INDEX = VESK_CAPS_VALUE(CAPS_CATEGORY_COMMON, 1 << 8),
    RSC_VERTEX_PROGRAM = VESK_CAPS_VALUE(CAPS_CATEGORY_COMMON, 1 << 9),
    RSC_FRAGMENT_PROGRAM = VESK_CAPS_VALUE(CAPS_CATEGORY_COMMON, 1 << 10),
    RSC_SCISSOR_TEST = VESK_CAPS_VALUE(CAPS_CATEGORY_COMMON, 1 << 11),
    RSC_TWO_SIDED_STENCIL = VESK_CAPS_VALUE(CAPS_CATEGORY_COMMON, 1 << 12),
    RSC_STENCIL_WRAP = VESK_CAPS_VALUE(CAPS_CATEGORY_COMMON, 1 << 13),
    RSC_HWOCCLUSION = VESK_CAPS_VALUE(CAPS_CATEGORY_COMMON, 1 << 14),
    RSC_USER_CLIP_PLANES = VESK_CAPS_VALUE(CAPS_CATEGORY_COMMON, 1 << 15),
    RSC_VERTEX_FORMAT_UBYTE4 = VESK_CAPS_VALUE(CAPS_CATEGORY_COMMON, 1 << 16),
    RSC_INFINITE_FAR_PLANE = VESK_CAPS_VALUE(CAPS_CATEGORY_COMMON, 1 << 17),
    RSC_HWRENDER_TO_TEXTURE = VESK_CAPS_VALUE(CAPS_CATEGORY_COMMON, 1 << 18),
    RSC_TEXTURE_FLOAT = VESK_CAPS_VALUE(CAPS_CATEGORY_COMMON, 1 << 19),
    RSC_NON_POWER_OF_2_TEXTURES = VESK_CAPS_VALUE(CAPS_CATEGORY_COMMON, 1 << 20),
    RSC_TEXTURE_3D = VESK_CAPS_VALUE(CAPS_CATEGORY_COMMON, 1 << 21),
    RSC_POINT_SPRITES = VESK_CAPS_VALUE(CAPS_CATEGORY_COMMON, 1 << 22),
    RSC_POINT_EXTENDED_PARAMETERS = VESK_CAPS_VALUE(CAPS_CATEGORY_COMMON, 1 << 23),
    RSC_VERTEX_TEXTURE_FETCH = VESK_CAPS_VALUE(CAPS_CATEGORY_COMMON, 1 << 24),
    RSC_MIPMAP_LOD_BIAS = VESK_CAPS_VALUE(CAPS_CATEGORY_COMMON, 1 << 25),
    RSC_GEOMETRY_PROGRAM = VESK_CAPS_VALUE(CAPS_CATEGORY_COMMON, 1 << 26),
    // Bit 27 is the highest one a category can hold. A shift of 28 would spill into the category
    // field and make the value point to another word, so further common capabilities need the
    // second category.
    RSC_HWRENDER_TO_VERTEX_BUFFER = VESK_CAPS_VALUE(CAPS_CATEGORY_COMMON, 1 << 27),

    // The general compression bit and the bits for single formats are independent: setting
    // `RSC_TEXTURE_COMPRESSION_DXT` does not set this one. Code that reports a format sets both if
    // callers are to find either.
    RSC_TEXTURE_COMPRESSION = VESK_CAPS_VALUE(CAPS_CATEGORY_COMMON_2, 1 << 0),
    RSC_TEXTURE_COMPRESSION_DXT = VESK_CAPS_VALUE(CAPS_CATEGORY_COMMON_2, 1 << 1),
    RSC_TEXTURE_COMPRESSION_VTC = VESK_CAPS_VALUE(CAPS_CATEGORY_COMMON_2, 1 << 2),
    RSC_TEXTURE_COMPRESSION_PVRTC = VESK_CAPS_VALUE(CAPS_CATEGORY_COMMON_2, 1 << 3),
    RSC_TEXTURE_COMPRESSION_ATC = VESK_CAPS_VALUE(CAPS_CATEGORY_COMMON_2, 1 << 4),
    RSC_TEXTURE_COMPRESSION_ETC1 = VESK_CAPS_VALUE(CAPS_CATEGORY_COMMON_2, 1 << 5),
    RSC_TEXTURE_COMPRESSION_ETC2 = VESK_CAPS_VALUE(CAPS_CATEGORY_COMMON_2, 1 << 6),
    RSC_TEXTURE_COMPRESSION_BC4_BC5 = VESK_CAPS_VALUE(CAPS_CATEGORY_COMMON_2, 1 << 7),
    RSC_TEXTURE_COMPRESSION_BC6H_BC7 = VESK_CAPS_VALUE(CAPS_CATEGORY_COMMON_2, 1 << 8),
    RSC_FIXED_FUNCTION = VESK_CAPS_VALUE(CAPS_CATEGORY_COMMON_2, 1 << 9),
    /// Vertex buffers may carry per-instance data (a step rate other than per vertex).
    RSC_VERTEX_BUFFER_INSTANCE_DATA = VESK_CAPS_VALUE(CAPS_CATEGORY_COMMON_2, 1 << 10),
    /// Blend operations other than add (subtract, reverse subtract, min, max).
    RSC_ADVANCED_BLEND_OPERATIONS = VESK_CAPS_VALUE(CAPS_CATEGORY_COMMON_2, 1 << 11),
    // Numbering jumps from bit 11 to bit 20 here; bits 12 to 19 have no name in this category, nor
    // do 24 and 27.
    RSC_TEXTURE_1D = VESK_CAPS_VALUE(CAPS_CATEGORY_COMMON_2, 1 << 20),
    // Hull and domain stages have separate bits, and a test for one says nothing about the other.
    RSC_TESSELLATION_HULL_PROGRAM = VESK_CAPS_VALUE(CAPS_CATEGORY_COMMON_2, 1 << 21),
    RSC_TESSELLATION_DOMAIN_PROGRAM = VESK_CAPS_VALUE(CAPS_CATEGORY_COMMON_2, 1 << 22),
    RSC_COMPUTE_PROGRAM = VESK_CAPS_VALUE(CAPS_CATEGORY_COMMON_2, 1 << 23),
    RSC_ATOMIC_COUNTERS = VESK_CAPS_VALUE(CAPS_CATEGORY_COMMON_2, 1 << 25),
    RSC_WIDE_LINES = VESK_CAPS_VALUE(CAPS_CATEGORY_COMMON_2, 1 << 26),

    // Category 2 gives 0x20000001. It shares its low bit with `RSC_PBUFFER`, 0x30000001, and only
    // the category keeps the two apart, so values must not be compared or stored after their top 4
    // bits are masked off.
    RSC_PERSTAGECONSTANT = VESK_CAPS_VALUE(CAPS_CATEGORY_D3D, 1 << 0),

    RSC_PBUFFER = VESK_CAPS_VALUE(CAPS_CATEGORY_GL, 1 << 0),
    RSC_SEPARATE_SHADER_OBJECTS = VESK_CAPS_VALUE(CAPS_CATEGORY_GL, 1 << 1),
    RSC_VAO = VESK_CAPS_VALUE(CAPS_CATEGORY_GL, 1 << 2),
    RSC_GLSL_SSO_REDECLARE = VESK_CAPS_VALUE(CAPS_CATEGORY_GL, 1 << 3),
    RSC_DEBUG = VESK_CAPS_VALUE(CAPS_CATEGORY_GL, 1 << 4),
    RSC_MAPBUFFER = VESK_CAPS_VALUE(CAPS_CATEGORY_GL, 1 << 5)
};

/// A driver version, major.minor.release.build.
class VESK_EXPORT DriverVersion {
public:
    DriverVersion() = default;
    // At least two numbers are required, so a single int never converts to a version by accident.
    // `DriverVersion(4, 6)` is 4.6.0.0.
    DriverVersion(int majorVersion, int minorVersion, int releaseVersion = 0, int buildVersion = 0)
        : major(majorVersion), minor(minorVersion), release(releaseVersion), build(buildVersion)
    {
    }

    /// The four numbers joined by ".".
    String toString() const;
    /// Splits on "." and reads each part present as an integer; parts that are absent become 0.
    void fromString(const String& versionString);

    bool operator==(const DriverVersion& rhs) const
    {
        return major == rhs.major && minor == rhs.minor && release == rhs.release && build == rhs.build;
    }
    bool operator!=(const DriverVersion& rhs) const { return !(*this == rhs); }

    int major = 0;
    int minor = 0;
    int release = 0;
    int build = 0;
};

/// The maker of the graphics device. The names are used in capability files, material rules and logs.
enum GPUVendor {
    // Zero doubles as the default of `mVendor` and as the result for a name that is not
    // recognised, so the two cases can't be told apart afterwards.
    GPU_UNKNOWN = 0,
    GPU_NVIDIA = 1,
    GPU_AMD = 2,
    GPU_INTEL = 3,
    GPU_IMAGINATION_TECHNOLOGIES = 4,
    GPU_APPLE = 5,
    GPU_NOKIA = 6,
    GPU_MS_SOFTWARE = 7,
    GPU_MS_WARP = 8,
    GPU_ARM = 9,
    GPU_QUALCOMM = 10,
    GPU_MOZILLA = 11,
    GPU_WEBKIT = 12,
    // One above the last vendor, not a vendor itself. A new vendor is inserted before it and this
    // number raised by one.
    GPU_VENDOR_COUNT = 13
};

/// What a render system and its device can do: capability bits in four categories, counts and limits,
/// the supported shader profiles and the identity of the device. A render system fills one when it starts;
/// capability files describe others, so that a render system can be made to behave as a chosen device.
class VESK_EXPORT RenderSystemCapabilities {
public:
    // A `std::set` keeps the names unique and sorted, so walking the profiles gives the same order
    // whatever order they were added in.
    typedef std::set<String> ShaderProfiles;

    RenderSystemCapabilities();
    // Virtual, so a derived class can be deleted through a pointer to this one. Declaring it also
    // suppresses the implicit move operations, so returning or assigning an object may copy its
    // strings and profile set.
    virtual ~RenderSystemCapabilities();

    // The shift picks the word and the mask drops the category bits before the test. For
    // `RSC_VAO`, 0x30000004, that is word 3 and bit 0x4. Two values of one category joined with |
    // would give true if either is set; values of different categories must not be joined, because
    // their category bits would mix.
    bool hasCapability(Capabilities c) const { return (mCapabilities[c >> 28] & c & 0x0FFFFFFFu) != 0; }
    // Adds the bit and leaves the others in the word alone, so repeating the call has no effect.
    // The category has to be below `CAPS_CATEGORY_COUNT`, as the index is not checked. Relevance
    // of the category is not consulted either.
    void setCapability(Capabilities c) { mCapabilities[c >> 28] |= (c & 0x0FFFFFFFu); }
    // Masking comes before the inversion, so only the capability's own bit is cleared. Without the
    // mask, the category bits would be inverted too; that would do no harm only because stored
    // words never use their top 4 bits.
    void unsetCapability(Capabilities c) { mCapabilities[c >> 28] &= ~(c & 0x0FFFFFFFu); }
    /// True for the Direct3D and OpenGL categories.
    bool isCapabilityRenderSystemSpecific(Capabilities c) const
    {
        // Depends on the value alone, not on whether the capability is set: `RSC_PERSTAGECONSTANT`
        // gives 2 and so true, `RSC_COMPUTE_PROGRAM` gives 1 and so false.
        const uint32 category = c >> 28;
        return category == CAPS_CATEGORY_D3D || category == CAPS_CATEGORY_GL;
    }
    // Relevance is a separate flag beside the bits. Turning it off keeps the bits of the category,
    // and `hasCapability` still reports them, so a caller that cares has to ask
    // `isCategoryRelevant` as well.
    void setCategoryRelevant(CapabilitiesCategory category, bool relevant) { mCategoryRelevant[category] = relevant; }
    bool isCategoryRelevant(CapabilitiesCategory category) const { return mCategoryRelevant[category]; }

    // Adding a name that is already there changes nothing, and removing an absent one is harmless.
    void addShaderProfile(const String& profile) { mSupportedShaderProfiles.insert(profile); }
    void removeShaderProfile(const String& profile) { mSupportedShaderProfiles.erase(profile); }
    // The match is exact, including case, unlike the lookup of vendor names.
    bool isShaderProfileSupported(const String& profile) const { return mSupportedShaderProfiles.count(profile) != 0; }
    // Refers to the live set, so later additions and removals show through it, and it must not
    // outlive this object.
    const ShaderProfiles& getSupportedShaderProfiles() const { return mSupportedShaderProfiles; }

    void setDriverVersion(const DriverVersion& version) { mDriverVersion = version; }
    const DriverVersion& getDriverVersion() const { return mDriverVersion; }
    void parseDriverVersionFromString(const String& versionString);
    /// Compares major, then minor, then release, then build.
    bool isDriverOlderThanVersion(const DriverVersion& v) const;

    void setVendor(GPUVendor vendor) { mVendor = vendor; }
    GPUVendor getVendor() const { return mVendor; }
    /// Sets the vendor named by the text, `GPU_UNKNOWN` when it names none.
    void parseVendorFromString(const String& vendorString) { setVendor(vendorFromString(vendorString)); }
    /// Case does not matter; an unknown name gives `GPU_UNKNOWN`.
    static GPUVendor vendorFromString(const String& vendorString);
    /// "unknown", "nvidia", "amd" and so on; "unknown" for values out of range.
    static String vendorToString(GPUVendor vendor);

    void setDeviceName(const String& name) { mDeviceName = name; }
    const String& getDeviceName() const { return mDeviceName; }
    void setRenderSystemName(const String& name) { mRenderSystemName = name; }
    const String& getRenderSystemName() const { return mRenderSystemName; }

    void setNumTextureUnits(ushort num) { mNumTextureUnits = num; }
    ushort getNumTextureUnits() const { return mNumTextureUnits; }
    void setStencilBufferBitDepth(ushort num) { mStencilBufferBitDepth = num; }
    ushort getStencilBufferBitDepth() const { return mStencilBufferBitDepth; }
    void setNumVertexBlendMatrices(ushort num) { mNumVertexBlendMatrices = num; }
    ushort getNumVertexBlendMatrices() const { return mNumVertexBlendMatrices; }
    void setNumMultiRenderTargets(ushort num) { mNumMultiRenderTargets = num; }
    ushort getNumMultiRenderTargets() const { return mNumMultiRenderTargets; }

    // The constant counts below are kept per program stage and per type, each on its own. They are
    // ushort, so a larger number reported by a driver has to be clamped before the call: with 16
    // bits, 65536 would be stored as 0.
    void setVertexProgramConstantFloatCount(ushort c) { mVertexProgramConstantFloatCount = c; }
    ushort getVertexProgramConstantFloatCount() const { return mVertexProgramConstantFloatCount; }
    void setVertexProgramConstantIntCount(ushort c) { mVertexProgramConstantIntCount = c; }
    ushort getVertexProgramConstantIntCount() const { return mVertexProgramConstantIntCount; }
    void setVertexProgramConstantBoolCount(ushort c) { mVertexProgramConstantBoolCount = c; }
    ushort getVertexProgramConstantBoolCount() const { return mVertexProgramConstantBoolCount; }
    void setGeometryProgramConstantFloatCount(ushort c) { mGeometryProgramConstantFloatCount = c; }
    ushort getGeometryProgramConstantFloatCount() const { return mGeometryProgramConstantFloatCount; }
    void setGeometryProgramConstantIntCount(ushort c) { mGeometryProgramConstantIntCount = c; }
    ushort getGeometryProgramConstantIntCount() const { return mGeometryProgramConstantIntCount; }
    void setGeometryProgramConstantBoolCount(ushort c) { mGeometryProgramConstantBoolCount = c; }
    ushort getGeometryProgramConstantBoolCount() const { return mGeometryProgramConstantBoolCount; }
    void setFragmentProgramConstantFloatCount(ushort c) { mFragmentProgramConstantFloatCount = c; }
    ushort getFragmentProgramConstantFloatCount() const { return mFragmentProgramConstantFloatCount; }
    void setFragmentProgramConstantIntCount(ushort c) { mFragmentProgramConstantIntCount = c; }
    ushort getFragmentProgramConstantIntCount() const { return mFragmentProgramConstantIntCount; }
    void setFragmentProgramConstantBoolCount(ushort c) { mFragmentProgramConstantBoolCount = c; }
    ushort getFragmentProgramConstantBoolCount() const { return mFragmentProgramConstantBoolCount; }
    void setTessellationHullProgramConstantFloatCount(ushort c) { mTessellationHullProgramConstantFloatCount = c; }
    ushort getTessellationHullProgramConstantFloatCount() const { return mTessellationHullProgramConstantFloatCount; }
    void setTessellationHullProgramConstantIntCount(ushort c) { mTessellationHullProgramConstantIntCount = c; }
    ushort getTessellationHullProgramConstantIntCount() const { return mTessellationHullProgramConstantIntCount; }
    void setTessellationHullProgramConstantBoolCount(ushort c) { mTessellationHullProgramConstantBoolCount = c; }
    ushort getTessellationHullProgramConstantBoolCount() const { return mTessellationHullProgramConstantBoolCount; }
    void setTessellationDomainProgramConstantFloatCount(ushort c) { mTessellationDomainProgramConstantFloatCount = c; }
    ushort getTessellationDomainProgramConstantFloatCount() const
    {
        return mTessellationDomainProgramConstantFloatCount;
    }
    void setTessellationDomainProgramConstantIntCount(ushort c) { mTessellationDomainProgramConstantIntCount = c; }
    ushort getTessellationDomainProgramConstantIntCount() const { return mTessellationDomainProgramConstantIntCount; }
    void setTessellationDomainProgramConstantBoolCount(ushort c) { mTessellationDomainProgramConstantBoolCount = c; }
    ushort getTessellationDomainProgramConstantBoolCount() const { return mTessellationDomainProgramConstantBoolCount; }
    void setComputeProgramConstantFloatCount(ushort c) { mComputeProgramConstantFloatCount = c; }
    ushort getComputeProgramConstantFloatCount() const { return mComputeProgramConstantFloatCount; }
    void setComputeProgramConstantIntCount(ushort c) { mComputeProgramConstantIntCount = c; }
    ushort getComputeProgramConstantIntCount() const { return mComputeProgramConstantIntCount; }
    void setComputeProgramConstantBoolCount(ushort c) { mComputeProgramConstantBoolCount = c; }
    ushort getComputeProgramConstantBoolCount() const { return mComputeProgramConstantBoolCount; }

    void setMaxPointSize(Real s) { mMaxPointSize = s; }
    Real getMaxPointSize() const { return mMaxPointSize; }
    // Qualifies `RSC_NON_POWER_OF_2_TEXTURES` without changing it. Reading this flag alone is not
    // enough, since false is also the default when the capability is absent.
    void setNonPOW2TexturesLimited(bool l) { mNonPOW2TexturesLimited = l; }
    bool getNonPOW2TexturesLimited() const { return mNonPOW2TexturesLimited; }
    // Independent of the `RSC_ANISOTROPY` bit; the default of 0 stays until a limit is set, even
    // if the bit is on.
    void setMaxSupportedAnisotropy(Real s) { mMaxSupportedAnisotropy = s; }
    Real getMaxSupportedAnisotropy() const { return mMaxSupportedAnisotropy; }
    void setNumVertexTextureUnits(ushort n) { mNumVertexTextureUnits = n; }
    ushort getNumVertexTextureUnits() const { return mNumVertexTextureUnits; }
    // Only records the flag; neither `mNumTextureUnits` nor `mNumVertexTextureUnits` is adjusted,
    // so a caller that budgets units has to take the sharing into account.
    void setVertexTextureUnitsShared(bool shared) { mVertexTextureUnitsShared = shared; }
    bool getVertexTextureUnitsShared() const { return mVertexTextureUnitsShared; }
    // Takes an int, unlike the ushort counts around it, so values above 65535 are kept whole.
    void setGeometryProgramNumOutputVertices(int numOutputVertices)
    {
        mGeometryProgramNumOutputVertices = numOutputVertices;
    }
    int getGeometryProgramNumOutputVertices() const { return mGeometryProgramNumOutputVertices; }
    void setNumVertexAttributes(ushort num) { mNumVertexAttributes = num; }
    ushort getNumVertexAttributes() const { return mNumVertexAttributes; }

    /// Writes the capability report, one line at a time at normal level; nothing without a log.
    void log(Log* pLog) const;

private:
    DriverVersion mDriverVersion;
    GPUVendor mVendor = GPU_UNKNOWN;
    ushort mNumTextureUnits = 0;
    ushort mStencilBufferBitDepth = 0;
    ushort mNumVertexBlendMatrices = 0;
    // One word per category, indexed by the top 4 bits of a capability value. All start at zero,
    // so a capability is absent until it is set explicitly.
    uint32 mCapabilities[CAPS_CATEGORY_COUNT] = {0, 0, 0, 0};
    // The order follows the category numbers: both common categories start relevant, Direct3D and
    // OpenGL do not until `setCategoryRelevant` turns one on. A category added to the enum but not
    // to this list would start as false.
    bool mCategoryRelevant[CAPS_CATEGORY_COUNT] = {true, true, false, false};
    String mDeviceName;
    String mRenderSystemName;
    // Zero in these counts is what an object reports before it is filled, and it can't be told
    // from a stage that offers no constants.
    ushort mVertexProgramConstantFloatCount = 0;
    ushort mVertexProgramConstantIntCount = 0;
    ushort mVertexProgramConstantBoolCount = 0;
    ushort mGeometryProgramConstantFloatCount = 0;
    ushort mGeometryProgramConstantIntCount = 0;
    ushort mGeometryProgramConstantBoolCount = 0;
    ushort mFragmentProgramConstantFloatCount = 0;
    ushort mFragmentProgramConstantIntCount = 0;
    ushort mFragmentProgramConstantBoolCount = 0;
    // Starts at 1 rather than 0, so an object nobody has filled still reports a single render
    // target.
    ushort mNumMultiRenderTargets = 1;
    Real mMaxPointSize = 0;
    bool mNonPOW2TexturesLimited = false;
    Real mMaxSupportedAnisotropy = 0;
    ushort mNumVertexTextureUnits = 0;
    bool mVertexTextureUnitsShared = false;
    int mGeometryProgramNumOutputVertices = 0;
    ShaderProfiles mSupportedShaderProfiles;
    ushort mTessellationHullProgramConstantFloatCount = 0;
    ushort mTessellationHullProgramConstantIntCount = 0;
    ushort mTessellationHullProgramConstantBoolCount = 0;
    ushort mTessellationDomainProgramConstantFloatCount = 0;
    ushort mTessellationDomainProgramConstantIntCount = 0;
    ushort mTessellationDomainProgramConstantBoolCount = 0;
    ushort mComputeProgramConstantFloatCount = 0;
    ushort mComputeProgramConstantIntCount = 0;
    ushort mComputeProgramConstantBoolCount = 0;
    // Also starts at 1, unlike the constant counts, so an unfilled object reports one vertex
    // attribute.
    ushort mNumVertexAttributes = 1;
};

} // namespace Vesk

#endif
