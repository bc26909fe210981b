#ifndef VESK_STRINGINTERFACE_H
#define VESK_STRINGINTERFACE_H

#include "VeskPrerequisites.h"

#include <type_traits>

namespace Vesk {

/// What kind of value a parameter carries. Descriptive only: each command reads and writes its own text.
enum ParameterType {
    PT_BOOL = 0,
    PT_REAL = 1,
    PT_INT = 2,
    PT_UNSIGNED_INT = 3,
    PT_SHORT = 4,
    PT_UNSIGNED_SHORT = 5,
    PT_LONG = 6,
    PT_UNSIGNED_LONG = 7,
    /// Free text, keywords of an enumeration and lists of numbers.
    PT_STRING = 8,
    PT_VECTOR3 = 9,
    PT_MATRIX3 = 10,
    PT_MATRIX4 = 11,
    PT_QUATERNION = 12,
    PT_COLOURVALUE = 13
};

/// Name and kind of one parameter. The description given to the constructor documents the parameter where
/// it is registered and is not kept.
class VESK_EXPORT ParameterDef {
public:
    String name;
    ParameterType paramType;

    ParameterDef(const String& newName, const String& newDescription, ParameterType newType);
};
typedef std::vector<ParameterDef> ParameterList;

/// Reads and writes one parameter of a class as text. One instance serves every object of the class, so
/// a command keeps no per-object state.
///
/// The untyped target is always the object's StringInterface base. A command gets its object back with
/// `ownerOf<Owner>(target)`, which casts through that base, so a class may have StringInterface as any of
/// its bases (a plain cast of the target to the owner would be wrong for any base but the first).
class VESK_EXPORT ParamCommand {
public:
    virtual String doGet(const void* target) const = 0;
    virtual void doSet(void* target, const String& val) = 0;
    virtual ~ParamCommand();

protected:
    template <typename Owner> static Owner& ownerOf(void* target);
    template <typename Owner> static const Owner& ownerOf(const void* target);
};
typedef std::map<String, ParamCommand*> ParamCommandMap;

/// The parameters of one class: their definitions in the order of registration, and the command of each
/// name. The dictionary does not own the commands.
class VESK_EXPORT ParamDictionary {
    friend class StringInterface;

public:
    /// Appends the definition and maps its name to the command. A name registered twice keeps both
    /// definitions and the second command.
    void addParameter(const ParameterDef& paramDef, ParamCommand* paramCmd);
    const ParameterList& getParameters() const { return mParamDefs; }

protected:
    /// Null when the name is not registered.
    ParamCommand* getParamCommand(const String& name);
    const ParamCommand* getParamCommand(const String& name) const;

    ParameterList mParamDefs;
    ParamCommandMap mParamCommands;
};
typedef std::map<String, ParamDictionary> ParamDictionaryMap;

/// Base of classes whose parameters can be set and read by name as text, by scripts and hosts that do
/// not know the class.
///
/// Each class keeps one dictionary for the whole process, registered under its class name by the first
/// instance constructed and shared by every later one:
///
///     if (createParamDictionary("Font")) {
///         ParamDictionary* dict = getParamDictionary();
///         dict->addParameter(ParameterDef("type", "'truetype' or 'image'", PT_STRING), &msCmdType);
///     }
///
/// Classes that may be constructed on several threads use the form that takes the filling step, which
/// runs it while the registry is locked, so no other instance can see the dictionary half filled.
///
/// Setting and reading do not lock: once filled, a dictionary is only read.
class VESK_EXPORT StringInterface {
public:
    StringInterface() : mParamDict(nullptr) { }
    /// A copy shares the class's dictionary.
    StringInterface(const StringInterface&) = default;
    StringInterface& operator=(const StringInterface&) = default;
    /// Never touches the dictionary, so objects may outlive `cleanupDictionary`.
    virtual ~StringInterface();

    /// Null until `createParamDictionary` ran.
    ParamDictionary* getParamDictionary() { return mParamDict; }
    const ParamDictionary* getParamDictionary() const { return mParamDict; }
    /// The dictionary's definitions in registration order; empty when there is no dictionary.
    const ParameterList& getParameters() const;

    /// Applies the text through the parameter's command. False, with nothing changed and nothing logged,
    /// when there is no dictionary, the name is unknown or its command is null.
    bool setParameter(const String& name, const String& value);
    /// `setParameter` for each pair in key order; unknown names are skipped.
    void setParameterList(const NameValuePairList& paramList);
    /// The parameter's current value as text; empty when it cannot be read.
    String getParameter(const String& name) const;
    /// Sets each of this object's parameters, in registration order, on `dest`; names that `dest` does not
    /// define are skipped. Does nothing when this object has no dictionary.
    void copyParametersTo(StringInterface* dest) const;

    /// Destroys every dictionary. After it no object's parameters may be set or read.
    static void cleanupDictionary();

protected:
    /// Points this object at the dictionary registered under `className`, registering an empty one when
    /// there is none. True when it was registered now: the caller then fills it.
    bool createParamDictionary(const String& className);

    /// As above, but when the dictionary is registered now, `fill(ParamDictionary&)` fills it before any
    /// other instance (on any thread) can reach it. When `fill` throws, the registration is undone.
    template <typename Fill> bool createParamDictionary(const String& className, Fill&& fill)
    {
        typedef typename std::remove_reference<Fill>::type FillType;
        return createFilledParamDictionary(
            className, [](ParamDictionary& dict, void* context) { (*static_cast<FillType*>(context))(dict); },
            const_cast<void*>(static_cast<const void*>(&fill)));
    }

private:
    bool createFilledParamDictionary(const String& className, void (*fill)(ParamDictionary&, void*), void* context);

    String mParamDictName;
    ParamDictionary* mParamDict;

    /// Every class's dictionary by class name. The map's nodes never move, which the objects' dictionary
    /// pointers rely on.
    static ParamDictionaryMap msDictionary;
};

template <typename Owner> Owner& ParamCommand::ownerOf(void* target)
{
    static_assert(std::is_base_of<StringInterface, Owner>::value, "a parameter's owner derives from StringInterface");
    return *static_cast<Owner*>(static_cast<StringInterface*>(target));
}

template <typename Owner> const Owner& ParamCommand::ownerOf(const void* target)
{
    static_assert(std::is_base_of<StringInterface, Owner>::value, "a parameter's owner derives from StringInterface");
    return *static_cast<const Owner*>(static_cast<const StringInterface*>(target));
}

} // namespace Vesk

#endif
