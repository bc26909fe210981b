/*
 * Exercises the basic building blocks that other engine code relies on: shared pointers, a holder
 * for a value of any type, aligned memory and iterator wrappers over containers. Each test builds
 * its own objects and needs neither a log nor a Root, so the tests share no state and may run in
 * any order. Two small structures serve the pointer casts.
 */
#include <VeskAlignedAllocator.h>
#include <VeskAny.h>
#include <VeskException.h>
#include <VeskIteratorWrapper.h>
#include <VeskSharedPtr.h>

#include "VeskTestSupport.h"

#include <cstdint>

using namespace Vesk;

namespace {
struct Base {
    // Virtual because a Derived is owned through a pointer to Base in the test below.
    virtual ~Base() = default;
    int kind = 1;
};
struct Derived : Base {
    Derived() { kind = 2; }
    int extra = 7;
};
} // namespace

TEST(SharedPtr, CountsAndStaticCast)
{
    SharedPtr<Base> p(new Derived);
    EXPECT_EQ(p.useCount(), 1);
    // A cast pointer shares ownership with its source, so p and d count 2 and d2 makes it 3.
    // setNull and reset each give one share back.
    SharedPtr<Derived> d = p.staticCast<Derived>();
    EXPECT_EQ(d->extra, 7);
    EXPECT_EQ(p.useCount(), 2);
    SharedPtr<Derived> d2 = static_pointer_cast<Derived>(p);
    EXPECT_EQ(p.useCount(), 3);
    d.setNull();
    d2.reset();
    EXPECT_TRUE(d.isNull());
    EXPECT_EQ(p.useCount(), 1);

    int deleted = 0;
    {
        // The deleter counts through a reference, so the counter is declared outside the scope. It
        // must run once, when the last of custom and copy goes.
        SharedPtr<int> custom(new int(5), [&deleted](int* v) {
            ++deleted;
            delete v;
        });
        SharedPtr<int> copy = custom;
    }
    EXPECT_EQ(deleted, 1);
}

TEST(Any, HoldsCopiesAndRefusesOtherTypes)
{
    Any a = 42;
    // Copying an Any copies the value it holds: writing 5 through b leaves 42 in a.
    Any b = a;
    *b.get<int>() = 5;
    EXPECT_EQ(any_cast<int>(a), 42);
    EXPECT_EQ(any_cast<int>(b), 5);
    // Given a pointer, any_cast reports a wrong type with null; given the object itself, it
    // throws. An int is not converted to float.
    EXPECT_EQ(any_cast<float>(&a), nullptr);

    Any s = String("text");
    EXPECT_EQ(any_cast<String>(s), "text");
    // The stored type appears in the spelling of the GNU standard library, so this text depends on
    // the library used for the build.
    VeskTest::expectThrowWith<InvalidParametersException>([&] { any_cast<int>(s); },
        "Bad cast from type '" +
            String("std::__cxx11::basic_string<char, std::char_traits<"
                   "char>, std::allocator<char> >") +
            "' to 'int'",
        "Vesk::any_cast");
    Any empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_THROW(any_cast<int>(empty), InvalidParametersException);
}

TEST(AlignedMemory, EveryAlignmentIsHonouredAndFreed)
{
    for (size_t alignment = 1; alignment <= 128; alignment *= 2) {
        for (size_t size : {0u, 1u, 3u, 64u, 1000u}) {
            void* p = AlignedMemory::allocate(size, alignment);
            // Even a request for 0 bytes returns a real block, which has to be freed like the
            // others.
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u) << alignment;
            if (size)
                static_cast<unsigned char*>(p)[size - 1] = 0xAB; // the whole block is usable
            AlignedMemory::deallocate(p);
        }
    }
    AlignedMemory::deallocate(nullptr);
    // 3 is not a power of two, and 256 is beyond the largest supported alignment of 128.
    EXPECT_THROW(AlignedMemory::allocate(8, 3), RuntimeAssertionException);
    EXPECT_THROW(AlignedMemory::allocate(8, 256), RuntimeAssertionException);
}

TEST(IteratorWrapper, WalksVectorsAndMaps)
{
    std::vector<int> v{1, 2, 3};
    VectorIterator<std::vector<int>> vi(v);
    int sum = 0;
    while (vi.hasMoreElements())
        sum += vi.getNext();
    EXPECT_EQ(sum, 6);

    std::map<String, int> m{{"a", 1}, {"b", 2}};
    ConstMapIterator<std::map<String, int>> mi(m);
    ASSERT_TRUE(mi.hasMoreElements());
    EXPECT_EQ(mi.peekNextKey(), "a");
    EXPECT_EQ(mi.peekNextValue(), 1);
    // Peeking does not advance, so the step to "b" has to be made explicitly. getNext then returns
    // 2 and moves on to the end.
    mi.moveNext();
    EXPECT_EQ(mi.getNext(), 2);
    EXPECT_FALSE(mi.hasMoreElements());

    // The pointer it hands out refers to the element in the map itself, so writing through it
    // changes m.
    MapIterator<std::map<String, int>> mm(m);
    *mm.peekNextValuePtr() = 10;
    EXPECT_EQ(m["a"], 10);
}
