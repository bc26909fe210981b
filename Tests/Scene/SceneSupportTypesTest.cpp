// The small types the scene graph is built on: hashed light lists, host bindings, generated names and the
// base animable value.
#include <VeskAnimable.h>
#include <VeskException.h>
#include <VeskHashedVector.h>
#include <VeskNameGenerator.h>
#include <VeskUserObjectBindings.h>

#include "VeskTestSupport.h"

#include <gtest/gtest.h>

using namespace Vesk;

TEST(HashedVector, HashFollowsTheContents)
{
    // Both ints hold 0, so the differing hashes below can come only from the pointers, not from
    // what they point to.
    int a = 0, b = 0;
    HashedVector<int*> first;
    HashedVector<int*> second;
    EXPECT_EQ(first.getHash(), second.getHash());
    first.push_back(&a);
    first.push_back(&b);
    second.push_back(&a);
    second.push_back(&b);
    EXPECT_EQ(first.getHash(), second.getHash());
    // After two push_backs and a hash read, the stored hash must count as current.
    EXPECT_FALSE(first.isHashDirty());

    // Writing access marks the hash stale; the new contents give a new hash.
    first[1] = &a;
    // The flag is read before the next getHash call, which must then hash the new contents, {&a,
    // &a}.
    EXPECT_TRUE(first.isHashDirty());
    EXPECT_NE(first.getHash(), second.getHash());
    // Putting the old pointer back restores {&a, &b}, so the hash depends on the present contents
    // and not on how many writes led there.
    first[1] = &b;
    EXPECT_EQ(first.getHash(), second.getHash());

    // Order matters.
    HashedVector<int*> reversed{&b, &a};
    EXPECT_NE(reversed.getHash(), second.getHash());
    reversed.clear();
    EXPECT_EQ(reversed.getHash(), HashedVector<int*>().getHash());
}

TEST(UserObjectBindings, KeyedAndUnnamedValues)
{
    UserObjectBindings bindings;
    EXPECT_TRUE(bindings.getUserAny().isEmpty());
    EXPECT_TRUE(bindings.getUserAny("missing").isEmpty());
    bindings.setUserAny(Any(3));
    bindings.setUserAny("name", Any(String("host")));
    EXPECT_EQ(any_cast<int>(bindings.getUserAny()), 3);
    EXPECT_EQ(any_cast<String>(bindings.getUserAny("name")), "host");

    // Copied before the erase, so the copy must still hold "name" afterwards.
    const UserObjectBindings copy = bindings;
    bindings.eraseUserAny("name");
    EXPECT_TRUE(bindings.getUserAny("name").isEmpty());
    EXPECT_EQ(any_cast<String>(copy.getUserAny("name")), "host") << "copies are deep";
    bindings.clear();
    EXPECT_TRUE(bindings.getUserAny().isEmpty());
}

TEST(NameGenerator, PrefixAndCounter)
{
    NameGenerator names("Vesk/MO");
    EXPECT_EQ(names.generate(), "Vesk/MO1");
    EXPECT_EQ(names.generate(), "Vesk/MO2");
    // This is 2^64 - 1, the largest unsigned 64-bit value: the counter must keep its full width
    // and print unsigned. The reset follows before another name is generated.
    names.setNext(18446744073709551615ull);
    EXPECT_EQ(names.generate(), "Vesk/MO18446744073709551615");
    names.reset();
    EXPECT_EQ(names.getNext(), 1u);
}

namespace VeskSupportTypesTests {
/// A real value stored in a member.
class RealValue : public AnimableValue {
public:
    RealValue() : AnimableValue(VALUE_REAL) { }
    void storeCurrentAsBaseValue() override { setAsBaseValue(value); }
    // Declaring just the Real overload hides the base's other setValue overloads in this class, so
    // the test calls through an AnimableValue reference. The same goes for applyDeltaValue.
    void setValue(Real v) override { value = v; }
    void applyDeltaValue(Real v) override { value += v; }
    Real value = 5;
};
} // namespace VeskSupportTypesTests

TEST(AnimableValue, BaseValueAndTheUnimplementedTypes)
{
    VeskSupportTypesTests::RealValue real;
    // Through the base, as animation tracks hold their values.
    AnimableValue& v = real;
    v.storeCurrentAsBaseValue();
    // The Any overload unpacks the Real and ends in the override above: 5 + 2 = 7. The reset then
    // returns to the stored 5.
    v.applyDeltaValue(Any(Real(2)));
    EXPECT_EQ(real.value, 7);
    v.resetToBaseValue();
    EXPECT_EQ(real.value, 5);
    // RealValue has no Vector3 override, so the base version runs and throws, naming the method.
    VeskTest::expectThrowWith<UnimplementedException>(
        [&] { v.setValue(Vector3(1, 2, 3)); }, "", "AnimableValue::setValue");
    VeskTest::expectThrowWith<UnimplementedException>(
        [&] { v.applyDeltaValue(ColourValue::Red); }, "", "AnimableValue::applyDeltaValue");
    // The value's type is VALUE_REAL, so an Any holding a String is rejected as a bad parameter.
    EXPECT_THROW(v.setValue(Any(String("five"))), InvalidParametersException);
}
