/*
 * Walks a container through a stored iterator pair, so callers loop without touching the iterators
 * themselves. A loop asks hasMoreElements, then either calls getNext, which reads and advances, or
 * peeks and calls moveNext. The vector and map bases add the reading; the four concrete templates
 * only choose iterator and value types from the container type. All reads go through the one
 * shared position, mCurrent.
 */
#ifndef VESK_ITERATOR_WRAPPER_H
#define VESK_ITERATOR_WRAPPER_H

#include <iterator>

namespace Vesk {

/// A begin/end pair over a container that says whether elements remain and hands them out one at a time.
/// The container must outlive the wrapper and must not change while it is walked.
template <typename IteratorType> class IteratorWrapperBase {
public:
    IteratorWrapperBase(IteratorType start, IteratorType last) : mBegin(start), mCurrent(start), mEnd(last) { }

    bool hasMoreElements() const { return mCurrent != mEnd; }
    // No check against the end: call only while hasMoreElements is true, as with the peek and
    // getNext methods.
    void moveNext() { ++mCurrent; }

    const IteratorType& begin() const { return mBegin; }
    // A mutable reference, so a caller can reposition the walk; later peeks and getNext continue
    // from there.
    IteratorType& current() { return mCurrent; }
    const IteratorType& end() const { return mEnd; }

protected:
    IteratorType mBegin;
    IteratorType mCurrent;
    IteratorType mEnd;
};

/// Walks a vector-like container.
template <typename IteratorType, typename ValueType> class VectorIteratorBase
    : public IteratorWrapperBase<IteratorType> {
public:
    using IteratorWrapperBase<IteratorType>::IteratorWrapperBase;

    ValueType peekNext() const { return *this->mCurrent; }
    ValueType* peekNextPtr() const { return &(*this->mCurrent); }
    // The postfix increment binds before the dereference, so the old element is returned: over {3,
    // 5} the calls give 3, then 5, and then hasMoreElements is false.
    ValueType getNext() { return *this->mCurrent++; }
};

/// Walks a map-like container; values and keys are handed out separately.
template <typename IteratorType, typename KeyType, typename ValueType> class MapIteratorBase
    : public IteratorWrapperBase<IteratorType> {
public:
    using IteratorWrapperBase<IteratorType>::IteratorWrapperBase;

    // Read the key before getNext, which advances past the whole pair and returns only its value.
    KeyType peekNextKey() const { return this->mCurrent->first; }
    ValueType peekNextValue() const { return this->mCurrent->second; }
    ValueType* peekNextValuePtr() const { return &this->mCurrent->second; }
    ValueType getNext() { return (this->mCurrent++)->second; }
};

template <typename T> class VectorIterator : public VectorIteratorBase<typename T::iterator, typename T::value_type> {
public:
    VectorIterator(typename T::iterator start, typename T::iterator last)
        : VectorIteratorBase<typename T::iterator, typename T::value_type>(start, last)
    {
    }
    // An empty container gives equal iterators, so hasMoreElements is false from the start.
    explicit VectorIterator(T& c) : VectorIterator(c.begin(), c.end()) { }
};

// The const value type makes peekNextPtr return a pointer to const, as dereferencing a
// const_iterator requires.
template <typename T> class ConstVectorIterator
    : public VectorIteratorBase<typename T::const_iterator, const typename T::value_type> {
public:
    ConstVectorIterator(typename T::const_iterator start, typename T::const_iterator last)
        : VectorIteratorBase<typename T::const_iterator, const typename T::value_type>(start, last)
    {
    }
    explicit ConstVectorIterator(const T& c) : ConstVectorIterator(c.begin(), c.end()) { }
};

template <typename T> class MapIterator
    : public MapIteratorBase<typename T::iterator, typename T::key_type, typename T::mapped_type> {
public:
    MapIterator(typename T::iterator start, typename T::iterator last)
        : MapIteratorBase<typename T::iterator, typename T::key_type, typename T::mapped_type>(start, last)
    {
    }
    explicit MapIterator(T& c) : MapIterator(c.begin(), c.end()) { }
};

// Only the mapped type needs const, for peekNextValuePtr; keys are returned by value.
template <typename T> class ConstMapIterator
    : public MapIteratorBase<typename T::const_iterator, typename T::key_type, const typename T::mapped_type> {
public:
    ConstMapIterator(typename T::const_iterator start, typename T::const_iterator last)
        : MapIteratorBase<typename T::const_iterator, typename T::key_type, const typename T::mapped_type>(start, last)
    {
    }
    explicit ConstMapIterator(const T& c) : ConstMapIterator(c.begin(), c.end()) { }
};

} // namespace Vesk

#endif
