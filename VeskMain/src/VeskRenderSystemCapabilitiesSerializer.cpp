/*
 * Converts capability sets to and from a text block made of a quoted name and one keyword line per
 * value between braces. The constructor fills lookup tables that map a keyword first to a kind of
 * value and then to a setter or capability flag. Reading runs as a small state machine in
 * parseScript, which gathers the lines of a block and passes them to parseCapabilitiesLines for
 * conversion and dispatch. The current stream, line number and target object are members shared by
 * these steps, set only while a parse runs. Writing reuses the capability table but lists the
 * other values by hand.
 */
#include "VeskRenderSystemCapabilitiesSerializer.h"

#include "VeskDataStream.h"
#include "VeskException.h"
#include "VeskLogManager.h"
#include "VeskRenderSystemCapabilitiesManager.h"
#include "VeskStringConverter.h"
#include "VeskStringUtil.h"

#include <fstream>
#include <sstream>

namespace Vesk {

RenderSystemCapabilitiesSerializer::RenderSystemCapabilitiesSerializer()
{
    initialiaseDispatchTables();
}

RenderSystemCapabilitiesSerializer::~RenderSystemCapabilitiesSerializer() = default;

// Most keywords need two entries: addKeywordType tells the parser how to convert the text, and the
// matching addSet call tells it which setter receives the result. The kinds in the two calls must
// agree, because the parser searches only the setter table that belongs to the registered kind.
void RenderSystemCapabilitiesSerializer::initialiaseDispatchTables()
{
    typedef RenderSystemCapabilities RSC;

    addKeywordType("driver_version", SET_STRING_METHOD);
    addSetStringMethod("driver_version", &RSC::parseDriverVersionFromString);
    addKeywordType("device_name", SET_STRING_METHOD);
    addSetStringMethod("device_name", &RSC::setDeviceName);
    addKeywordType("render_system_name", SET_STRING_METHOD);
    addSetStringMethod("render_system_name", &RSC::setRenderSystemName);
    addKeywordType("vendor", SET_STRING_METHOD);
    addSetStringMethod("vendor", &RSC::parseVendorFromString);

    // An integer keyword files carry but nothing reads: it logs as undefined.
    addKeywordType("num_world_matrices", SET_INT_METHOD);
    addKeywordType("num_texture_units", SET_INT_METHOD);
    addSetIntMethod("num_texture_units", &RSC::setNumTextureUnits);
    addKeywordType("stencil_buffer_bit_depth", SET_INT_METHOD);
    addSetIntMethod("stencil_buffer_bit_depth", &RSC::setStencilBufferBitDepth);
    addKeywordType("num_vertex_blend_matrices", SET_INT_METHOD);
    addSetIntMethod("num_vertex_blend_matrices", &RSC::setNumVertexBlendMatrices);
    addKeywordType("num_multi_render_targets", SET_INT_METHOD);
    addSetIntMethod("num_multi_render_targets", &RSC::setNumMultiRenderTargets);

    // Holds one row per shader stage, so the three constant-count keywords of a stage are built
    // from its name instead of being spelled out. The setters within a row must stay in float,
    // int, bool order, since the initialiser is positional and all three have the same type, so a
    // swap would still compile.
    struct ProgramCounts {
        const char* stage;
        SetIntMethod floats, ints, bools;
    };
    const ProgramCounts programs[] = {
        {"vertex_program", &RSC::setVertexProgramConstantFloatCount, &RSC::setVertexProgramConstantIntCount,
            &RSC::setVertexProgramConstantBoolCount},
        {"fragment_program", &RSC::setFragmentProgramConstantFloatCount, &RSC::setFragmentProgramConstantIntCount,
            &RSC::setFragmentProgramConstantBoolCount},
        {"geometry_program", &RSC::setGeometryProgramConstantFloatCount, &RSC::setGeometryProgramConstantIntCount,
            &RSC::setGeometryProgramConstantBoolCount},
        {"tessellation_hull_program", &RSC::setTessellationHullProgramConstantFloatCount,
            &RSC::setTessellationHullProgramConstantIntCount, &RSC::setTessellationHullProgramConstantBoolCount},
        {"tessellation_domain_program", &RSC::setTessellationDomainProgramConstantFloatCount,
            &RSC::setTessellationDomainProgramConstantIntCount, &RSC::setTessellationDomainProgramConstantBoolCount},
        {"compute_program", &RSC::setComputeProgramConstantFloatCount, &RSC::setComputeProgramConstantIntCount,
            &RSC::setComputeProgramConstantBoolCount},
    };
    for (const ProgramCounts& p : programs) {
        const String stage = p.stage;
        const std::pair<const char*, SetIntMethod> counts[] = {
            {"_constant_float_count", p.floats}, {"_constant_int_count", p.ints}, {"_constant_bool_count", p.bools}};
        for (const auto& c : counts) {
            // For example, "compute_program" plus "_constant_int_count" registers
            // compute_program_constant_int_count with the setter in p.ints.
            addKeywordType(stage + c.first, SET_INT_METHOD);
            addSetIntMethod(stage + c.first, c.second);
        }
    }

    addKeywordType("num_vertex_texture_units", SET_INT_METHOD);
    addSetIntMethod("num_vertex_texture_units", &RSC::setNumVertexTextureUnits);

    addKeywordType("non_pow2_textures_limited", SET_BOOL_METHOD);
    addSetBoolMethod("non_pow2_textures_limited", &RSC::setNonPOW2TexturesLimited);
    addKeywordType("vertex_texture_units_shared", SET_BOOL_METHOD);
    addSetBoolMethod("vertex_texture_units_shared", &RSC::setVertexTextureUnitsShared);

    addKeywordType("max_point_size", SET_REAL_METHOD);
    addSetRealMethod("max_point_size", &RSC::setMaxPointSize);

    // This kind has no setter table: the parser calls addShaderProfile directly, so a type entry
    // is enough. The keyword may appear on several lines, each adding one profile.
    addKeywordType("shader_profile", ADD_SHADER_PROFILE_STRING);

    // A row added here serves both directions, because write walks the same mapping that
    // setCapabilityEnumBool searches. Some names, such as vertex_program, also begin the
    // constant-count keywords above, but lookups compare whole keywords, so the two do not
    // collide.
    const std::pair<const char*, Capabilities> capabilities[] = {
        {"fixed_function", RSC_FIXED_FUNCTION},
        {"anisotropy", RSC_ANISOTROPY},
        {"dot3", RSC_DOT3},
        {"cubemapping", RSC_CUBEMAPPING},
        {"hwstencil", RSC_HWSTENCIL},
        {"32bit_index", RSC_32BIT_INDEX},
        {"vertex_program", RSC_VERTEX_PROGRAM},
        {"geometry_program", RSC_GEOMETRY_PROGRAM},
        {"fragment_program", RSC_FRAGMENT_PROGRAM},
        {"tessellation_hull_program", RSC_TESSELLATION_HULL_PROGRAM},
        {"tessellation_domain_program", RSC_TESSELLATION_DOMAIN_PROGRAM},
        {"compute_program", RSC_COMPUTE_PROGRAM},
        {"scissor_test", RSC_SCISSOR_TEST},
        {"two_sided_stencil", RSC_TWO_SIDED_STENCIL},
        {"stencil_wrap", RSC_STENCIL_WRAP},
        {"hwocclusion", RSC_HWOCCLUSION},
        {"user_clip_planes", RSC_USER_CLIP_PLANES},
        {"vertex_format_ubyte4", RSC_VERTEX_FORMAT_UBYTE4},
        {"infinite_far_plane", RSC_INFINITE_FAR_PLANE},
        {"hwrender_to_texture", RSC_HWRENDER_TO_TEXTURE},
        {"texture_float", RSC_TEXTURE_FLOAT},
        {"non_power_of_2_textures", RSC_NON_POWER_OF_2_TEXTURES},
        {"texture_3d", RSC_TEXTURE_3D},
        {"texture_1d", RSC_TEXTURE_1D},
        {"point_sprites", RSC_POINT_SPRITES},
        {"wide_lines", RSC_WIDE_LINES},
        {"point_extended_parameters", RSC_POINT_EXTENDED_PARAMETERS},
        {"vertex_texture_fetch", RSC_VERTEX_TEXTURE_FETCH},
        {"mipmap_lod_bias", RSC_MIPMAP_LOD_BIAS},
        {"atomic_counters", RSC_ATOMIC_COUNTERS},
        {"texture_compression", RSC_TEXTURE_COMPRESSION},
        {"texture_compression_dxt", RSC_TEXTURE_COMPRESSION_DXT},
        {"texture_compression_vtc", RSC_TEXTURE_COMPRESSION_VTC},
        {"texture_compression_pvrtc", RSC_TEXTURE_COMPRESSION_PVRTC},
        {"texture_compression_atc", RSC_TEXTURE_COMPRESSION_ATC},
        {"texture_compression_etc1", RSC_TEXTURE_COMPRESSION_ETC1},
        {"texture_compression_etc2", RSC_TEXTURE_COMPRESSION_ETC2},
        {"texture_compression_bc4_bc5", RSC_TEXTURE_COMPRESSION_BC4_BC5},
        {"texture_compression_bc6h_bc7", RSC_TEXTURE_COMPRESSION_BC6H_BC7},
        {"texture_compression_astc", RSC_TEXTURE_COMPRESSION_ASTC},
        {"hwrender_to_vertex_buffer", RSC_HWRENDER_TO_VERTEX_BUFFER},
        {"pbuffer", RSC_PBUFFER},
        {"perstageconstant", RSC_PERSTAGECONSTANT},
        {"vao", RSC_VAO},
        {"separate_shader_objects", RSC_SEPARATE_SHADER_OBJECTS},
        {"glsl_sso_redeclare", RSC_GLSL_SSO_REDECLARE},
        {"debug", RSC_DEBUG},
        {"mapbuffer", RSC_MAPBUFFER},
        {"automipmap_compressed", RSC_AUTOMIPMAP_COMPRESSED},
        {"vertex_buffer_instance_data", RSC_VERTEX_BUFFER_INSTANCE_DATA},
        {"advanced_blend_operations", RSC_ADVANCED_BLEND_OPERATIONS},
    };
    for (const auto& c : capabilities) {
        addKeywordType(c.first, SET_CAPABILITY_ENUM_BOOL);
        addCapabilitiesMapping(c.first, c.second);
    }
}

// Emits one block in the layout parseScript expects: the header with a quoted name, then each
// brace alone on its line with no indentation, because the parser compares those lines for
// equality. The name is written as given, without escaping.
void RenderSystemCapabilitiesSerializer::write(
    const RenderSystemCapabilities* caps, const String& name, std::ostream& file)
{
    using SC = StringConverter;
    file << "render_system_capabilities \"" << name << "\"\n";
    file << "{\n";

    file << "\trender_system_name " << caps->getRenderSystemName() << "\n";
    file << "\tdevice_name " << caps->getDeviceName() << "\n";
    file << "\tdriver_version " << caps->getDriverVersion().toString() << "\n";
    file << "\tvendor " << RenderSystemCapabilities::vendorToString(caps->getVendor()) << "\n";
    file << "\n";

    // Every mapped capability is written, including those that are off, so reading the block back
    // clears flags as well as setting them.
    for (const auto& c : mCapabilitiesMap)
        file << "\t" << c.first << " " << SC::toString(caps->hasCapability(c.second)) << "\n";
    file << "\n";

    for (const String& profile : caps->getSupportedShaderProfiles())
        file << "\tshader_profile " << profile << "\n";
    file << "\n";

    // These keywords are literals, not taken from the dispatch tables, so a new integer value
    // needs a line here as well as its registration in initialiaseDispatchTables.
    auto count = [&file](const char* keyword, unsigned value) {
        file << "\t" << keyword << " " << SC::toString(value) << "\n";
    };
    file << "\tmax_point_size " << SC::toString(caps->getMaxPointSize()) << "\n";
    file << "\tnon_pow2_textures_limited " << SC::toString(caps->getNonPOW2TexturesLimited()) << "\n";
    file << "\tvertex_texture_units_shared " << SC::toString(caps->getVertexTextureUnitsShared()) << "\n";
    count("num_texture_units", caps->getNumTextureUnits());
    count("stencil_buffer_bit_depth", caps->getStencilBufferBitDepth());
    count("num_vertex_blend_matrices", caps->getNumVertexBlendMatrices());
    count("num_multi_render_targets", caps->getNumMultiRenderTargets());
    count("vertex_program_constant_float_count", caps->getVertexProgramConstantFloatCount());
    count("vertex_program_constant_int_count", caps->getVertexProgramConstantIntCount());
    count("vertex_program_constant_bool_count", caps->getVertexProgramConstantBoolCount());
    count("fragment_program_constant_float_count", caps->getFragmentProgramConstantFloatCount());
    count("fragment_program_constant_int_count", caps->getFragmentProgramConstantIntCount());
    count("fragment_program_constant_bool_count", caps->getFragmentProgramConstantBoolCount());
    count("geometry_program_constant_float_count", caps->getGeometryProgramConstantFloatCount());
    count("geometry_program_constant_int_count", caps->getGeometryProgramConstantIntCount());
    count("geometry_program_constant_bool_count", caps->getGeometryProgramConstantBoolCount());
    count("tessellation_hull_program_constant_float_count", caps->getTessellationHullProgramConstantFloatCount());
    count("tessellation_hull_program_constant_int_count", caps->getTessellationHullProgramConstantIntCount());
    count("tessellation_hull_program_constant_bool_count", caps->getTessellationHullProgramConstantBoolCount());
    count("tessellation_domain_program_constant_float_count", caps->getTessellationDomainProgramConstantFloatCount());
    count("tessellation_domain_program_constant_int_count", caps->getTessellationDomainProgramConstantIntCount());
    count("tessellation_domain_program_constant_bool_count", caps->getTessellationDomainProgramConstantBoolCount());
    count("compute_program_constant_float_count", caps->getComputeProgramConstantFloatCount());
    count("compute_program_constant_int_count", caps->getComputeProgramConstantIntCount());
    count("compute_program_constant_bool_count", caps->getComputeProgramConstantBoolCount());
    count("num_vertex_texture_units", caps->getNumVertexTextureUnits());
    count("num_vertex_attributes", caps->getNumVertexAttributes());

    file << "}\n";
}

void RenderSystemCapabilitiesSerializer::writeScript(
    const RenderSystemCapabilities* caps, const String& name, const String& filename)
{
    // Opening for output truncates an existing file, so its old content is gone even if writing
    // fails later. Binary mode keeps the "\n" line ends unchanged on every platform.
    std::ofstream file(filename.c_str(), std::ios::out | std::ios::binary);
    if (!file)
        VESK_THROW(Exception::EXC_WRITE_FAILED, "Cannot open file '" + filename + "' for writing",
            "RenderSystemCapabilitiesSerializer::writeScript");
    write(caps, name, file);
    // Output may still sit in the stream's buffer until close flushes it. Testing the stream only
    // afterwards catches a failure in that last flush, such as a full disk, along with any earlier
    // one.
    file.close();
    if (!file)
        VESK_THROW(Exception::EXC_WRITE_FAILED, "Failed to write to file '" + filename + "'",
            "RenderSystemCapabilitiesSerializer::writeScript");
}

String RenderSystemCapabilitiesSerializer::writeString(const RenderSystemCapabilities* caps, const String& name)
{
    std::ostringstream stream;
    write(caps, name, stream);
    return stream.str();
}

// Reads any number of blocks from the stream, returning to the header state after each closing
// brace. Errors are logged rather than thrown: a bad header ends the whole parse, while a bad line
// inside a block costs only that line. Blocks finished before an error stay registered with the
// manager.
void RenderSystemCapabilitiesSerializer::parseScript(DataStreamPtr& stream)
{
    RenderSystemCapabilitiesManager* manager = RenderSystemCapabilitiesManager::getSingletonPtr();
    VESK_CHECK(manager, "a RenderSystemCapabilitiesManager must exist to receive parsed capabilities");

    // The states run in a cycle: header, opening brace, body, then header again. The state left
    // over when the stream ends tells the final switch which piece was missing.
    enum ParseAction { PARSE_HEADER, FIND_OPEN_BRACE, COLLECT_LINES };
    ParseAction parseAction = PARSE_HEADER;
    CapabilitiesLinesList capabilitiesLines;
    // Separates a stream that held no block from one that ended cleanly after a block, since both
    // finish in PARSE_HEADER.
    bool createdAny = false;

    // A null mCurrentLine makes logParseError leave out the line number, which suits errors raised
    // before any meaningful line was read.
    mCurrentStream = stream;
    mCurrentLine = nullptr;
    mCurrentLineNumber = 0;
    mCurrentCapabilities = nullptr;
    // Whatever way parsing ends, the serializer forgets the stream and the line.
    struct ParseState {
        RenderSystemCapabilitiesSerializer* owner;
        ~ParseState()
        {
            owner->mCurrentStream.reset();
            owner->mCurrentLine = nullptr;
            owner->mCurrentLineNumber = 0;
            owner->mCurrentCapabilities = nullptr;
        }
    } parseState{this};

    String line;
    int lineNumber = 0;
    while (!stream->eof()) {
        line = stream->getLine();
        ++lineNumber;
        // Skipped lines are still counted, so reported numbers match the file. Only a line that
        // begins with "//" is a comment; after a value the marks are ordinary tokens, so
        // "device_name Foo // x" yields the name "Foo // x".
        if (line.empty() || StringUtil::startsWith(line, "//", false))
            continue;
        mCurrentLine = &line;
        mCurrentLineNumber = lineNumber;

        switch (parseAction) {
        case PARSE_HEADER: {
            const String keyword = "render_system_capabilities";
            // Only the start of the line is compared; whatever follows the keyword is trimmed and
            // must be the quoted name.
            if (line.compare(0, keyword.size(), keyword) != 0) {
                logParseError("The first keyword must be render_system_capabilities. RenderSystemCapabilities NOT "
                              "created!");
                return;
            }
            String rest = line.substr(keyword.size());
            StringUtil::trim(rest);
            // The length test rejects a lone quote, for which size() - 2 below would wrap round to
            // a huge unsigned value. The shortest accepted argument is "", which gives an empty
            // name.
            if (!StringUtil::match(rest, "\"*\"", false) || rest.size() < 2) {
                logParseError("The argument to render_system_capabilities must be a quote delimited (\"...\") "
                              "string. RenderSystemCapabilities NOT created!");
                return;
            }
            const String name = rest.substr(1, rest.size() - 2);
            mCurrentCapabilities = new RenderSystemCapabilities();
            // Ownership passes to the manager here, before the body is read, so
            // mCurrentCapabilities is only borrowed from now on. A block whose closing brace never
            // comes therefore remains registered in its freshly constructed state, because its
            // collected lines are never applied.
            manager->_addRenderSystemCapabilities(name, mCurrentCapabilities);
            createdAny = true;
            if (LogManager* lm = LogManager::getSingletonPtr())
                lm->logMessage("Created RenderSystemCapabilities" + name);
            parseAction = FIND_OPEN_BRACE;
            break;
        }
        case FIND_OPEN_BRACE:
            // Anything other than a lone brace is reported and skipped without leaving this state.
            // A second header that appears before the brace is swallowed in the same way.
            if (line != "{") {
                logParseError("Expected '{' got: " + line + ". Continuing to next line.");
                break;
            }
            parseAction = COLLECT_LINES;
            capabilitiesLines.clear();
            break;
        case COLLECT_LINES:
            // Lines are applied only once the closing brace proves the block complete. The list is
            // then emptied so that the next block starts fresh.
            if (line == "}") {
                parseCapabilitiesLines(capabilitiesLines);
                capabilitiesLines.clear();
                parseAction = PARSE_HEADER;
            }
            else {
                // The number travels with the text because the line is parsed later, when
                // lineNumber has already moved on to the closing brace.
                capabilitiesLines.push_back(CapabilitiesLinesList::value_type(line, lineNumber));
            }
            break;
        }
    }

    // Reports input that stopped in the middle of a block. A stream of nothing but blank and
    // comment lines also counts as empty here.
    switch (parseAction) {
    case PARSE_HEADER:
        if (!createdAny)
            logParseError("The file is empty");
        break;
    case FIND_OPEN_BRACE:
        logParseError("Bad .rendercaps file. Were not able to find a '{'");
        break;
    case COLLECT_LINES:
        logParseError("Bad .rendercaps file. Were not able to find a '}'");
        break;
    }
}

// Applies the collected lines in order to mCurrentCapabilities, which parseScript must have set.
// Where a keyword with a setter repeats, the later call comes last.
void RenderSystemCapabilitiesSerializer::parseCapabilitiesLines(CapabilitiesLinesList& lines)
{
    for (const auto& entry : lines) {
        // Points error reports at the stored line being handled instead of the brace that ended
        // the block.
        mCurrentLine = &entry.first;
        mCurrentLineNumber = entry.second;

        const StringVector tokens = StringUtil::split(entry.first, "\t\n ");
        // A keyword needs at least one value, and this check is what makes tokens[1] valid in
        // every case below.
        if (tokens.size() < 2) {
            logParseError("No parameters given for the capability keyword");
            continue;
        }
        const String& keyword = tokens[0];
        const auto typeIt = mKeywordTypeMap.find(keyword);
        // An unregistered keyword is mapped to the undefined kind, so it is logged and the
        // remaining lines are still read.
        const CapabilityKeywordType keywordType =
            typeIt == mKeywordTypeMap.end() ? UNDEFINED_CAPABILITY_TYPE : typeIt->second;

        switch (keywordType) {
        case UNDEFINED_CAPABILITY_TYPE:
            logParseError("Unknown capability keyword: " + keyword);
            break;
        case SET_STRING_METHOD: {
            // Splitting also broke up values that contain spaces, so they are joined again with
            // single spaces: "device_name Foo Bar 9" has four tokens and yields "Foo Bar 9". The
            // other kinds read only the first value and ignore the rest.
            String value = tokens[1];
            for (size_t i = 2; i < tokens.size(); ++i)
                value += " " + tokens[i];
            callSetStringMethod(keyword, value);
            break;
        }
        case SET_INT_METHOD:
            // The setters take a ushort, so the value is narrowed after parsing; with 16 bits, the
            // range that survives unchanged is 0 to 65535.
            callSetIntMethod(keyword, static_cast<ushort>(StringConverter::parseInt(tokens[1])));
            break;
        case SET_BOOL_METHOD:
            callSetBoolMethod(keyword, StringConverter::parseBool(tokens[1]));
            break;
        case SET_REAL_METHOD:
            callSetRealMethod(keyword, StringConverter::parseReal(tokens[1]));
            break;
        case SET_CAPABILITY_ENUM_BOOL:
            setCapabilityEnumBool(keyword, StringConverter::parseBool(tokens[1]));
            break;
        case ADD_SHADER_PROFILE_STRING:
            mCurrentCapabilities->addShaderProfile(tokens[1]);
            break;
        }
    }
}

namespace {
namespace CapabilitySetters {
/// Calls the setter registered for the keyword; false when there is none.
template <class Table, class Value>
bool call(const Table& table, const String& keyword, RenderSystemCapabilities* caps, const Value& value)
{
    // The table maps keywords to pointers to member functions, so one template serves the string,
    // int, bool and real tables. caps must not be null when the keyword is found.
    const auto it = table.find(keyword);
    if (it == table.end())
        return false;
    (caps->*(it->second))(value);
    return true;
}
} // namespace CapabilitySetters
} // namespace

// Like its three siblings below, works on mCurrentCapabilities and so is meant to run while a
// block is being parsed. A keyword that has a type but no registered setter ends up in the error
// branch, and the object is left unchanged.
void RenderSystemCapabilitiesSerializer::callSetStringMethod(const String& keyword, const String& val)
{
    if (!CapabilitySetters::call(mSetStringMethodDispatchTable, keyword, mCurrentCapabilities, val))
        logParseError("undefined keyword: " + keyword);
}

void RenderSystemCapabilitiesSerializer::callSetIntMethod(const String& keyword, ushort val)
{
    if (!CapabilitySetters::call(mSetIntMethodDispatchTable, keyword, mCurrentCapabilities, val))
        logParseError("undefined keyword: " + keyword);
}

void RenderSystemCapabilitiesSerializer::callSetBoolMethod(const String& keyword, bool val)
{
    if (!CapabilitySetters::call(mSetBoolMethodDispatchTable, keyword, mCurrentCapabilities, val))
        logParseError("undefined keyword: " + keyword);
}

void RenderSystemCapabilitiesSerializer::callSetRealMethod(const String& keyword, Real val)
{
    if (!CapabilitySetters::call(mSetRealMethodDispatchTable, keyword, mCurrentCapabilities, val))
        logParseError("undefined keyword: " + keyword);
}

// Both outcomes are applied explicitly: a false value removes the flag instead of leaving whatever
// an earlier line had set.
void RenderSystemCapabilitiesSerializer::setCapabilityEnumBool(const String& name, bool val)
{
    const auto it = mCapabilitiesMap.find(name);
    if (it == mCapabilitiesMap.end()) {
        logParseError("Undefined capability: " + name);
        return;
    }
    if (val)
        mCurrentCapabilities->setCapability(it->second);
    else
        mCurrentCapabilities->unsetCapability(it->second);
}

// Does nothing outside a parse, when there is no current stream to name, or when no LogManager
// exists. It only reports; each caller decides whether to skip the line or stop. mCurrentLine is
// tested only for null, and the text it points to is not printed.
void RenderSystemCapabilitiesSerializer::logParseError(const String& error) const
{
    if (!mCurrentStream)
        return;
    LogManager* lm = LogManager::getSingletonPtr();
    if (!lm)
        return;
    if (mCurrentLine)
        lm->logMessage("Error in .rendercaps " + mCurrentStream->getName() + ":" +
                StringConverter::toString(mCurrentLineNumber) + " : " + error,
            MSG_CRITICAL);
    else
        lm->logMessage("Error in .rendercaps " + mCurrentStream->getName() + " : " + error, MSG_CRITICAL);
}

} // namespace Vesk
