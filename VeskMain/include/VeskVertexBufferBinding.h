#ifndef VESK_VERTEXBUFFERBINDING_H
#define VESK_VERTEXBUFFERBINDING_H

#include "VeskPrerequisites.h"

#include "VeskHardwareVertexBuffer.h"
#include "VeskMemoryAllocatorConfig.h"

#include <map>

namespace Vesk {

/// Which vertex buffer feeds each source index of a vertex declaration.
///
/// Render systems derive from it to cache their input layouts per binding.
class VESK_EXPORT VertexBufferBinding : public AllocatedObject {
public:
    typedef std::map<unsigned short, HardwareVertexBufferSharedPtr> VertexBufferBindingMap;
    /// Old binding index to new binding index, filled by closeGaps.
    typedef std::map<unsigned short, unsigned short> BindingIndexMap;

    VertexBufferBinding();
    virtual ~VertexBufferBinding();

    VertexBufferBinding(const VertexBufferBinding&) = delete;
    VertexBufferBinding& operator=(const VertexBufferBinding&) = delete;

    /// Binds `buffer` at `index`, replacing whatever was bound there.
    void setBinding(unsigned short index, const HardwareVertexBufferSharedPtr& buffer);
    /// Raises ItemIdentityException when nothing is bound at `index`.
    void unsetBinding(unsigned short index);
    void unsetAllBindings();

    const VertexBufferBindingMap& getBindings() const { return mBindingMap; }
    /// Raises ItemIdentityException when nothing is bound at `index`.
    const HardwareVertexBufferSharedPtr& getBuffer(unsigned short index) const;
    bool isBufferBound(unsigned short index) const { return mBindingMap.count(index) != 0; }
    size_t getBufferCount() const { return mBindingMap.size(); }

    /// An index above every index bound since the last reset; each call hands out the next one.
    unsigned short getNextIndex() const { return mHighIndex++; }
    /// The highest bound index + 1, or 0 when nothing is bound.
    unsigned short getLastBoundIndex() const;
    /// True when the bound indexes do not run 0, 1, 2... without holes.
    bool hasGaps() const;
    /// True when some bound buffer holds per-instance data.
    bool hasInstanceData() const;

    /// Renumbers the bound buffers 0..n-1 in index order, recording old -> new in `bindingIndexMap`.
    void closeGaps(BindingIndexMap& bindingIndexMap);

private:
    VertexBufferBindingMap mBindingMap;
    mutable unsigned short mHighIndex;
};

} // namespace Vesk

#endif
