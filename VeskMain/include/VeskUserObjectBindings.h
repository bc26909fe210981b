#ifndef VESK_USER_OBJECT_BINDINGS_H
#define VESK_USER_OBJECT_BINDINGS_H

#include "VeskAny.h"
#include "VeskMemoryAllocatorConfig.h"

#include <map>
#include <memory>

namespace Vesk {

/// Host data attached to an engine object: one unnamed value and any number of values under keys. The
/// engine never reads them; they let a host get from a node or an object back to its own records.
class VESK_EXPORT UserObjectBindings : public AllocatedObject {
public:
    UserObjectBindings() = default;
    UserObjectBindings(const UserObjectBindings& other);
    UserObjectBindings& operator=(const UserObjectBindings& other);
    ~UserObjectBindings();

    /// The unnamed value.
    void setUserAny(const Any& anything) { mUserAny = anything; }
    const Any& getUserAny() const { return mUserAny; }

    /// The value under `key` (replacing one stored there before).
    void setUserAny(const String& key, const Any& anything);
    /// The value under `key`, or an empty Any.
    const Any& getUserAny(const String& key) const;
    /// Forgets the value under `key`; an unknown key is ignored.
    void eraseUserAny(const String& key);

    /// Forgets every value, the unnamed one included.
    void clear();

private:
    typedef std::map<String, Any> UserObjectsMap;

    Any mUserAny;
    /// Created with the first keyed value, so that objects without any pay for one pointer only.
    std::unique_ptr<UserObjectsMap> mUserObjectsMap;
};

} // namespace Vesk

#endif
