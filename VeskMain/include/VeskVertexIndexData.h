#ifndef VESK_VERTEXINDEXDATA_H
#define VESK_VERTEXINDEXDATA_H

#include "VeskPrerequisites.h"

#include "VeskHardwareIndexBuffer.h"
#include "VeskHardwareVertexBuffer.h"
#include "VeskMemoryAllocatorConfig.h"
#include "VeskVertexDeclaration.h"

#include <vector>

namespace Vesk {

/// A buffer slot for hardware morph and pose animation: the binding index of the slot's buffer and the
/// weight handed to the GPU program.
struct HardwareAnimationSlot {
    unsigned short bufferSource;
    Real slotWeight;
};

/// The vertices of one piece of geometry: their layout, the buffers holding them, the range drawn, and the
/// slots for hardware vertex animation.
class VESK_EXPORT VertexData : public AllocatedObject {
public:
    typedef std::vector<HardwareAnimationSlot> HardwareAnimationSlotList;
    typedef std::vector<HardwareBuffer::Usage> BufferUsageList;

    /// Makes and owns its declaration and binding, through `mgr` or the global manager.
    explicit VertexData(HardwareBufferManagerBase* mgr = nullptr);
    /// Uses the given declaration and binding without owning them.
    VertexData(VertexDeclaration* dcl, VertexBufferBinding* bind);
    ~VertexData();

    VertexData(const VertexData&) = delete;
    VertexData& operator=(const VertexData&) = delete;

    /// A copy with the same layout and range; with `copyData` every buffer is duplicated, otherwise shared.
    /// The copy's declaration and binding come from `mgr` (or the global manager), its buffers from `mgr` (or
    /// this data's manager).
    VertexData* clone(bool copyData = true, HardwareBufferManagerBase* mgr = nullptr) const;

    /// Replaces the position buffer by one holding every position twice (the second half is extruded by
    /// stencil shadow volumes), moving whatever shared the position's buffer into a buffer of its own. The
    /// position must be VET_FLOAT3, else InvalidParametersException.
    void prepareForShadowVolume();

    /// Rebuilds the buffers to the layout of `newDeclaration` (which this data then owns), one buffer per source
    /// with the given usages. Every element of the new layout must exist in the old one; that is checked before
    /// anything is locked.
    void reorganiseBuffers(VertexDeclaration* newDeclaration, const BufferUsageList& bufferUsage,
        HardwareBufferManagerBase* mgr = nullptr);
    /// The same, with each new buffer's usage derived from the buffers its elements come from.
    void reorganiseBuffers(VertexDeclaration* newDeclaration, HardwareBufferManagerBase* mgr = nullptr);

    /// Renumbers the binding so that the indexes run without holes, and the element sources with it.
    void closeGapsInBindings();
    /// Unbinds the buffers no element uses, then closes the gaps.
    void removeUnusedBuffers();
    /// Rewrites packed colours into `destType` order (VET_COLOUR data is taken to be in `srcType` order).
    void convertPackedColour(VertexElementType srcType, VertexElementType destType);
    /// Adds up to `count` slots for hardware vertex animation, each with texture-coordinate elements on a buffer
    /// of its own (two per slot with normals); returns how many slots the layout holds.
    unsigned short allocateHardwareAnimationElements(unsigned short count, bool animateNormals);

    VertexDeclaration* vertexLayout;
    VertexBufferBinding* bufferBinding;
    uint32 firstVertex;
    uint32 numVertices;
    HardwareAnimationSlotList hardwareAnimationSlots;
    uint32 hardwareAnimationSlotsUsed;
    /// One float per vertex of the doubled shadow-volume buffer: 1 for the first half, 0 for the extruded half.
    HardwareVertexBufferSharedPtr shadowVolumeWBuffer;

private:
    HardwareBufferManagerBase* mMgr;
    bool mDeleteDclBinding;
};

/// The indexes of one piece of geometry and the range drawn.
class VESK_EXPORT IndexData : public AllocatedObject {
public:
    IndexData();
    ~IndexData();

    IndexData(const IndexData&) = delete;
    IndexData& operator=(const IndexData&) = delete;

    /// A copy with the same range; with `copyData` the buffer is duplicated (by `mgr` or the global manager),
    /// otherwise shared.
    IndexData* clone(bool copyData = true, HardwareBufferManagerBase* mgr = nullptr) const;

    /// Reorders the triangles of a triangle list so that neighbours follow each other, which helps the GPU's
    /// post-transform vertex cache. Trailing indexes that make no whole triangle stay where they are.
    void optimiseVertexCacheTriList();

    HardwareIndexBufferSharedPtr indexBuf;
    uint32 firstIndex;
    uint32 numIndexes;
};

/// A FIFO model of the GPU's post-transform vertex cache, counting hits and misses of an index stream.
class VESK_EXPORT VertexCacheProfiler : public AllocatedObject {
public:
    /// A size of 0 raises InvalidParametersException.
    explicit VertexCacheProfiler(unsigned int cachesize = 16);
    ~VertexCacheProfiler();

    VertexCacheProfiler(const VertexCacheProfiler&) = delete;
    VertexCacheProfiler& operator=(const VertexCacheProfiler&) = delete;

    /// Runs every index of the buffer through the cache; a locked buffer is skipped.
    void profile(const HardwareIndexBufferSharedPtr& indexBuffer);
    /// Empties the cache and zeroes the counters.
    void reset();
    /// Empties the cache, keeping the counters.
    void flush();

    unsigned int getHits() const { return mHit; }
    unsigned int getMisses() const { return mMiss; }
    unsigned int getSize() const { return mSize; }

private:
    bool inCache(uint32 index);

    unsigned int mSize;
    uint32* mCache;
    unsigned int mTail;
    unsigned int mBuffersize;
    unsigned int mHit;
    unsigned int mMiss;
};

} // namespace Vesk

#endif
