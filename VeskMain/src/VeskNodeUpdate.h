#ifndef VESK_NODE_UPDATE_H
#define VESK_NODE_UPDATE_H

// The update walk of the node tree, shared by the node types that prefetch their own data.

#include "VeskFrameUpdateFlag.h"
#include "VeskNode.h"

namespace Vesk {
namespace NodeUpdate {

/// The process-wide frame counter the walk stamps nodes with, fetched once when the library loads.
extern FrameUpdateFlag& gFrameUpdateFlag;

/// What the update of a plain node reads: flags, links, local and derived values and the cached
/// transform, which Node keeps in its first four lines.
struct NodePrefetch {
    static void lines(const Node* node)
    {
        const char* p = reinterpret_cast<const char*>(node);
        __builtin_prefetch(p, 1);
        __builtin_prefetch(p + 64, 1);
        __builtin_prefetch(p + 128, 1);
        __builtin_prefetch(p + 192, 1);
    }
    static void deep(const Node*) { }
};

} // namespace NodeUpdate

template <typename Prefetch> void Node::updateWalk(bool updateChildren, bool parentHasChanged)
{
    mFlags &= static_cast<uint8>(~PARENT_NOTIFIED);

    bool changed = false;
    if ((mFlags & NEED_PARENT_UPDATE) || parentHasChanged) {
        updateFromParent();
        changed = true;
    }

    if (updateChildren) {
        // By index: a listener called during the walk may add or remove nodes.
        if ((mFlags & NEED_CHILD_UPDATE) || parentHasChanged) {
            const size_t count = mChildren.size();
            if (count > 1)
                Prefetch::lines(mChildren[1]);
            if (count > 0)
                Prefetch::deep(mChildren[0]);
            for (size_t i = 0; i < mChildren.size(); ++i) {
                if (i + 2 < mChildren.size())
                    Prefetch::lines(mChildren[i + 2]);
                if (i + 1 < mChildren.size())
                    Prefetch::deep(mChildren[i + 1]);
                mChildren[i]->_update(true, true);
            }
            changed |= count > 0;
        }
        else {
            for (size_t i = 0; i < mChildrenToUpdate.size(); ++i) {
                Node* child = mChildrenToUpdate[i];
                if (i + 1 < mChildrenToUpdate.size())
                    Prefetch::lines(mChildrenToUpdate[i + 1]);
                child->mFlags &= static_cast<uint8>(~LISTED_IN_PARENT);
                child->_update(true, false);
            }
            changed |= !mChildrenToUpdate.empty();
        }
        if (!mChildrenToUpdate.empty()) {
            for (Node* child : mChildrenToUpdate)
                child->mFlags &= static_cast<uint8>(~LISTED_IN_PARENT);
            mChildrenToUpdate.clear();
        }
        mFlags &= static_cast<uint8>(~NEED_CHILD_UPDATE);
    }

    if (changed)
        mLastUpdateFrame = NodeUpdate::gFrameUpdateFlag.getFrameCounter();
}

} // namespace Vesk

#endif
