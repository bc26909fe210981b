/*
 * Builds the readable error for a failed any_cast, naming the held and the wanted type.
 */
#include "VeskAny.h"

#include "VeskException.h"

#include <cstdlib>
#include <cxxabi.h>

namespace Vesk {
namespace Detail {

String demangleTypeName(const std::type_info& type)
{
    int status = 0;
    // Returns a malloc'd buffer, hence the copy and free below; on failure the raw type name is
    // used.
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    String result = (status == 0 && name) ? String(name) : String(type.name());
    free(name);
    return result;
}

void throwBadAnyCast(const std::type_info& held, const std::type_info& wanted)
{
    VESK_THROW(Exception::EXC_INVALID_PARAMETERS,
        "Bad cast from type '" + demangleTypeName(held) + "' " + "to '" + demangleTypeName(wanted) + "'",
        "Vesk::any_cast");
}

} // namespace Detail
} // namespace Vesk
