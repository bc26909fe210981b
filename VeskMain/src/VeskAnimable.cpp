/*
 * Carries values of nine types to animable properties through untyped entry points. The Any
 * versions of setAsBaseValue, setValue and applyDeltaValue switch on mType, unpack the value and
 * call the overload for that type; resetToBaseValue sends the stored base through setValue in the
 * same way. The typed setValue and applyDeltaValue bodies here throw, so a concrete value supplies
 * those for the type it carries. Animable objects list their value names per dictionary name,
 * filled on first request.
 */
#include "VeskAnimable.h"

#include "VeskException.h"

#include <map>

namespace Vesk {

namespace {
// The description is empty, so only `source` identifies the failure, and it names the method but
// not the overload.
[[noreturn]] void throwUnimplementedAnimable(const char* source)
{
    VESK_THROW(Exception::EXC_NOT_IMPLEMENTED, "", source);
}

/// Value names by dictionary name, shared by every animable object of the process (rendering thread).
std::map<String, StringVector>& animableDictionary()
{
    // Adding entries to a map does not move existing ones, so references returned by
    // getAnimableValueNames stay valid as the dictionary grows.
    static std::map<String, StringVector> dictionary;
    return dictionary;
}
} // namespace

AnimableValue::~AnimableValue() = default;

// The tag picks the case, not the content of `val`, so the Any has to hold exactly that type: for
// VALUE_REAL a caller passes Real(2), not the int 2.
void AnimableValue::setAsBaseValue(const Any& val)
{
    switch (mType) {
    case VALUE_INT:
        setAsBaseValue(any_cast<int>(val));
        break;
    case VALUE_REAL:
        setAsBaseValue(any_cast<Real>(val));
        break;
    case VALUE_VECTOR2:
        setAsBaseValue(any_cast<Vector2>(val));
        break;
    case VALUE_VECTOR3:
        setAsBaseValue(any_cast<Vector3>(val));
        break;
    case VALUE_VECTOR4:
        setAsBaseValue(any_cast<Vector4>(val));
        break;
    case VALUE_QUATERNION:
        setAsBaseValue(any_cast<Quaternion>(val));
        break;
    case VALUE_COLOUR:
        setAsBaseValue(any_cast<ColourValue>(val));
        break;
    case VALUE_RADIAN:
        setAsBaseValue(any_cast<Radian>(val));
        break;
    case VALUE_DEGREE:
        setAsBaseValue(any_cast<Degree>(val));
        break;
    }
}

// Each unpacked value exactly matches a typed overload, so the call cannot come back here through
// the Any parameter.
void AnimableValue::setValue(const Any& val)
{
    switch (mType) {
    case VALUE_INT:
        setValue(any_cast<int>(val));
        break;
    case VALUE_REAL:
        setValue(any_cast<Real>(val));
        break;
    case VALUE_VECTOR2:
        setValue(any_cast<Vector2>(val));
        break;
    case VALUE_VECTOR3:
        setValue(any_cast<Vector3>(val));
        break;
    case VALUE_VECTOR4:
        setValue(any_cast<Vector4>(val));
        break;
    case VALUE_QUATERNION:
        setValue(any_cast<Quaternion>(val));
        break;
    case VALUE_COLOUR:
        setValue(any_cast<ColourValue>(val));
        break;
    case VALUE_RADIAN:
        setValue(any_cast<Radian>(val));
        break;
    case VALUE_DEGREE:
        setValue(any_cast<Degree>(val));
        break;
    }
}

// The delta has the same type as the value; combining it with the current value is left to the
// typed overload. A tag outside these cases changes nothing and raises no error.
void AnimableValue::applyDeltaValue(const Any& val)
{
    switch (mType) {
    case VALUE_INT:
        applyDeltaValue(any_cast<int>(val));
        break;
    case VALUE_REAL:
        applyDeltaValue(any_cast<Real>(val));
        break;
    case VALUE_VECTOR2:
        applyDeltaValue(any_cast<Vector2>(val));
        break;
    case VALUE_VECTOR3:
        applyDeltaValue(any_cast<Vector3>(val));
        break;
    case VALUE_VECTOR4:
        applyDeltaValue(any_cast<Vector4>(val));
        break;
    case VALUE_QUATERNION:
        applyDeltaValue(any_cast<Quaternion>(val));
        break;
    case VALUE_COLOUR:
        applyDeltaValue(any_cast<ColourValue>(val));
        break;
    case VALUE_RADIAN:
        applyDeltaValue(any_cast<Radian>(val));
        break;
    case VALUE_DEGREE:
        applyDeltaValue(any_cast<Degree>(val));
        break;
    }
}

// Rebuilds the typed value from raw storage: mBaseValueInt for ints, otherwise the first one to
// four Reals of mBaseValueReal. With VALUE_VECTOR2 and leading Reals 3 and 5 it calls
// setValue(Vector2(3, 5)) and ignores the rest.
void AnimableValue::resetToBaseValue()
{
    const Real* r = mBaseValueReal;
    switch (mType) {
    case VALUE_INT:
        setValue(mBaseValueInt);
        break;
    case VALUE_REAL:
        setValue(r[0]);
        break;
    case VALUE_VECTOR2:
        setValue(Vector2(r[0], r[1]));
        break;
    case VALUE_VECTOR3:
        setValue(Vector3(r[0], r[1], r[2]));
        break;
    case VALUE_VECTOR4:
        setValue(Vector4(r[0], r[1], r[2], r[3]));
        break;
    // Components are passed in storage order, so whatever fills mBaseValueReal has to use the same
    // order.
    case VALUE_QUATERNION:
        setValue(Quaternion(r[0], r[1], r[2], r[3]));
        break;
    case VALUE_COLOUR:
        setValue(ColourValue(r[0], r[1], r[2], r[3]));
        break;
    case VALUE_RADIAN:
        setValue(Radian(r[0]));
        break;
    case VALUE_DEGREE:
        setValue(Degree(r[0]));
        break;
    }
}

void AnimableValue::setValue(const Degree&)
{
    throwUnimplementedAnimable("AnimableValue::setValue");
}
void AnimableValue::setValue(const Radian&)
{
    throwUnimplementedAnimable("AnimableValue::setValue");
}
void AnimableValue::setValue(const ColourValue&)
{
    throwUnimplementedAnimable("AnimableValue::setValue");
}
void AnimableValue::setValue(const Quaternion&)
{
    throwUnimplementedAnimable("AnimableValue::setValue");
}
void AnimableValue::setValue(const Vector4&)
{
    throwUnimplementedAnimable("AnimableValue::setValue");
}
void AnimableValue::setValue(const Vector3&)
{
    throwUnimplementedAnimable("AnimableValue::setValue");
}
void AnimableValue::setValue(const Vector2&)
{
    throwUnimplementedAnimable("AnimableValue::setValue");
}
void AnimableValue::setValue(Real)
{
    throwUnimplementedAnimable("AnimableValue::setValue");
}
void AnimableValue::setValue(int)
{
    throwUnimplementedAnimable("AnimableValue::setValue");
}

void AnimableValue::applyDeltaValue(const Radian&)
{
    throwUnimplementedAnimable("AnimableValue::applyDeltaValue");
}
void AnimableValue::applyDeltaValue(const Degree&)
{
    throwUnimplementedAnimable("AnimableValue::applyDeltaValue");
}
void AnimableValue::applyDeltaValue(const ColourValue&)
{
    throwUnimplementedAnimable("AnimableValue::applyDeltaValue");
}
void AnimableValue::applyDeltaValue(const Quaternion&)
{
    throwUnimplementedAnimable("AnimableValue::applyDeltaValue");
}
void AnimableValue::applyDeltaValue(const Vector4&)
{
    throwUnimplementedAnimable("AnimableValue::applyDeltaValue");
}
void AnimableValue::applyDeltaValue(const Vector3&)
{
    throwUnimplementedAnimable("AnimableValue::applyDeltaValue");
}
void AnimableValue::applyDeltaValue(const Vector2&)
{
    throwUnimplementedAnimable("AnimableValue::applyDeltaValue");
}
void AnimableValue::applyDeltaValue(Real)
{
    throwUnimplementedAnimable("AnimableValue::applyDeltaValue");
}
void AnimableValue::applyDeltaValue(int)
{
    throwUnimplementedAnimable("AnimableValue::applyDeltaValue");
}

// ---------------------------------------------------------------------------------------------------------

AnimableObject::~AnimableObject() = default;

// Objects that keep this default share one dictionary entry, so a class with value names of its
// own needs its own dictionary name.
const String& AnimableObject::getAnimableDictionaryName() const
{
    static const String blank;
    return blank;
}

// Adding nothing gives an object without animable values an empty list instead of an error.
void AnimableObject::initialiseAnimableDictionary(StringVector&) const
{
}

// Refuses every name; a derived class handles the names it lists.
AnimableValuePtr AnimableObject::createAnimableValue(const String& valueName)
{
    VESK_THROW(Exception::EXC_ITEM_IDENTITY, "No animable value named '" + valueName + "' present.",
        "AnimableObject::createAnimableValue");
}

// Cached per dictionary name, not per object: the first object asked fills the list, and later
// ones with that name get it without their initialiseAnimableDictionary being called. The names
// must therefore not depend on one object's state.
const StringVector& AnimableObject::getAnimableValueNames() const
{
    std::map<String, StringVector>& dictionary = animableDictionary();
    const String& key = getAnimableDictionaryName();
    auto it = dictionary.find(key);
    if (it == dictionary.end()) {
        // Filled before insertion, so an exception while collecting names leaves no entry and the
        // next call tries again.
        StringVector names;
        initialiseAnimableDictionary(names);
        it = dictionary.emplace(key, std::move(names)).first;
    }
    // The entry is made above whenever it is missing, so the "Animable value list not found" error of a
    // dictionary that could not be built cannot arise here.
    return it->second;
}

} // namespace Vesk
