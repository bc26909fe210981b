#ifndef VESK_ANIMABLE_H
#define VESK_ANIMABLE_H

#include "VeskAny.h"
#include "VeskColourValue.h"
#include "VeskQuaternion.h"
#include "VeskSharedPtr.h"

namespace Vesk {

/// One value of an object that a numeric animation track can drive (a light's colour, a spot angle, ...).
/// It keeps a base value that the animation applies its deltas to and returns to between frames. A concrete
/// value overrides the typed setValue and applyDeltaValue of its own type; the others raise
/// UnimplementedException.
class VESK_EXPORT AnimableValue {
public:
    enum ValueType {
        VALUE_INT = 0,
        VALUE_REAL = 1,
        VALUE_VECTOR2 = 2,
        VALUE_VECTOR3 = 3,
        VALUE_VECTOR4 = 4,
        VALUE_QUATERNION = 5,
        VALUE_COLOUR = 6,
        VALUE_RADIAN = 7,
        VALUE_DEGREE = 8
    };

    explicit AnimableValue(ValueType t) : mType(t)
    {
        mBaseValueReal[0] = mBaseValueReal[1] = mBaseValueReal[2] = mBaseValueReal[3] = 0;
    }

    ValueType getType() const { return mType; }

protected:
    // The base value, stored by type.
    virtual void setAsBaseValue(const Degree& val) { mBaseValueReal[0] = val.valueDegrees(); }
    virtual void setAsBaseValue(const Radian& val) { mBaseValueReal[0] = val.valueRadians(); }
    virtual void setAsBaseValue(const ColourValue& val) { std::copy(val.ptr(), val.ptr() + 4, mBaseValueReal); }
    /// Takes the value of this object's own type out of `val` (InvalidParametersException for another type).
    virtual void setAsBaseValue(const Any& val);
    virtual void setAsBaseValue(const Quaternion& val) { std::copy(val.ptr(), val.ptr() + 4, mBaseValueReal); }
    virtual void setAsBaseValue(const Vector4& val) { std::copy(val.ptr(), val.ptr() + 4, mBaseValueReal); }
    virtual void setAsBaseValue(const Vector3& val) { std::copy(val.ptr(), val.ptr() + 3, mBaseValueReal); }
    virtual void setAsBaseValue(const Vector2& val) { std::copy(val.ptr(), val.ptr() + 2, mBaseValueReal); }
    virtual void setAsBaseValue(Real val) { mBaseValueReal[0] = val; }
    virtual void setAsBaseValue(int val) { mBaseValueInt = val; }

public:
    virtual ~AnimableValue();

    /// Stores the target's present value as the base value.
    virtual void storeCurrentAsBaseValue() = 0;

    /// Sets the target to `val`; the Any form takes the value of this object's own type out of it.
    virtual void setValue(const Any& val);
    virtual void setValue(const Degree& val);
    virtual void setValue(const Radian& val);
    virtual void setValue(const ColourValue& val);
    virtual void setValue(const Quaternion& val);
    virtual void setValue(const Vector4& val);
    virtual void setValue(const Vector3& val);
    virtual void setValue(const Vector2& val);
    virtual void setValue(Real val);
    virtual void setValue(int val);

    /// Sets the target back to the base value.
    virtual void resetToBaseValue();

    /// Adds `val` to the target's present value; the Any form takes the value of this object's own type
    /// out of it.
    virtual void applyDeltaValue(const Any& val);
    virtual void applyDeltaValue(const Radian& val);
    virtual void applyDeltaValue(const Degree& val);
    virtual void applyDeltaValue(const ColourValue& val);
    virtual void applyDeltaValue(const Quaternion& val);
    virtual void applyDeltaValue(const Vector4& val);
    virtual void applyDeltaValue(const Vector3& val);
    virtual void applyDeltaValue(const Vector2& val);
    virtual void applyDeltaValue(Real val);
    virtual void applyDeltaValue(int val);

protected:
    ValueType mType;
    union {
        int mBaseValueInt;
        Real mBaseValueReal[4];
    };
};

/// An object whose values can be driven by numeric animation tracks. Each concrete class names its
/// animable values once (initialiseAnimableDictionary), under its dictionary name, and makes a value
/// object for a name on request.
class VESK_EXPORT AnimableObject {
public:
    AnimableObject() = default;

protected:
    /// The key under which this class's value names are kept; empty by default.
    virtual const String& getAnimableDictionaryName() const;
    /// Fills the names of this class's animable values; nothing by default.
    virtual void initialiseAnimableDictionary(StringVector& names) const;

public:
    virtual ~AnimableObject();
    /// A value object driving the value called `valueName`. The base class knows no values and throws
    /// ItemIdentityException.
    virtual AnimableValuePtr createAnimableValue(const String& valueName);

    /// The names of this class's animable values, made on first use.
    const StringVector& getAnimableValueNames() const;
};

} // namespace Vesk

#endif
