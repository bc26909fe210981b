/*
 * Streams a ray as text showing its origin and its direction.
 */
#include "VeskRay.h"

#include <ostream>

namespace Vesk {

std::ostream& operator<<(std::ostream& o, const Ray& r)
{
    return o << "Ray(origin=" << r.getOrigin() << ", direction=" << r.getDirection() << ")";
}

} // namespace Vesk
