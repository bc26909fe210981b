#include "VeskMovableObjectFactory.h"

namespace Vesk {

MovableObjectFactory::MovableObjectFactory() : mTypeFlag(0xFFFFFFFF)
{
}

MovableObjectFactory::~MovableObjectFactory() = default;

bool MovableObjectFactory::requestTypeFlags() const
{
    return false;
}

} // namespace Vesk
