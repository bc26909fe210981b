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

VESK_MATH_ALWAYS_INLINE void Node::concatenateTransform(const Affine3& parentTransform) const
{
#if VESK_MATH_SSE2
    // The rows of the local transform T(position) · R(orientation) · S(scale) are built in registers.
    const Quaternion& q = mOrientation;
    const Real tx = q.x + q.x, ty = q.y + q.y, tz = q.z + q.z;
    const Real twx = tx * q.w, twy = ty * q.w, twz = tz * q.w;
    const Real txx = tx * q.x, txy = ty * q.x, txz = tz * q.x;
    const Real tyy = ty * q.y, tyz = tz * q.y, tzz = tz * q.z;
    const __m128 local0 =
        _mm_setr_ps((1 - (tyy + tzz)) * mScale.x, (txy - twz) * mScale.y, (txz + twy) * mScale.z, mPosition.x);
    const __m128 local1 =
        _mm_setr_ps((txy + twz) * mScale.x, (1 - (txx + tzz)) * mScale.y, (tyz - twx) * mScale.z, mPosition.y);
    const __m128 local2 =
        _mm_setr_ps((txz - twy) * mScale.x, (tyz + twx) * mScale.y, (1 - (txx + tyy)) * mScale.z, mPosition.z);
    const __m128 local3 = _mm_setr_ps(0, 0, 0, 1);
    MathDetail::multiplyUpperRowsSse(parentTransform, local0, local1, local2, local3, mCachedTransform);
#else
    const Affine3 local(mPosition, mOrientation, mScale);
    MathDetail::multiplyAffineScalar(parentTransform, local, mCachedTransform);
#endif
}

VESK_MATH_ALWAYS_INLINE void Node::updateTransformFromParent(const Affine3& parentTransform) const
{
    concatenateTransform(parentTransform);
    mFlags = (mFlags & static_cast<uint32>(~(NEED_PARENT_UPDATE | CACHED_TRANSFORM_OUT_OF_DATE))) |
        DERIVED_OUT_OF_DATE;
}

/// Every child's own `_update`, prefetching two children ahead the lines a node's update reads: flags,
/// links, local values, the full transform and the children, which Node keeps in its first 160 bytes.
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
        const ChildNodeMap& children = node->mChildren;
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
