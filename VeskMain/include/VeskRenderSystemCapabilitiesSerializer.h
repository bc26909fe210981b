#ifndef VESK_RENDER_SYSTEM_CAPABILITIES_SERIALIZER_H
#define VESK_RENDER_SYSTEM_CAPABILITIES_SERIALIZER_H

#include "VeskPrerequisites.h"
#include "VeskRenderSystemCapabilities.h"
#include "VeskSharedPtr.h"

#include <iosfwd>
#include <map>
#include <utility>
#include <vector>

namespace Vesk {

/// Reads and writes capability files (".rendercaps").
///
/// A file holds one or more blocks:
///
///     render_system_capabilities "Name"
///     {
///         keyword value
///         ...
///     }
///
/// Blank lines and lines starting with "//" are skipped. Each block creates a RenderSystemCapabilities
/// registered with the RenderSystemCapabilitiesManager under its name. Problems never throw: they are
/// written to the default log and parsing goes on with the next line, or stops where the block cannot be
/// read.
class VESK_EXPORT RenderSystemCapabilitiesSerializer {
public:
    RenderSystemCapabilitiesSerializer();
    virtual ~RenderSystemCapabilitiesSerializer();

    /// Writes the capabilities as a block of that name to a file.
    void writeScript(const RenderSystemCapabilities* caps, const String& name, const String& filename);
    /// The capabilities as a block of that name.
    String writeString(const RenderSystemCapabilities* caps, const String& name);

    /// Parses every block of the stream into the capabilities manager, which must exist.
    void parseScript(DataStreamPtr& stream);

protected:
    enum CapabilityKeywordType {
        UNDEFINED_CAPABILITY_TYPE = 0,
        SET_STRING_METHOD = 1,
        SET_INT_METHOD = 2,
        SET_BOOL_METHOD = 3,
        SET_REAL_METHOD = 4,
        SET_CAPABILITY_ENUM_BOOL = 5,
        ADD_SHADER_PROFILE_STRING = 6
    };

    typedef void (RenderSystemCapabilities::*SetStringMethod)(const String&);
    typedef void (RenderSystemCapabilities::*SetIntMethod)(ushort);
    typedef void (RenderSystemCapabilities::*SetBoolMethod)(bool);
    typedef void (RenderSystemCapabilities::*SetRealMethod)(Real);

    /// Lines of a block body with their line numbers.
    typedef std::vector<std::pair<String, int>> CapabilitiesLinesList;

    void write(const RenderSystemCapabilities* caps, const String& name, std::ostream& file);
    void parseCapabilitiesLines(CapabilitiesLinesList& lines);
    /// Logs a parse problem at critical level with the stream name and, while a line is being read, its
    /// number; nothing while no stream is being parsed.
    void logParseError(const String& error) const;

    void addCapabilitiesMapping(const String& name, Capabilities cap) { mCapabilitiesMap[name] = cap; }
    void addKeywordType(const String& keyword, CapabilityKeywordType type) { mKeywordTypeMap[keyword] = type; }
    void addSetStringMethod(const String& keyword, SetStringMethod method)
    {
        mSetStringMethodDispatchTable[keyword] = method;
    }
    void addSetIntMethod(const String& keyword, SetIntMethod method) { mSetIntMethodDispatchTable[keyword] = method; }
    void addSetBoolMethod(const String& keyword, SetBoolMethod method)
    {
        mSetBoolMethodDispatchTable[keyword] = method;
    }
    void addSetRealMethod(const String& keyword, SetRealMethod method)
    {
        mSetRealMethodDispatchTable[keyword] = method;
    }

    void callSetStringMethod(const String& keyword, const String& val);
    void callSetIntMethod(const String& keyword, ushort val);
    void callSetBoolMethod(const String& keyword, bool val);
    void callSetRealMethod(const String& keyword, Real val);
    /// Sets or clears the capability a keyword names.
    void setCapabilityEnumBool(const String& name, bool val);

    void initialiaseDispatchTables();

    std::map<String, CapabilityKeywordType> mKeywordTypeMap;
    std::map<String, SetStringMethod> mSetStringMethodDispatchTable;
    std::map<String, SetIntMethod> mSetIntMethodDispatchTable;
    std::map<String, SetBoolMethod> mSetBoolMethodDispatchTable;
    std::map<String, SetRealMethod> mSetRealMethodDispatchTable;
    /// Capability keyword to capability; its order is the order the writer uses.
    std::map<String, Capabilities> mCapabilitiesMap;

    /// What is being parsed, for the error messages; null and 0 outside parseScript.
    RenderSystemCapabilities* mCurrentCapabilities = nullptr;
    const String* mCurrentLine = nullptr;
    int mCurrentLineNumber = 0;
    DataStreamPtr mCurrentStream;
};

} // namespace Vesk

#endif
