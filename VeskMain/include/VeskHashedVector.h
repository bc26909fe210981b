#ifndef VESK_HASHED_VECTOR_H
#define VESK_HASHED_VECTOR_H

#include "VeskPrerequisites.h"

#include <cstring>
#include <initializer_list>
#include <vector>

namespace Vesk {

/// An array with a 32-bit hash over its elements' bytes, so that two lists (the lights of two objects, for
/// instance) compare in one integer test. Every mutation marks the hash stale; it is recomputed on the next
/// getHash(). Elements are hashed by their object representation, which suits pointers and plain values.
template <typename T> class HashedVector {
public:
    typedef std::vector<T> VectorImpl;
    typedef typename VectorImpl::value_type value_type;
    typedef typename VectorImpl::size_type size_type;
    typedef typename VectorImpl::iterator iterator;
    typedef typename VectorImpl::const_iterator const_iterator;
    typedef typename VectorImpl::reverse_iterator reverse_iterator;
    typedef typename VectorImpl::const_reverse_iterator const_reverse_iterator;

    HashedVector() = default;
    explicit HashedVector(size_type n) : mList(n) { }
    HashedVector(size_type n, const T& t) : mList(n, t) { }
    HashedVector(std::initializer_list<T> items) : mList(items) { }
    template <typename InputIterator> HashedVector(InputIterator a, InputIterator b) : mList(a, b) { }

    // Reading: no effect on the hash.
    const_iterator begin() const { return mList.begin(); }
    const_iterator end() const { return mList.end(); }
    const_reverse_iterator rbegin() const { return mList.rbegin(); }
    const_reverse_iterator rend() const { return mList.rend(); }
    size_type size() const { return mList.size(); }
    size_type max_size() const { return mList.max_size(); }
    size_type capacity() const { return mList.capacity(); }
    bool empty() const { return mList.empty(); }
    const T& operator[](size_type n) const { return mList[n]; }
    const T& at(size_type n) const { return mList.at(n); }
    const T& front() const { return mList.front(); }
    const T& back() const { return mList.back(); }
    const T* data() const { return mList.data(); }

    // Writing access: the caller may change elements through the result, so the hash goes stale.
    iterator begin()
    {
        markChanged();
        return mList.begin();
    }
    iterator end()
    {
        markChanged();
        return mList.end();
    }
    reverse_iterator rbegin()
    {
        markChanged();
        return mList.rbegin();
    }
    reverse_iterator rend()
    {
        markChanged();
        return mList.rend();
    }
    T& operator[](size_type n)
    {
        markChanged();
        return mList[n];
    }
    T& at(size_type n)
    {
        markChanged();
        return mList.at(n);
    }
    T& front()
    {
        markChanged();
        return mList.front();
    }
    T& back()
    {
        markChanged();
        return mList.back();
    }

    void reserve(size_type t) { mList.reserve(t); }
    void resize(size_type sz, const T& c = T())
    {
        markChanged();
        mList.resize(sz, c);
    }
    void push_back(const T& t)
    {
        markChanged();
        mList.push_back(t);
    }
    void pop_back()
    {
        markChanged();
        mList.pop_back();
    }
    iterator insert(const_iterator pos, const T& t)
    {
        markChanged();
        return mList.insert(pos, t);
    }
    template <typename InputIterator> void insert(const_iterator pos, InputIterator f, InputIterator l)
    {
        markChanged();
        mList.insert(pos, f, l);
    }
    iterator erase(const_iterator pos)
    {
        markChanged();
        return mList.erase(pos);
    }
    iterator erase(const_iterator first, const_iterator last)
    {
        markChanged();
        return mList.erase(first, last);
    }
    void clear()
    {
        markChanged();
        mList.clear();
    }
    void swap(HashedVector& other)
    {
        mList.swap(other.mList);
        markChanged();
        other.markChanged();
    }

    /// Marks the hash stale; for changes made through pointers the vector cannot see.
    void markChanged() { mListHashDirty = true; }
    bool isHashDirty() const { return mListHashDirty; }

    /// FNV-1a over the bytes of the elements; recomputed only after a change.
    uint32 getHash() const
    {
        if (mListHashDirty) {
            uint32 h = 2166136261u;
            const unsigned char* bytes = reinterpret_cast<const unsigned char*>(mList.data());
            const size_t count = mList.size() * sizeof(T);
            for (size_t i = 0; i < count; ++i) {
                h ^= bytes[i];
                h *= 16777619u;
            }
            mListHash = h;
            mListHashDirty = false;
        }
        return mListHash;
    }

    bool operator==(const HashedVector& b) const { return mList == b.mList; }
    bool operator!=(const HashedVector& b) const { return mList != b.mList; }

private:
    VectorImpl mList;
    mutable uint32 mListHash = 0;
    mutable bool mListHashDirty = true;
};

/// The lights that affect an object, the frustum or a pass, in the order they are to be used.
typedef HashedVector<Light*> LightList;

} // namespace Vesk

#endif
