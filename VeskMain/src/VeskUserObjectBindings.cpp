/*
 * Keeps one unkeyed value and a string-keyed map of values that is created on the first keyed
 * write, so an object without keyed data holds just a null pointer. Copying duplicates the map, so
 * entries are not shared between two bindings.
 */
#include "VeskUserObjectBindings.h"

namespace Vesk {

namespace {
const Any kEmptyUserAny;
} // namespace

UserObjectBindings::UserObjectBindings(const UserObjectBindings& other)
    : mUserAny(other.mUserAny),
      mUserObjectsMap(other.mUserObjectsMap ? new UserObjectsMap(*other.mUserObjectsMap) : nullptr)
{
}

UserObjectBindings& UserObjectBindings::operator=(const UserObjectBindings& other)
{
    if (this != &other) {
        mUserAny = other.mUserAny;
        mUserObjectsMap.reset(other.mUserObjectsMap ? new UserObjectsMap(*other.mUserObjectsMap) : nullptr);
    }
    return *this;
}

UserObjectBindings::~UserObjectBindings() = default;

void UserObjectBindings::setUserAny(const String& key, const Any& anything)
{
    if (!mUserObjectsMap)
        mUserObjectsMap.reset(new UserObjectsMap());
    (*mUserObjectsMap)[key] = anything;
}

const Any& UserObjectBindings::getUserAny(const String& key) const
{
    // A missing map and a missing key give the same shared empty value. A found value is a
    // reference into the map, which erasing that key or clearing ends.
    if (!mUserObjectsMap)
        return kEmptyUserAny;
    auto it = mUserObjectsMap->find(key);
    return it == mUserObjectsMap->end() ? kEmptyUserAny : it->second;
}

void UserObjectBindings::eraseUserAny(const String& key)
{
    if (mUserObjectsMap)
        mUserObjectsMap->erase(key);
}

void UserObjectBindings::clear()
{
    mUserAny.reset();
    mUserObjectsMap.reset();
}

} // namespace Vesk
