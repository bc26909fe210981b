/*
 * Lets objects expose named parameters that are read and written as strings, through command
 * objects held in one dictionary per class name. Registration finds or creates the class's entry
 * in the shared msDictionary and keeps a pointer to it in the instance, so it has to come before
 * parameter access. Getting and setting then look up the command by name and pass it the instance.
 * The registry mutex covers registration and cleanup, while parameter access takes no lock.
 */
#include "VeskStringInterface.h"

#include <mutex>

namespace Vesk {

namespace StringInterfaceDetail {
// Guards the registry's lookups, insertions and the filling step of createParamDictionary. Recursive,
// because filling one class's dictionary may construct an object of another parameterised class.
std::recursive_mutex& dictionaryRegistryMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}
} // namespace StringInterfaceDetail

ParamDictionaryMap StringInterface::msDictionary;

ParameterDef::ParameterDef(const String& newName, const String& /*newDescription*/, ParameterType newType)
    : name(newName), paramType(newType)
{
}

ParamCommand::~ParamCommand() = default;

void ParamDictionary::addParameter(const ParameterDef& paramDef, ParamCommand* paramCmd)
{
    mParamDefs.push_back(paramDef);
    // A repeated name replaces the command here, yet leaves a second definition in mParamDefs.
    mParamCommands[paramDef.name] = paramCmd;
}

ParamCommand* ParamDictionary::getParamCommand(const String& name)
{
    ParamCommandMap::iterator i = mParamCommands.find(name);
    return i == mParamCommands.end() ? nullptr : i->second;
}

const ParamCommand* ParamDictionary::getParamCommand(const String& name) const
{
    ParamCommandMap::const_iterator i = mParamCommands.find(name);
    return i == mParamCommands.end() ? nullptr : i->second;
}

StringInterface::~StringInterface() = default;

bool StringInterface::createParamDictionary(const String& className)
{
    std::lock_guard<std::recursive_mutex> lock(StringInterfaceDetail::dictionaryRegistryMutex());
    // try_emplace leaves an existing entry untouched: the first instance of a class gets true and
    // must fill the dictionary, the second gets false and shares the same one.
    const std::pair<ParamDictionaryMap::iterator, bool> entry = msDictionary.try_emplace(className);
    mParamDict = &entry.first->second;
    mParamDictName = className;
    return entry.second;
}

bool StringInterface::createFilledParamDictionary(
    const String& className, void (*fill)(ParamDictionary&, void*), void* context)
{
    std::lock_guard<std::recursive_mutex> lock(StringInterfaceDetail::dictionaryRegistryMutex());
    // Locks the mutex a second time on this thread, and keeps it held through the fill, so other
    // threads registering the class wait until its dictionary is complete.
    if (!createParamDictionary(className))
        return false;
    try {
        fill(*mParamDict, context);
    }
    catch (...) {
        // Leave nothing half filled behind: the next instance registers and fills it afresh.
        msDictionary.erase(className);
        mParamDict = nullptr;
        mParamDictName.clear();
        throw;
    }
    return true;
}

const ParameterList& StringInterface::getParameters() const
{
    static const ParameterList emptyList;
    return mParamDict ? mParamDict->getParameters() : emptyList;
}

bool StringInterface::setParameter(const String& name, const String& value)
{
    if (!mParamDict)
        return false;
    ParamCommand* cmd = mParamDict->getParamCommand(name);
    if (!cmd)
        return false;
    // Commands cast the target back through this base (ParamCommand::ownerOf).
    cmd->doSet(static_cast<StringInterface*>(this), value);
    return true;
}

// Names without a command are skipped, as the result of setParameter is ignored.
void StringInterface::setParameterList(const NameValuePairList& paramList)
{
    for (NameValuePairList::const_iterator i = paramList.begin(); i != paramList.end(); ++i)
        setParameter(i->first, i->second);
}

String StringInterface::getParameter(const String& name) const
{
    if (!mParamDict)
        return String();
    const ParamCommand* cmd = mParamDict->getParamCommand(name);
    if (!cmd)
        return String();
    return cmd->doGet(static_cast<const StringInterface*>(this));
}

void StringInterface::copyParametersTo(StringInterface* dest) const
{
    if (!mParamDict || !dest)
        return;
    // Values travel as strings in definition order, and parameters that dest does not have are
    // passed over.
    for (const ParameterDef& def : mParamDict->mParamDefs)
        dest->setParameter(def.name, getParameter(def.name));
}

void StringInterface::cleanupDictionary()
{
    std::lock_guard<std::recursive_mutex> lock(StringInterfaceDetail::dictionaryRegistryMutex());
    // Destroys the dictionaries that instances point to through mParamDict, so call it only once
    // none of them will use its parameters again.
    msDictionary.clear();
}

} // namespace Vesk
