#ifndef VESK_NODE_UPDATE_H
#define VESK_NODE_UPDATE_H

// The update walk of the node tree, shared by the node types that prefetch their own data.

#include "VeskFrameUpdateFlag.h"
#include "VeskNode.h"

namespace Vesk {
namespace NodeUpdate {

/// The process-wide frame counter the walk stamps nodes with, fetched once when the library loads.
extern FrameUpdateFlag& gFrameUpdateFlag;

} // namespace NodeUpdate

#if VESK_MATH_SSE2
/// Every element of the parent's upper rows broadcast, the last already times the local transform's last
/// row (0, 0, 0, 1): what the product repeats for every child, made once. Row i of a child's transform is
/// then (b[i][0]·l0 + b[i][1]·l1) + (b[i][2]·l2 + b[i][3]), the sums of `combineRowsSse` in its order.
struct Node::ParentRows {
    VESK_MATH_ALWAYS_INLINE void set(const Affine3& parent)
    {
        setRow(b[0], _mm_load_ps(parent[0]));
        setRow(b[1], _mm_load_ps(parent[1]));
        setRow(b[2], _mm_load_ps(parent[2]));
    }
    VESK_MATH_ALWAYS_INLINE static void setRow(__m128* out, __m128 row)
    {
        out[0] = _mm_shuffle_ps(row, row, 0x00);
        out[1] = _mm_shuffle_ps(row, row, 0x55);
        out[2] = _mm_shuffle_ps(row, row, 0xAA);
        out[3] = _mm_mul_ps(_mm_shuffle_ps(row, row, 0xFF), _mm_setr_ps(0, 0, 0, 1));
    }
    __m128 b[3][4];
};
#else
struct Node::ParentRows {
    void set(const Affine3& parent) { transform = &parent; }
    const Affine3* transform = nullptr;
};
#endif

#if VESK_MATH_SSE2
VESK_MATH_ALWAYS_INLINE void Node::localRowsSse(__m128& local0, __m128& local1, __m128& local2) const
{
    // The upper rows of T(position) · R(orientation) · S(scale) built in lanes, to the bits of the scalar
    // formulas: with t = 2q, the diagonal is 1 - (tyy + tzz), 1 - (txx + tzz), 1 - (txx + tyy), and off it
    // stand the sums and differences of (txy, txz, tyz) and (twz, twy, twx), each times its column's scale.
    // A quaternion is (w, x, y, z) in memory. Position and scale are loaded as four floats where they hold
    // three: the fourth is the next member's, and no lane keeps it.
    const __m128 q = _mm_loadu_ps(&mOrientation.w);
    const __m128 position = _mm_loadu_ps(&mPosition.x);
    const __m128 scale3 = _mm_loadu_ps(&mScale.x);
    const __m128 one = _mm_set1_ps(1);
    const __m128 scale = _mm_shuffle_ps(scale3, _mm_unpackhi_ps(scale3, one), _MM_SHUFFLE(1, 0, 1, 0));
    const __m128 t = _mm_add_ps(q, q);
    // (tyy, txx, txx) + (tzz, tzz, tyy)
    const __m128 squares1 =
        _mm_mul_ps(_mm_shuffle_ps(t, t, _MM_SHUFFLE(1, 1, 1, 2)), _mm_shuffle_ps(q, q, _MM_SHUFFLE(1, 1, 1, 2)));
    const __m128 squares2 =
        _mm_mul_ps(_mm_shuffle_ps(t, t, _MM_SHUFFLE(2, 2, 3, 3)), _mm_shuffle_ps(q, q, _MM_SHUFFLE(2, 2, 3, 3)));
    const __m128 diagonal = _mm_sub_ps(one, _mm_add_ps(squares1, squares2));
    // (txy, txz, tyz) and (twz, twy, twx)
    const __m128 mixed =
        _mm_mul_ps(_mm_shuffle_ps(t, t, _MM_SHUFFLE(3, 3, 3, 2)), _mm_shuffle_ps(q, q, _MM_SHUFFLE(2, 2, 1, 1)));
    const __m128 withW =
        _mm_mul_ps(_mm_shuffle_ps(t, t, _MM_SHUFFLE(1, 1, 2, 3)), _mm_shuffle_ps(q, q, _MM_SHUFFLE(0, 0, 0, 0)));
    const __m128 minus = _mm_sub_ps(mixed, withW);
    const __m128 plus = _mm_add_ps(mixed, withW);
    // (d0, m0, p1, px), (p0, d1, m2, py), (m1, p2, d2, pz)
    const __m128 row0 =
        _mm_shuffle_ps(_mm_unpacklo_ps(diagonal, minus), _mm_unpacklo_ps(plus, position), _MM_SHUFFLE(1, 2, 1, 0));
    const __m128 row1 = _mm_shuffle_ps(_mm_unpacklo_ps(plus, diagonal),
        _mm_shuffle_ps(minus, position, _MM_SHUFFLE(1, 1, 2, 2)), _MM_SHUFFLE(2, 0, 3, 0));
    const __m128 row2 = _mm_shuffle_ps(_mm_shuffle_ps(minus, plus, _MM_SHUFFLE(2, 2, 1, 1)),
        _mm_unpackhi_ps(diagonal, position), _MM_SHUFFLE(1, 0, 2, 0));
    local0 = _mm_mul_ps(row0, scale);
    local1 = _mm_mul_ps(row1, scale);
    local2 = _mm_mul_ps(row2, scale);
}
#endif

VESK_MATH_ALWAYS_INLINE void Node::concatenateTransform(const ParentRows& parent) const
{
#if VESK_MATH_SSE2
    __m128 local0, local1, local2;
    localRowsSse(local0, local1, local2);
    // Written out row by row: the loop would stay a loop.
    const auto row = [&](const __m128* b) {
        const __m128 r01 = _mm_add_ps(_mm_mul_ps(b[0], local0), _mm_mul_ps(b[1], local1));
        const __m128 r23 = _mm_add_ps(_mm_mul_ps(b[2], local2), b[3]);
        return _mm_add_ps(r01, r23);
    };
    _mm_store_ps(mCachedTransform[0], row(parent.b[0]));
    _mm_store_ps(mCachedTransform[1], row(parent.b[1]));
    _mm_store_ps(mCachedTransform[2], row(parent.b[2]));
#else
    concatenateTransform(*parent.transform);
#endif
}

VESK_MATH_ALWAYS_INLINE void Node::concatenateTransform(const Affine3& parentTransform) const
{
#if VESK_MATH_SSE2
    __m128 local0, local1, local2;
    localRowsSse(local0, local1, local2);
    const __m128 local3 = _mm_setr_ps(0, 0, 0, 1);
    MathDetail::multiplyUpperRowsSse(parentTransform, local0, local1, local2, local3, mCachedTransform);
#else
    const Affine3 local(mPosition, mOrientation, mScale);
    MathDetail::multiplyAffineScalar(parentTransform, local, mCachedTransform);
#endif
}

template <typename Parent> VESK_MATH_ALWAYS_INLINE void Node::updateTransformFromParent(const Parent& parent) const
{
    concatenateTransform(parent);
    mFlags = (mFlags & static_cast<uint32>(~(NEED_PARENT_UPDATE | CACHED_TRANSFORM_OUT_OF_DATE))) |
        DERIVED_OUT_OF_DATE;
}

/// Every child's own `_update`, prefetching two children ahead the lines a node's update reads: flags,
/// links, local values, the full transform and the out-of-line pointer, which Node keeps in its first 136
/// bytes.
/// Forced inline: on its own the compiler finds a prefetch free of side effects and drops the call.
struct Node::DefaultWalk {
    __attribute__((always_inline)) static void prefetchListed(const Node* node)
    {
        const char* p = reinterpret_cast<const char*>(node);
        __builtin_prefetch(p, 1);
        __builtin_prefetch(p + 64, 1);
        __builtin_prefetch(p + 128, 1);
    }
    static bool everyChild(Node* node)
    {
        const ChildNodeMap& children = node->getChildren();
        const size_t count = children.size();
        if (count > 0)
            prefetchListed(children[0]);
        if (count > 1)
            prefetchListed(children[1]);
        // By index: a listener called during the walk may add or remove nodes.
        for (size_t i = 0; i < children.size(); ++i) {
            if (i + 2 < children.size())
                prefetchListed(children[i + 2]);
            children[i]->_update(true, true);
        }
        return count > 0;
    }
    static void listedChild(Node* child) { child->_update(true, false); }
};

template <typename Walk> void Node::updateWalk(bool updateChildren, bool parentHasChanged)
{
    mFlags &= static_cast<uint32>(~PARENT_NOTIFIED);

    bool changed = false;
    if ((mFlags & NEED_PARENT_UPDATE) || parentHasChanged) {
        updateFromParent();
        changed = true;
    }

    if (updateChildren) {
        if ((mFlags & NEED_CHILD_UPDATE) || parentHasChanged) {
            changed |= Walk::everyChild(this);
        }
        else if (mFlags & HAS_CHILDREN_TO_UPDATE) {
            // By index: a listener called during the walk may add or remove nodes.
            const ChildNodeMap& listed = mCold->childrenToUpdate;
            for (size_t i = 0; i < listed.size(); ++i) {
                Node* child = listed[i];
                if (i + 1 < listed.size())
                    Walk::prefetchListed(listed[i + 1]);
                child->mFlags &= static_cast<uint32>(~LISTED_IN_PARENT);
                Walk::listedChild(child);
            }
            changed |= !listed.empty();
        }
        if (mFlags & HAS_CHILDREN_TO_UPDATE)
            clearChildrenToUpdate();
        mFlags &= static_cast<uint32>(~NEED_CHILD_UPDATE);
    }

    if (changed)
        mLastUpdateFrame = NodeUpdate::gFrameUpdateFlag.getFrameCounter();
}

} // namespace Vesk

#endif
