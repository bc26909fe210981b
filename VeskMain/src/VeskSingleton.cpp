/*
 * Raises the "only one singleton" error, dropping a leading "Vesk::" from the demangled type name
 * because the message adds that prefix itself.
 */
#include "VeskSingleton.h"

#include "VeskException.h"

#include "VeskAny.h"

namespace Vesk {
namespace Detail {

void throwDuplicateSingleton(const std::type_info& type)
{
    String name = demangleTypeName(type);
    if (name.compare(0, 6, "Vesk::") == 0)
        name.erase(0, 6);
    VESK_THROW(Exception::EXC_ASSERTION_FAILED, "There can be only one singleton",
        "Vesk::Singleton<class Vesk::" + name + ">::Singleton");
}

} // namespace Detail
} // namespace Vesk
