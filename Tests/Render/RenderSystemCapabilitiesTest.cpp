/*
 * Checks a render system's capability record on its own and on its way through the .rendercaps
 * text format and the log report. Text goes from parse() through the manager's stream parser into
 * capability objects that the tests look up by block name, while errors() reads back what the
 * parser logged as critical. One keyword table drives the bit, parser and writer checks, so a
 * capability missing from it goes untested there. The writer and report tests share one filled-in
 * object with known values. The fixture's manager must exist before any text is parsed.
 */
#include <VeskDataStream.h>
#include <VeskException.h>
#include <VeskRenderSystemCapabilities.h>
#include <VeskRenderSystemCapabilitiesManager.h>
#include <VeskRenderSystemCapabilitiesSerializer.h>

#include "VeskTestSupport.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

using namespace Vesk;

namespace {

// Every capability keyword of the file format with its value.
struct KeywordValue {
    const char* keyword;
    // A raw number, cast to Capabilities where it is used, so the tests check the enum's numeric
    // values instead of following them.
    uint32 value;
};
// The top hex digit of the eight-digit value is the category and the rest is the bit within it:
// vertex_program is 0x00000200 and fixed_function 0x10000200, the same bit in two categories.
// Values must be unique, because the keyword test expects a parsed keyword to set its own entry
// and no other.
const KeywordValue kCapabilityKeywords[] = {
    {"fixed_function", 0x10000200},
    {"anisotropy", 0x4},
    {"dot3", 0x8},
    {"cubemapping", 0x10},
    {"hwstencil", 0x20},
    {"32bit_index", 0x100},
    {"vertex_program", 0x200},
    {"geometry_program", 0x4000000},
    {"fragment_program", 0x400},
    {"tessellation_hull_program", 0x10200000},
    {"tessellation_domain_program", 0x10400000},
    {"compute_program", 0x10800000},
    {"scissor_test", 0x800},
    {"two_sided_stencil", 0x1000},
    {"stencil_wrap", 0x2000},
    {"hwocclusion", 0x4000},
    {"user_clip_planes", 0x8000},
    {"vertex_format_ubyte4", 0x10000},
    {"texture_compression_etc2", 0x10000040},
    {"texture_compression_bc4_bc5", 0x10000080},
    {"texture_compression_bc6h_bc7", 0x10000100},
    {"texture_compression_astc", 0x80},
    {"automipmap_compressed", 0x2},
    {"glsl_sso_redeclare", 0x30000008},
    {"mapbuffer", 0x30000020},
    {"infinite_far_plane", 0x20000},
    {"hwrender_to_texture", 0x40000},
    {"texture_float", 0x80000},
    {"non_power_of_2_textures", 0x100000},
    {"texture_3d", 0x200000},
    {"texture_1d", 0x10100000},
    {"point_sprites", 0x400000},
    {"wide_lines", 0x14000000},
    {"point_extended_parameters", 0x800000},
    {"vertex_texture_fetch", 0x1000000},
    {"mipmap_lod_bias", 0x2000000},
    {"atomic_counters", 0x12000000},
    {"texture_compression", 0x10000001},
    {"texture_compression_dxt", 0x10000002},
    {"texture_compression_vtc", 0x10000004},
    {"texture_compression_pvrtc", 0x10000008},
    {"texture_compression_atc", 0x10000010},
    {"texture_compression_etc1", 0x10000020},
    {"hwrender_to_vertex_buffer", 0x8000000},
    {"pbuffer", 0x30000001},
    {"perstageconstant", 0x20000001},
    {"vao", 0x30000004},
    {"separate_shader_objects", 0x30000002},
    {"debug", 0x30000010},
    // Per-instance vertex data and blend operations other than add, in free bits of the second category.
    {"vertex_buffer_instance_data", 0x10000400},
    {"advanced_blend_operations", 0x10000800},
};

/// A named stream over a copy of the text.
DataStreamPtr textStream(const String& name, const String& text)
{
    // The block has exactly the text's size and no terminating zero, so a reader has to go by the
    // size passed along. Empty text gives a zero-length block, which new[] allows; the empty-file
    // case relies on that.
    uchar* block = new uchar[text.size()];
    std::memcpy(block, text.data(), text.size());
    return DataStreamPtr(new MemoryDataStream(name, block, text.size(), true, true));
}

} // namespace

// A fixture type is named by the test classes gtest makes, so it must not be file-local.
class RenderCapsFileTest : public VeskTest::QuietLogFixture {
protected:
    // The base fixture is set up before the manager is made and torn down after it is deleted, so
    // the manager lives entirely within the base's log set-up.
    void SetUp() override
    {
        QuietLogFixture::SetUp();
        // The serializer is never handed this object but needs it to exist: ParsingNeedsTheManager
        // deletes it, and parsing then throws.
        mManager = new RenderSystemCapabilitiesManager();
    }
    void TearDown() override
    {
        // May be null here, since ParsingNeedsTheManager deletes the manager itself; deleting null
        // does nothing.
        delete mManager;
        QuietLogFixture::TearDown();
    }

    // Runs the text through the manager as if it were a file called name, which is the name that
    // turns up in error messages. Blocks from earlier calls stay registered in the manager; just
    // the captured log starts afresh.
    void parse(const String& name, const String& text)
    {
        // Without this, errors() would also return the messages of earlier parses in the same
        // test.
        mCapture->clear();
        DataStreamPtr stream = textStream(name, text);
        mManager->parseCapabilitiesFromStream(stream);
    }

    /// The critical messages of the last parse.
    std::vector<String> errors() const
    {
        // Messages keep their logged order, so tests can compare the whole list. Warnings, such as
        // the one for a block defined twice, are filtered out by the level.
        std::vector<String> out;
        for (const auto& e : mCapture->entries())
            if (e.level == MSG_CRITICAL)
                out.push_back(e.message);
        return out;
    }

    // Owned by the fixture. Tests look parsed capabilities up through it and do not delete the
    // pointers they get.
    RenderSystemCapabilitiesManager* mManager = nullptr;
};

// Works on a bare object without parser or log: what a new one holds, and that changing one bit
// leaves its twin in another category alone.
TEST(RenderSystemCapabilities, BitsLiveInTheirCategory)
{
    RenderSystemCapabilities caps;
    for (const KeywordValue& k : kCapabilityKeywords)
        EXPECT_FALSE(caps.hasCapability(static_cast<Capabilities>(k.value))) << k.keyword;

    // 0x200 against 0x10000200: a test that masked off the category digit would report both as set
    // after this call.
    caps.setCapability(RSC_VERTEX_PROGRAM);
    EXPECT_TRUE(caps.hasCapability(RSC_VERTEX_PROGRAM));
    // Same low bits, other category.
    EXPECT_FALSE(caps.hasCapability(RSC_FIXED_FUNCTION));
    caps.setCapability(RSC_FIXED_FUNCTION);
    EXPECT_TRUE(caps.hasCapability(RSC_FIXED_FUNCTION));
    // Clearing has to respect the category too, or the fixed-function bit would go with this one.
    caps.unsetCapability(RSC_VERTEX_PROGRAM);
    EXPECT_FALSE(caps.hasCapability(RSC_VERTEX_PROGRAM));
    EXPECT_TRUE(caps.hasCapability(RSC_FIXED_FUNCTION));

    // Two common categories exist, so a nonzero category digit alone does not make a capability
    // specific: RSC_TEXTURE_1D (0x10100000) is common, while RSC_PERSTAGECONSTANT (0x20000001) and
    // RSC_VAO (0x30000004) are specific.
    EXPECT_FALSE(caps.isCapabilityRenderSystemSpecific(RSC_ANISOTROPY));
    EXPECT_FALSE(caps.isCapabilityRenderSystemSpecific(RSC_TEXTURE_1D));
    EXPECT_TRUE(caps.isCapabilityRenderSystemSpecific(RSC_PERSTAGECONSTANT));
    EXPECT_TRUE(caps.isCapabilityRenderSystemSpecific(RSC_VAO));
    // A new object counts both common categories as relevant; the D3D and GL ones have to be
    // switched on. CapabilityReport depends on this default.
    EXPECT_TRUE(caps.isCategoryRelevant(CAPS_CATEGORY_COMMON));
    EXPECT_TRUE(caps.isCategoryRelevant(CAPS_CATEGORY_COMMON_2));
    EXPECT_FALSE(caps.isCategoryRelevant(CAPS_CATEGORY_D3D));
    EXPECT_FALSE(caps.isCategoryRelevant(CAPS_CATEGORY_GL));
    caps.setCategoryRelevant(CAPS_CATEGORY_GL, true);
    EXPECT_TRUE(caps.isCategoryRelevant(CAPS_CATEGORY_GL));

    // These two counts start at 1, not 0. The parser tests below rely on it to show that a vertex
    // attribute line was not taken over.
    EXPECT_EQ(caps.getNumMultiRenderTargets(), 1);
    EXPECT_EQ(caps.getNumVertexAttributes(), 1);
    EXPECT_EQ(caps.getVendor(), GPU_UNKNOWN);

    caps.addShaderProfile("glsl");
    caps.addShaderProfile("glsl150");
    EXPECT_TRUE(caps.isShaderProfileSupported("glsl150"));
    caps.removeShaderProfile("glsl150");
    EXPECT_FALSE(caps.isShaderProfileSupported("glsl150"));
    EXPECT_EQ(caps.getSupportedShaderProfiles().size(), 1u);
}

// Versions are read from text, with missing parts as zero, and then ordered by the first component
// that differs.
TEST(RenderSystemCapabilities, DriverVersionsCompareComponentByComponent)
{
    DriverVersion v;
    v.fromString("4.6.13.2");
    EXPECT_EQ(v, DriverVersion(4, 6, 13, 2));
    EXPECT_EQ(v.toString(), "4.6.13.2");
    v.fromString("2.1");
    EXPECT_EQ(v, DriverVersion(2, 1, 0, 0));
    EXPECT_EQ(v.toString(), "2.1.0.0");
    v.fromString("");
    EXPECT_EQ(v, DriverVersion());

    RenderSystemCapabilities caps;
    caps.parseDriverVersionFromString("3.2.1.0");
    EXPECT_EQ(caps.getDriverVersion(), DriverVersion(3, 2, 1, 0));
    struct Case {
        DriverVersion other;
        bool older;
    };
    const Case cases[] = {
        {DriverVersion(4, 0, 0, 0), true}, {DriverVersion(2, 9, 9, 9), false}, {DriverVersion(3, 3, 0, 0), true},
        {DriverVersion(3, 1, 9, 9), false}, {DriverVersion(3, 2, 2, 0), true}, {DriverVersion(3, 2, 0, 9), false},
        {DriverVersion(3, 2, 1, 1), true}, {DriverVersion(3, 2, 1, 0), false}, // equal is not older
    };
    for (const Case& c : cases)
        EXPECT_EQ(caps.isDriverOlderThanVersion(c.other), c.older) << c.other.toString();
}

TEST(RenderSystemCapabilities, VendorNames)
{
    // Indexed by the numeric value of GPUVendor, so the order must follow the enum and there must
    // be a name for each value below GPU_VENDOR_COUNT. A new vendor needs its name added at the
    // matching place.
    const char* names[] = {"unknown", "nvidia", "amd", "intel", "imagination technologies", "apple", "nokia",
        "microsoft", "ms warp", "arm", "qualcomm", "mozilla", "webkit"};
    for (int i = 0; i < GPU_VENDOR_COUNT; ++i) {
        EXPECT_EQ(RenderSystemCapabilities::vendorToString(static_cast<GPUVendor>(i)), names[i]);
        EXPECT_EQ(RenderSystemCapabilities::vendorFromString(names[i]), i);
    }
    // Reading a name ignores case. A name that is not known, and a number outside the enum such as
    // 40, both fall back to unknown instead of failing.
    EXPECT_EQ(RenderSystemCapabilities::vendorFromString("NVIDIA"), GPU_NVIDIA);
    EXPECT_EQ(RenderSystemCapabilities::vendorFromString("Imagination Technologies"), GPU_IMAGINATION_TECHNOLOGIES);
    EXPECT_EQ(RenderSystemCapabilities::vendorFromString("matrox"), GPU_UNKNOWN);
    EXPECT_EQ(RenderSystemCapabilities::vendorToString(static_cast<GPUVendor>(40)), "unknown");
    RenderSystemCapabilities caps;
    caps.parseVendorFromString("Intel");
    EXPECT_EQ(caps.getVendor(), GPU_INTEL);
}

// Parses a one-line block for each table entry and compares the result with the whole table, which
// catches a keyword tied to the wrong bit as well as one that sets an extra bit.
TEST_F(RenderCapsFileTest, EveryCapabilityKeywordSetsItsBit)
{
    for (const KeywordValue& k : kCapabilityKeywords) {
        // The block name is the same in each round, so the new block must replace the previous
        // one; if the two were merged, bits from earlier keywords would show up below. The
        // redefinition is logged as a warning, which errors() leaves out.
        parse("one.rendercaps", String("render_system_capabilities \"one\"\n{\n") + k.keyword + " true\n}\n");
        EXPECT_TRUE(errors().empty()) << k.keyword;
        const RenderSystemCapabilities* caps = mManager->loadParsedCapabilities("one");
        ASSERT_NE(caps, nullptr);
        // Entries are told apart by address: the bit is expected to be set just where the inner
        // loop reaches the very entry that was parsed.
        for (const KeywordValue& other : kCapabilityKeywords)
            EXPECT_EQ(caps->hasCapability(static_cast<Capabilities>(other.value)), &other == &k)
                << k.keyword << " / " << other.keyword;
    }
}

// Takes the parser through its states outside a block body: waiting for the header, waiting for
// the opening brace, and running out of text in either state or before the closing brace.
TEST_F(RenderCapsFileTest, HeaderAndBraceStates)
{
    // A wrong first keyword creates nothing.
    parse("bad.rendercaps", "// comment\n\nrender_system \"x\"\n{\n}\n");
    EXPECT_EQ(errors(),
        (std::vector<String>{"Error in .rendercaps bad.rendercaps:3 : The first keyword must be "
                             "render_system_capabilities. RenderSystemCapabilities NOT created!"}));
    EXPECT_TRUE(mManager->getCapabilities().empty());

    parse("quote.rendercaps", "render_system_capabilities name\n{\n}\n");
    EXPECT_EQ(errors(),
        (std::vector<String>{"Error in .rendercaps quote.rendercaps:1 : The argument to "
                             "render_system_capabilities must be a quote delimited (\"...\") "
                             "string. RenderSystemCapabilities NOT created!"}));
    EXPECT_TRUE(mManager->getCapabilities().empty());

    // Lines before the brace are reported and passed over.
    parse("brace.rendercaps", "render_system_capabilities \"Late Brace\"\nhwstencil true\n{\nanisotropy true\n}\n");
    EXPECT_EQ(errors(),
        (std::vector<String>{"Error in .rendercaps brace.rendercaps:2 : Expected '{' got: hwstencil "
                             "true. Continuing to next line."}));
    EXPECT_TRUE(mCapture->contains("Created RenderSystemCapabilitiesLate Brace"));
    ASSERT_NE(mManager->loadParsedCapabilities("Late Brace"), nullptr);
    EXPECT_TRUE(mManager->loadParsedCapabilities("Late Brace")->hasCapability(RSC_ANISOTROPY));
    EXPECT_FALSE(mManager->loadParsedCapabilities("Late Brace")->hasCapability(RSC_HWSTENCIL));

    // When the text ends too early, the error carries the number of the last line read: 1 here,
    // and 3 for the block below that is never closed.
    parse("nobrace.rendercaps", "render_system_capabilities \"a\"\n");
    EXPECT_EQ(errors(),
        (std::vector<String>{"Error in .rendercaps nobrace.rendercaps:1 : Bad .rendercaps file. "
                             "Were not able to find a '{'"}));
    parse("noclose.rendercaps", "render_system_capabilities \"b\"\n{\nhwstencil true\n");
    EXPECT_EQ(errors(),
        (std::vector<String>{"Error in .rendercaps noclose.rendercaps:3 : Bad .rendercaps file. "
                             "Were not able to find a '}'"}));
    // No line number is given in this case. Text with nothing but comments and blank lines is
    // reported in the same way as text of length zero.
    parse("empty.rendercaps", "");
    EXPECT_EQ(errors(), (std::vector<String>{"Error in .rendercaps empty.rendercaps : The file is empty"}));
    parse("comments.rendercaps", "// nothing here\n\n   \n");
    EXPECT_EQ(errors(), (std::vector<String>{"Error in .rendercaps comments.rendercaps : The file is empty"}));
}

TEST_F(RenderCapsFileTest, SeveralBlocksInOneFile)
{
    // Comments, tabs and blank lines may stand around and inside the blocks. The differing unit
    // counts show that the second block starts a new object and does not write into the first.
    parse("two.rendercaps",
        "// two devices\n"
        "render_system_capabilities \"First\"\n"
        "{\n"
        "\t// a comment inside\n"
        "\tnum_texture_units 8\n"
        "}\n"
        "\n"
        "render_system_capabilities \"Second\"\n"
        "{\n"
        "\tnum_texture_units 16\n"
        "}\n");
    EXPECT_TRUE(errors().empty());
    ASSERT_EQ(mManager->getCapabilities().size(), 2u);
    EXPECT_EQ(mManager->loadParsedCapabilities("First")->getNumTextureUnits(), 8);
    EXPECT_EQ(mManager->loadParsedCapabilities("Second")->getNumTextureUnits(), 16);
    // An unknown name gives null and does not throw, so callers have to check the result.
    EXPECT_EQ(mManager->loadParsedCapabilities("Third"), nullptr);
}

// One block with good, odd and bad body lines mixed. A bad line is reported and skipped, and the
// lines after it still take effect.
TEST_F(RenderCapsFileTest, BodyLines)
{
    parse("body.rendercaps",
        "render_system_capabilities \"Body\"\n"
        "{\n"
        "\tdevice_name Some\tFast  \tCard\n"
        "\tvendor AMD\n"
        "\tdriver_version 31.0.15\n"
        "\thwstencil true\n"
        "\tanisotropy yes\n"
        "\thwstencil false\n"
        "\tnum_world_matrices 4\n"
        "\tno_such_keyword 1\n"
        "\tnum_texture_units\n"
        "\tnum_multi_render_targets 70004\n"
        "\tmax_point_size 64.5\n"
        "\tnon_pow2_textures_limited true\n"
        "\tshader_profile glsl330\n"
        "\tshader_profile spirv\n"
        "\tnum_vertex_attributes 16\n"
        "}\n");
    EXPECT_EQ(errors(),
        (std::vector<String>{"Error in .rendercaps body.rendercaps:9 : undefined keyword: "
                             "num_world_matrices",
            "Error in .rendercaps body.rendercaps:10 : Unknown capability keyword: no_such_keyword",
            "Error in .rendercaps body.rendercaps:11 : No parameters given for the capability keyword",
            "Error in .rendercaps body.rendercaps:17 : Unknown capability keyword: "
            "num_vertex_attributes"}));
    const RenderSystemCapabilities* caps = mManager->loadParsedCapabilities("Body");
    ASSERT_NE(caps, nullptr);
    // The value is split at tabs and spaces and joined again with single spaces, so runs of white
    // space in a name are not preserved.
    EXPECT_EQ(caps->getDeviceName(), "Some Fast Card");
    EXPECT_EQ(caps->getVendor(), GPU_AMD);
    EXPECT_EQ(caps->getDriverVersion(), DriverVersion(31, 0, 15, 0));
    EXPECT_FALSE(caps->hasCapability(RSC_HWSTENCIL));
    // The file says "yes" here, which is accepted like "true".
    EXPECT_TRUE(caps->hasCapability(RSC_ANISOTROPY));
    // The line without a value leaves the count at its default of 0.
    EXPECT_EQ(caps->getNumTextureUnits(), 0);
    // 70004 wraps to 4468, and the error list above shows that nothing is reported for it.
    EXPECT_EQ(caps->getNumMultiRenderTargets(), 70004 - 65536); // counts are 16-bit
    EXPECT_EQ(caps->getMaxPointSize(), 64.5f);
    EXPECT_TRUE(caps->getNonPOW2TexturesLimited());
    // A repeated shader_profile line adds a profile; it does not replace the one before.
    EXPECT_EQ(caps->getSupportedShaderProfiles(), (RenderSystemCapabilities::ShaderProfiles{"glsl330", "spirv"}));
    EXPECT_EQ(caps->getNumVertexAttributes(), 1);
}

// Names are unique within the manager, across files too: the second definition takes over the
// entry, with a warning and no error.
TEST_F(RenderCapsFileTest, ABlockNamedAgainReplacesTheFirst)
{
    parse("first.rendercaps", "render_system_capabilities \"Same\"\n{\nnum_texture_units 4\n}\n");
    parse("second.rendercaps", "render_system_capabilities \"Same\"\n{\nnum_texture_units 12\n}\n");
    ASSERT_EQ(mManager->getCapabilities().size(), 1u);
    EXPECT_EQ(mManager->loadParsedCapabilities("Same")->getNumTextureUnits(), 12);
    // The log holds messages from the second parse alone, since parse() clears it first, so the
    // warning must come from the redefinition.
    bool warned = false;
    for (const auto& e : mCapture->entries())
        warned |= e.level == MSG_WARNING &&
            e.message ==
                "RenderSystemCapabilities \"Same\" are defined more than once; the last definition replaces the "
                "earlier one";
    EXPECT_TRUE(warned);
    // Registering the object already held under the name changes nothing.
    RenderSystemCapabilities* same = mManager->loadParsedCapabilities("Same");
    mManager->_addRenderSystemCapabilities("Same", same);
    EXPECT_EQ(mManager->loadParsedCapabilities("Same"), same);
}

namespace {
// Gives a new object that the caller must delete; both callers wrap it in a unique_ptr. Fields are
// set to values that stand out, so that one lost in writing or reading shows up in a comparison.
RenderSystemCapabilities* richCapabilities()
{
    RenderSystemCapabilities* caps = new RenderSystemCapabilities();
    caps->setRenderSystemName("OpenGL 4.5 Rendering Subsystem");
    caps->setDeviceName("llvmpipe (LLVM 15.0.6, 256 bits)");
    caps->setDriverVersion(DriverVersion(4, 5, 22, 3));
    caps->setVendor(GPU_MOZILLA);
    // The list draws on all four categories. RSC_TEXTURE_COMPRESSION, RSC_POINT_SPRITES and
    // RSC_VERTEX_TEXTURE_FETCH are left out although related values are set, because
    // CapabilityReport first expects the dependent lines to be missing and then sets these bits to
    // bring them out.
    for (Capabilities c : {RSC_ANISOTROPY, RSC_HWSTENCIL, RSC_VERTEX_PROGRAM, RSC_FRAGMENT_PROGRAM, RSC_TEXTURE_1D,
             RSC_WIDE_LINES, RSC_VAO, RSC_PERSTAGECONSTANT, RSC_VERTEX_BUFFER_INSTANCE_DATA,
             RSC_ADVANCED_BLEND_OPERATIONS, RSC_TEXTURE_COMPRESSION_ASTC})
        caps->setCapability(c);
    caps->addShaderProfile("glsl");
    caps->addShaderProfile("glsl450");
    // A half is exact in binary, so the value survives the trip through text and can be compared
    // with ==.
    caps->setMaxPointSize(255.5f);
    caps->setNonPOW2TexturesLimited(true);
    caps->setVertexTextureUnitsShared(true);
    caps->setNumTextureUnits(32);
    caps->setStencilBufferBitDepth(8);
    caps->setNumVertexBlendMatrices(4);
    caps->setNumMultiRenderTargets(8);
    // Each of the 18 constant counts gets its own number, from 100 for the vertex float count to
    // 117 for the compute bool count, so two swapped fields cannot pass unnoticed. The round-trip
    // and report tests expect these numbers as literals: adding or moving a call shifts those
    // after it.
    ushort n = 100;
    caps->setVertexProgramConstantFloatCount(n++);
    caps->setVertexProgramConstantIntCount(n++);
    caps->setVertexProgramConstantBoolCount(n++);
    caps->setFragmentProgramConstantFloatCount(n++);
    caps->setFragmentProgramConstantIntCount(n++);
    caps->setFragmentProgramConstantBoolCount(n++);
    caps->setGeometryProgramConstantFloatCount(n++);
    caps->setGeometryProgramConstantIntCount(n++);
    caps->setGeometryProgramConstantBoolCount(n++);
    caps->setTessellationHullProgramConstantFloatCount(n++);
    caps->setTessellationHullProgramConstantIntCount(n++);
    caps->setTessellationHullProgramConstantBoolCount(n++);
    caps->setTessellationDomainProgramConstantFloatCount(n++);
    caps->setTessellationDomainProgramConstantIntCount(n++);
    caps->setTessellationDomainProgramConstantBoolCount(n++);
    caps->setComputeProgramConstantFloatCount(n++);
    caps->setComputeProgramConstantIntCount(n++);
    caps->setComputeProgramConstantBoolCount(n++);
    caps->setNumVertexTextureUnits(16);
    caps->setNumVertexAttributes(16);
    return caps;
}
} // namespace

// Writes the filled-in object as text, checks the layout, parses the text back and compares field
// by field. The vertex attribute count is the exception that does not come back.
TEST_F(RenderCapsFileTest, WriteThenParseRestoresTheFields)
{
    RenderSystemCapabilitiesSerializer serializer;
    const std::unique_ptr<RenderSystemCapabilities> original(richCapabilities());
    const String text = serializer.writeString(original.get(), "Round Trip");

    // The writer's layout: header, brace, tab-indented body lines, a closing brace.
    EXPECT_EQ(text.substr(0, 40), "render_system_capabilities \"Round Trip\"\n");
    EXPECT_NE(text.find("\n{\n\trender_system_name OpenGL 4.5 Rendering Subsystem\n\tdevice_name llvmpipe (LLVM "
                        "15.0.6, 256 bits)\n\tdriver_version 4.5.22.3\n\tvendor mozilla\n\n"),
        String::npos);
    // The newline and tab in front and the newline behind tie the match to one whole line, so a
    // keyword that is part of a longer one cannot match by accident. Capabilities that are off are
    // written as false, not left out.
    EXPECT_NE(text.find("\n\tanisotropy true\n"), String::npos);
    EXPECT_NE(text.find("\n\tdot3 false\n"), String::npos);
    EXPECT_NE(text.find("\n\tshader_profile glsl\n\tshader_profile glsl450\n\n"), String::npos);
    EXPECT_NE(text.find("\n\tmax_point_size 255.5\n\tnon_pow2_textures_limited true\n"), String::npos);
    EXPECT_NE(text.find("\n\tcompute_program_constant_bool_count 117\n\tnum_vertex_texture_units 16\n\t"
                        "num_vertex_attributes 16\n}\n"),
        String::npos);
    // Capabilities of the D3D and GL categories are counted too: the writer lists them although
    // neither category was marked relevant on this object.
    size_t capabilityLines = 0;
    for (const KeywordValue& k : kCapabilityKeywords)
        capabilityLines +=
            text.find(String("\n\t") + k.keyword +
                (original->hasCapability(Capabilities(k.value)) ? " true\n" : " false\n")) != String::npos;
    EXPECT_EQ(capabilityLines, sizeof(kCapabilityKeywords) / sizeof(kCapabilityKeywords[0]));

    // The expected error line follows from the layout: with N newlines in the text the closing
    // brace is line N, and num_vertex_attributes, the last body line, is line N - 1.
    parse("roundtrip.rendercaps", text);
    // The vertex attribute count is written but is no keyword of the reader.
    EXPECT_EQ(errors(),
        (std::vector<String>{"Error in .rendercaps roundtrip.rendercaps:" +
            std::to_string(std::count(text.begin(), text.end(), '\n') - 1) +
            " : Unknown capability keyword: num_vertex_attributes"}));
    const RenderSystemCapabilities* parsed = mManager->loadParsedCapabilities("Round Trip");
    ASSERT_NE(parsed, nullptr);
    for (const KeywordValue& k : kCapabilityKeywords)
        EXPECT_EQ(parsed->hasCapability(Capabilities(k.value)), original->hasCapability(Capabilities(k.value)))
            << k.keyword;
    EXPECT_EQ(parsed->getRenderSystemName(), original->getRenderSystemName());
    EXPECT_EQ(parsed->getDeviceName(), original->getDeviceName());
    EXPECT_EQ(parsed->getDriverVersion(), original->getDriverVersion());
    EXPECT_EQ(parsed->getVendor(), original->getVendor());
    EXPECT_EQ(parsed->getSupportedShaderProfiles(), original->getSupportedShaderProfiles());
    EXPECT_EQ(parsed->getMaxPointSize(), original->getMaxPointSize());
    EXPECT_EQ(parsed->getNonPOW2TexturesLimited(), original->getNonPOW2TexturesLimited());
    EXPECT_EQ(parsed->getVertexTextureUnitsShared(), original->getVertexTextureUnitsShared());
    EXPECT_EQ(parsed->getNumTextureUnits(), original->getNumTextureUnits());
    EXPECT_EQ(parsed->getStencilBufferBitDepth(), original->getStencilBufferBitDepth());
    EXPECT_EQ(parsed->getNumVertexBlendMatrices(), original->getNumVertexBlendMatrices());
    EXPECT_EQ(parsed->getNumMultiRenderTargets(), original->getNumMultiRenderTargets());
    // Literals, in the order richCapabilities() hands the numbers out. A comparison with the
    // original's getters could miss a mix-up that affects both objects alike.
    EXPECT_EQ(parsed->getVertexProgramConstantFloatCount(), 100);
    EXPECT_EQ(parsed->getVertexProgramConstantIntCount(), 101);
    EXPECT_EQ(parsed->getVertexProgramConstantBoolCount(), 102);
    EXPECT_EQ(parsed->getFragmentProgramConstantFloatCount(), 103);
    EXPECT_EQ(parsed->getFragmentProgramConstantIntCount(), 104);
    EXPECT_EQ(parsed->getFragmentProgramConstantBoolCount(), 105);
    EXPECT_EQ(parsed->getGeometryProgramConstantFloatCount(), 106);
    EXPECT_EQ(parsed->getGeometryProgramConstantIntCount(), 107);
    EXPECT_EQ(parsed->getGeometryProgramConstantBoolCount(), 108);
    EXPECT_EQ(parsed->getTessellationHullProgramConstantFloatCount(), 109);
    EXPECT_EQ(parsed->getTessellationHullProgramConstantIntCount(), 110);
    EXPECT_EQ(parsed->getTessellationHullProgramConstantBoolCount(), 111);
    EXPECT_EQ(parsed->getTessellationDomainProgramConstantFloatCount(), 112);
    EXPECT_EQ(parsed->getTessellationDomainProgramConstantIntCount(), 113);
    EXPECT_EQ(parsed->getTessellationDomainProgramConstantBoolCount(), 114);
    EXPECT_EQ(parsed->getComputeProgramConstantFloatCount(), 115);
    EXPECT_EQ(parsed->getComputeProgramConstantIntCount(), 116);
    EXPECT_EQ(parsed->getComputeProgramConstantBoolCount(), 117);
    EXPECT_EQ(parsed->getNumVertexTextureUnits(), original->getNumVertexTextureUnits());
    // Still the default, although the original holds 16, because the reader refused the line.
    EXPECT_EQ(parsed->getNumVertexAttributes(), 1);

    // The file writer gives the same text.
    VeskTest::ScratchDir dir("rendercaps");
    serializer.writeScript(original.get(), "Round Trip", dir.file("out.rendercaps"));
    EXPECT_EQ(VeskTest::readFile(dir.file("out.rendercaps")), text);
    // Missing folders are not created; the failure to open the file reaches the caller as an
    // exception.
    EXPECT_THROW(serializer.writeScript(original.get(), "x", dir.file("missing/folder/out.rendercaps")), IOException);
}

TEST_F(RenderCapsFileTest, ParsingNeedsTheManager)
{
    // The pointer is set to null so that TearDown does not delete the manager a second time. The
    // text below is valid and goes straight to the serializer, as parse() would need the manager,
    // so the missing manager is what makes it throw.
    delete mManager;
    mManager = nullptr;
    RenderSystemCapabilitiesSerializer serializer;
    DataStreamPtr stream = textStream("x.rendercaps", "render_system_capabilities \"x\"\n{\n}\n");
    EXPECT_THROW(serializer.parseScript(stream), RuntimeAssertionException);
}

// Logs the same object twice: first with several conditions for optional lines unmet, then with
// them met, so lines absent from the first report must appear in the second.
TEST_F(RenderCapsFileTest, CapabilityReport)
{
    const std::unique_ptr<RenderSystemCapabilities> caps(richCapabilities());
    mCapture->clear();
    caps->log(mLog);
    const std::vector<std::string> lines = mCapture->messages();
    // Has to stop the test on failure, because the next check takes an iterator six lines in.
    ASSERT_GE(lines.size(), 6u);
    // The heading is compared in exact order; the lines after it are just looked up, wherever they
    // stand in the report.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6),
        (std::vector<std::string>{"RenderSystem capabilities", "-------------------------",
            "RenderSystem Name: OpenGL 4.5 Rendering Subsystem", "GPU Vendor: mozilla",
            "Device Name: llvmpipe (LLVM 15.0.6, 256 bits)", "Driver Version: 4.5.22.3"}));
    // Stencil depth and two-sided stencil appear as sub-items of the hardware stencil buffer.
    // Texture compression reads "no" even though the ASTC bit is set, since the general bit is a
    // separate one.
    for (const char* expected : {" * Fixed function pipeline: no", " * Anisotropic texture filtering: yes",
             " * Hardware stencil buffer: yes", "   - Stencil depth: 8", "   - Two sided stencil support: no",
             " * Vertex programs: yes", " * Number of floating-point constants for vertex programs: 100",
             " * Number of boolean constants for compute programs: 117", " * Supported Shader Profiles: glsl glsl450",
             " * Texture Compression: no", " * Multiple Render Targets: 8", " * Wide Lines: yes",
             " * Number of vertex attributes: 16", " * Vertex buffer instance data: yes",
             " * Advanced blend operations: yes"})
        EXPECT_TRUE(mCapture->contains(expected)) << expected;
    // Items whose condition does not hold, and lines without a capability, are left out.
    for (const char* absent :
        {"   - DXT: ", " * Max Point Size: ", "   - Max vertex textures: ", " * PBuffer support: ",
            " * DirectX per stage constants: ", " * Hardware Gamma: ", "   - With different bit depths: "})
        EXPECT_FALSE(mCapture->containsSubstring(absent)) << absent;

    // Each of these five calls opens up part of the report: the GL category its vertex array and
    // PBuffer lines, the D3D category the per-stage constants, and the three bits the compression
    // formats, the point size and the vertex texture details. ASTC was set from the start and now
    // shows as "yes", while PBuffer is listed as "no": relevance decides whether a line appears,
    // the bit what it says.
    caps->setCategoryRelevant(CAPS_CATEGORY_GL, true);
    caps->setCategoryRelevant(CAPS_CATEGORY_D3D, true);
    caps->setCapability(RSC_TEXTURE_COMPRESSION);
    caps->setCapability(RSC_POINT_SPRITES);
    caps->setCapability(RSC_VERTEX_TEXTURE_FETCH);
    // Cleared so that the lines below are looked for in the second report alone.
    mCapture->clear();
    caps->log(mLog);
    for (const char* expected : {"   - DXT: no", "   - ASTC: yes", " * Max Point Size: 255.5",
             "   - Max vertex textures: 16", "   - Vertex textures shared: yes", " * Vertex Array Objects: yes",
             " * PBuffer support: no", " * DirectX per stage constants: yes"})
        EXPECT_TRUE(mCapture->contains(expected)) << expected;
}
