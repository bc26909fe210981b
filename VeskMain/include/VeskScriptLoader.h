#ifndef VESK_SCRIPTLOADER_H
#define VESK_SCRIPTLOADER_H

#include "VeskPrerequisites.h"

namespace Vesk {

/// Reads script files of a resource group when the group is initialised. The resource group manager hands
/// every loader the files matching its patterns, loaders in ascending loading order.
class VESK_EXPORT ScriptLoader {
public:
    virtual ~ScriptLoader();
    /// File name patterns such as "*.material", searched in this order.
    virtual const StringVector& getScriptPatterns() const = 0;
    /// Parses one script file of the group.
    virtual void parseScript(DataStreamPtr& stream, const String& groupName) = 0;
    /// Lower runs first.
    virtual Real getLoadingOrder() const = 0;
};

} // namespace Vesk

#endif
