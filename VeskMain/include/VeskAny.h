#ifndef VESK_ANY_H
#define VESK_ANY_H

#include "VeskPrerequisites.h"

#include <memory>
#include <typeinfo>
#include <utility>

namespace Vesk {

namespace Detail {
/// The readable name of a type ("std::vector<int>"), for messages.
VESK_EXPORT String demangleTypeName(const std::type_info& type);
[[noreturn]] VESK_EXPORT void throwBadAnyCast(const std::type_info& held, const std::type_info& wanted);
} // namespace Detail

/// A type-erased value holder. Copying an Any copies the value it holds; taking out a value of another type
/// throws InvalidParametersException.
class Any {
public:
    Any() noexcept = default;
    template <typename T, typename = std::enable_if_t<!std::is_same<std::decay_t<T>, Any>::value>> Any(T&& value)
        : mContent(new Holder<std::decay_t<T>>(std::forward<T>(value)))
    {
    }
    Any(const Any& other) : mContent(other.mContent ? other.mContent->clone() : nullptr) { }
    Any(Any&& other) noexcept = default;
    Any& operator=(const Any& other)
    {
        Any(other).swap(*this);
        return *this;
    }
    Any& operator=(Any&& other) noexcept = default;
    template <typename T, typename = std::enable_if_t<!std::is_same<std::decay_t<T>, Any>::value>>
    Any& operator=(T&& value)
    {
        Any(std::forward<T>(value)).swap(*this);
        return *this;
    }

    void swap(Any& other) noexcept { mContent.swap(other.mContent); }
    bool has_value() const noexcept { return mContent != nullptr; }
    bool isEmpty() const noexcept { return mContent == nullptr; }
    void reset() noexcept { mContent.reset(); }
    const std::type_info& type() const noexcept { return mContent ? mContent->type() : typeid(void); }

    /// Pointer to the held value when it is a T, else null.
    template <typename T> T* get() noexcept
    {
        return mContent && mContent->type() == typeid(T) ? &static_cast<Holder<T>*>(mContent.get())->held : nullptr;
    }
    template <typename T> const T* get() const noexcept { return const_cast<Any*>(this)->get<T>(); }

private:
    struct Placeholder {
        virtual ~Placeholder() = default;
        virtual const std::type_info& type() const noexcept = 0;
        virtual Placeholder* clone() const = 0;
    };
    template <typename T> struct Holder final : Placeholder {
        template <typename U> explicit Holder(U&& v) : held(std::forward<U>(v)) { }
        const std::type_info& type() const noexcept override { return typeid(T); }
        Placeholder* clone() const override { return new Holder(held); }
        T held;
    };

    std::unique_ptr<Placeholder> mContent;
};

/// The held value, or InvalidParametersException "Bad cast from type '...' to '...'" (source
/// "Vesk::any_cast") when the Any holds another type or nothing.
template <typename T> T any_cast(const Any& operand)
{
    using U = std::remove_cv_t<std::remove_reference_t<T>>;
    const U* p = operand.get<U>();
    if (!p)
        Detail::throwBadAnyCast(operand.type(), typeid(U));
    return *p;
}
template <typename T> T* any_cast(Any* operand) noexcept
{
    return operand ? operand->get<T>() : nullptr;
}
template <typename T> const T* any_cast(const Any* operand) noexcept
{
    return operand ? operand->get<T>() : nullptr;
}

} // namespace Vesk

#endif
