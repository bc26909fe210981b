#ifndef VESK_SHARED_PTR_H
#define VESK_SHARED_PTR_H

#include <memory>
#include <utility>

namespace Vesk {

/// The engine's shared pointer: a separate control block with atomic use and weak counts and a deleter
/// chosen at creation. Pointers to related types convert by static cast, so a SharedPtr<Resource> can be
/// turned into the SharedPtr<Mesh> it really holds without a dynamic check.
template <typename T> class SharedPtr : public std::shared_ptr<T> {
public:
    using element_type = T;

    constexpr SharedPtr() noexcept = default;
    constexpr SharedPtr(std::nullptr_t) noexcept { }
    SharedPtr(const SharedPtr&) noexcept = default;
    SharedPtr(SharedPtr&&) noexcept = default;
    SharedPtr& operator=(const SharedPtr&) noexcept = default;
    SharedPtr& operator=(SharedPtr&&) noexcept = default;

    /// Takes ownership of p; it is deleted with `delete` when the last holder lets go.
    template <typename Y> explicit SharedPtr(Y* p) : std::shared_ptr<T>(p) { }
    /// Takes ownership of p with a deleter of the caller's choice.
    template <typename Y, typename Deleter> SharedPtr(Y* p, Deleter d) : std::shared_ptr<T>(p, std::move(d)) { }

    template <typename Y> SharedPtr(const std::shared_ptr<Y>& r) noexcept : std::shared_ptr<T>(r) { }
    template <typename Y> SharedPtr(std::shared_ptr<Y>&& r) noexcept : std::shared_ptr<T>(std::move(r)) { }
    template <typename Y> SharedPtr(const SharedPtr<Y>& r) noexcept : std::shared_ptr<T>(r) { }
    template <typename Y> SharedPtr(SharedPtr<Y>&& r) noexcept : std::shared_ptr<T>(std::move(r)) { }

    /// Converts by static cast, sharing ownership with the source.
    template <typename Y> SharedPtr<Y> staticCast() const noexcept
    {
        return SharedPtr<Y>(std::static_pointer_cast<Y>(static_cast<const std::shared_ptr<T>&>(*this)));
    }
    /// Converts by dynamic cast; null when the pointee is not a Y.
    template <typename Y> SharedPtr<Y> dynamicCast() const noexcept
    {
        return SharedPtr<Y>(std::dynamic_pointer_cast<Y>(static_cast<const std::shared_ptr<T>&>(*this)));
    }

    bool isNull() const noexcept { return this->get() == nullptr; }
    void setNull() noexcept { this->reset(); }
    long useCount() const noexcept { return this->use_count(); }
};

template <typename T, typename U> SharedPtr<T> static_pointer_cast(const SharedPtr<U>& r) noexcept
{
    return r.template staticCast<T>();
}
template <typename T, typename U> SharedPtr<T> dynamic_pointer_cast(const SharedPtr<U>& r) noexcept
{
    return r.template dynamicCast<T>();
}

} // namespace Vesk

#endif
