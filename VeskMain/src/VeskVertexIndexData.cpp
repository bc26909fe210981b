/*
 * Manages the vertex and index data of a mesh: cloning, splitting, rearranging and converting the
 * buffers, and ordering triangles for the vertex cache. VertexData pairs a declaration with a
 * buffer binding, and an element's source number is the key that joins them, so code that moves a
 * buffer must rewrite the matching elements too. Layouts are checked before raw bytes are copied
 * under buffer locks. IndexData reorders triangles by walking across shared edges, and
 * VertexCacheProfiler measures an index order by simulating a cache that evicts its oldest entry.
 */
#include "VeskVertexIndexData.h"

#include "VeskException.h"
#include "VeskGeometryLink.h"
#include "VeskHardwareBufferManager.h"
#include "VeskVertexBufferBinding.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <set>

namespace Vesk {

namespace {

// Raises unless `elem` lies inside a vertex of `vertexSize` bytes: a layout that does not match its buffer
// would otherwise read or write past the vertices.
void checkElementFitsVertex(const VertexElement& elem, size_t vertexSize, const char* source)
{
    // Testing the offset first keeps the unsigned subtraction from wrapping, and no sum is formed
    // that could overflow. A 12-byte element at offset 12 in a 20-byte vertex fails, because 12
    // exceeds the 8 bytes left.
    if (elem.getOffset() > vertexSize || elem.getSize() > vertexSize - elem.getOffset())
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS,
            "An element of " + std::to_string(elem.getSize()) + " bytes at offset " + std::to_string(elem.getOffset()) +
                " does not fit in a vertex of " + std::to_string(vertexSize) + " bytes.",
            source);
}

void checkBufferHoldsVertices(const HardwareVertexBuffer& buf, size_t vertexCount, const char* source)
{
    // A buffer with more vertices than needed passes, since the data may use just part of it.
    if (buf.getNumVertices() < vertexCount)
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS,
            "A vertex buffer of " + std::to_string(buf.getNumVertices()) + " vertices cannot hold the " +
                std::to_string(vertexCount) + " vertices the vertex data uses.",
            source);
}

} // namespace

VertexData::VertexData(HardwareBufferManagerBase* mgr)
    : vertexLayout(nullptr), bufferBinding(nullptr), firstVertex(0), numVertices(0), hardwareAnimationSlotsUsed(0),
      mMgr(GeometryLink::managerOrGlobal(mgr, "VertexData::VertexData")), mDeleteDclBinding(true)
{
    // Both objects come from mMgr and must go back to it, which the destructor does while
    // mDeleteDclBinding is true.
    vertexLayout = mMgr->createVertexDeclaration();
    bufferBinding = mMgr->createVertexBufferBinding();
}

// Borrows the given pair: the destructor leaves both alone, so the caller must keep them alive as
// long as this object uses them. A successful reorganiseBuffers replaces them with an owned pair.
VertexData::VertexData(VertexDeclaration* dcl, VertexBufferBinding* bind)
    : vertexLayout(dcl), bufferBinding(bind), firstVertex(0), numVertices(0), hardwareAnimationSlotsUsed(0),
      mMgr(HardwareBufferManager::getSingletonPtr()), mDeleteDclBinding(false)
{
}

VertexData::~VertexData()
{
    if (mDeleteDclBinding) {
        mMgr->destroyVertexBufferBinding(bufferBinding);
        mMgr->destroyVertexDeclaration(vertexLayout);
    }
}

VertexData* VertexData::clone(bool copyData, HardwareBufferManagerBase* mgr) const
{
    // Allocating or copying a buffer below can raise; the unique_ptr then destroys the half-built
    // clone together with its declaration and binding.
    std::unique_ptr<VertexData> dest(new VertexData(mgr));
    // New buffers come from the given manager, or else from the one this object uses.
    HardwareBufferManagerBase* bufferManager = mgr ? mgr : mMgr;

    for (const auto& entry : bufferBinding->getBindings()) {
        const HardwareVertexBufferSharedPtr& srcbuf = entry.second;
        HardwareVertexBufferSharedPtr dstBuf;
        if (copyData) {
            dstBuf = GeometryLink::managerOrGlobal(bufferManager, "VertexData::clone")
                         ->createVertexBuffer(srcbuf->getVertexSize(), srcbuf->getNumVertices(), srcbuf->getUsage(),
                             srcbuf->hasShadowBuffer());
            dstBuf->copyData(*srcbuf, 0, 0, srcbuf->getSizeInBytes(), true);
        }
        else {
            // Without copyData both objects refer to the same buffers, so a write through one is
            // seen by the other.
            dstBuf = srcbuf;
        }
        dest->bufferBinding->setBinding(entry.first, dstBuf);
    }

    dest->firstVertex = firstVertex;
    dest->numVertices = numVertices;
    for (const VertexElement& elem : vertexLayout->getElements())
        dest->vertexLayout->addElement(
            elem.getSource(), elem.getOffset(), elem.getType(), elem.getSemantic(), elem.getIndex());
    // This buffer is shared with the clone even when copyData is true, unlike the bound buffers
    // above.
    dest->shadowVolumeWBuffer = shadowVolumeWBuffer;
    dest->hardwareAnimationSlots = hardwareAnimationSlots;
    dest->hardwareAnimationSlotsUsed = hardwareAnimationSlotsUsed;
    return dest.release();
}

void VertexData::prepareForShadowVolume()
{
    const char* const where = "VertexData::prepareForShadowVolume";
    const bool useVertexPrograms = GeometryLink::renderSystemHasVertexPrograms();

    // Data without a position element is left unchanged, with no error.
    const VertexElement* posElem = vertexLayout->findElementBySemantic(SEM_POSITION);
    if (!posElem)
        return;
    // The doubled buffer holds three floats per position; anything else would be cut or overrun.
    if (posElem->getType() != VET_FLOAT3)
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS,
            "Shadow volumes need a VET_FLOAT3 position element; this one has type " +
                std::to_string(posElem->getType()) + ".",
            where);

    // These values are taken before the declaration is edited, because modifyElement overwrites
    // the element that posElem points to.
    const unsigned short posOldSource = posElem->getSource();
    const size_t posOffset = posElem->getOffset();
    const size_t posSize = posElem->getSize();
    // posElem points into the declaration's own contiguous list, so the pointer difference is its
    // position there.
    const size_t posElemPosition = static_cast<size_t>(posElem - vertexLayout->getElements().data());

    HardwareVertexBufferSharedPtr vbuf = bufferBinding->getBuffer(posOldSource);
    const size_t oldVertexSize = vbuf->getVertexSize();
    checkElementFitsVertex(*posElem, oldVertexSize, where);
    // The buffer counts as shared when a vertex holds more than the position. A 32-byte vertex
    // with a 12-byte position leaves a remainder of 20 bytes per vertex, which goes into a second
    // new buffer.
    const bool wasSharedBuffer = oldVertexSize > posSize;
    const size_t numVerts = vbuf->getNumVertices();

    HardwareBufferManagerBase* mgr = GeometryLink::managerOrGlobal(mMgr, where);
    HardwareVertexBufferSharedPtr newRemainderBuffer;
    if (wasSharedBuffer)
        newRemainderBuffer =
            mgr->createVertexBuffer(oldVertexSize - posSize, numVerts, vbuf->getUsage(), vbuf->hasShadowBuffer());
    // There is room for every position twice: the originals in the first half and the duplicates
    // in the second.
    HardwareVertexBufferSharedPtr newPosBuffer =
        mgr->createVertexBuffer(posSize, numVerts * 2, vbuf->getUsage(), vbuf->hasShadowBuffer());

    {
        // The enclosing block releases these locks before the old buffer's copies are released and
        // the bindings are changed.
        HardwareBufferLockGuard oldLock(vbuf.get(), HardwareBuffer::LOCK_READ_ONLY);
        HardwareBufferLockGuard posLock(newPosBuffer.get(), HardwareBuffer::LOCK_DISCARD);
        const unsigned char* src = static_cast<const unsigned char*>(oldLock.pData);
        unsigned char* posDest = static_cast<unsigned char*>(posLock.pData);
        // The duplicates start one full set of positions in: for 100 vertices of 12 bytes, at byte
        // 1200. Vertex v and its duplicate are thus numVerts vertices apart.
        unsigned char* posDest2 = posDest + numVerts * posSize;

        if (wasSharedBuffer) {
            HardwareBufferLockGuard restLock(newRemainderBuffer.get(), HardwareBuffer::LOCK_DISCARD);
            unsigned char* restDest = static_cast<unsigned char*>(restLock.pData);
            // The remainder is whatever lies before and after the position, closed up. For a
            // position at offset 12 in a 32-byte vertex, 12 bytes come from before it and 8 from
            // after it. The subtraction cannot wrap, because the element was checked against the
            // vertex size.
            const size_t afterPos = oldVertexSize - posOffset - posSize;
            for (size_t v = 0; v < numVerts; ++v) {
                std::memcpy(posDest, src + posOffset, posSize);
                std::memcpy(posDest2, src + posOffset, posSize);
                posDest += posSize;
                posDest2 += posSize;
                std::memcpy(restDest, src, posOffset);
                std::memcpy(restDest + posOffset, src + posOffset + posSize, afterPos);
                restDest += oldVertexSize - posSize;
                src += oldVertexSize;
            }
        }
        else if (numVerts) {
            // A position that fills the whole vertex must start at offset 0, so the buffer is
            // already a plain run of positions and can be copied in one go, twice.
            std::memcpy(posDest, src, numVerts * posSize);
            std::memcpy(posDest2, src, numVerts * posSize);
        }
    }

    // Copies of the old buffer would blend into a buffer nobody draws any more.
    GeometryLink::managerOrGlobal(vbuf->getManager(), where)->_forceReleaseBufferCopies(vbuf);

    if (useVertexPrograms) {
        shadowVolumeWBuffer =
            mgr->createVertexBuffer(sizeof(float), numVerts * 2, HardwareBuffer::BUF_STATIC_WRITE_ONLY, false);
        HardwareBufferLockGuard wLock(shadowVolumeWBuffer.get(), HardwareBuffer::LOCK_DISCARD);
        float* pW = static_cast<float*>(wLock.pData);
        // The originals get a w of 1 and the duplicates 0, in the same order as the doubled
        // positions. In homogeneous coordinates a w of 0 denotes a direction rather than a point,
        // which lets a vertex program tell the two halves apart.
        std::fill(pW, pW + numVerts, 1.0f);
        std::fill(pW + numVerts, pW + numVerts * 2, 0.0f);
    }

    unsigned short newPosBufferSource;
    if (wasSharedBuffer) {
        // The remainder takes over the old source number, so the other elements keep their source
        // and the position alone moves to a new one.
        newPosBufferSource = bufferBinding->getNextIndex();
        bufferBinding->setBinding(posOldSource, newRemainderBuffer);
    }
    else {
        newPosBufferSource = posOldSource;
    }
    bufferBinding->setBinding(newPosBufferSource, newPosBuffer);

    // A copy of the list is walked because modifyElement changes the original during the loop.
    const VertexDeclaration::VertexElementList elems = vertexLayout->getElements();
    for (size_t i = 0; i < elems.size(); ++i) {
        const VertexElement& elem = elems[i];
        const unsigned short position = static_cast<unsigned short>(i);
        if (i == posElemPosition) {
            vertexLayout->modifyElement(position, newPosBufferSource, 0, VET_FLOAT3, SEM_POSITION, 0);
        }
        else if (wasSharedBuffer && elem.getSource() == posOldSource && elem.getOffset() > posOffset) {
            // Removing the position closes a gap of posSize bytes, so elements behind it move
            // down: with the position at 0, a normal at offset 12 moves to 0. Elements in front of
            // the position keep their offset.
            vertexLayout->modifyElement(position, posOldSource, elem.getOffset() - posSize, elem.getType(),
                elem.getSemantic(), elem.getIndex());
        }
    }
}

void VertexData::reorganiseBuffers(
    VertexDeclaration* newDeclaration, const BufferUsageList& bufferUsages, HardwareBufferManagerBase* mgr)
{
    const char* const where = "VertexData::reorganiseBuffers";
    HardwareBufferManagerBase* pManager = GeometryLink::managerOrGlobal(mgr ? mgr : mMgr, where);
    // The source numbers index bufferUsages and the arrays of base pointers below, so they must
    // run from 0 without holes. This changes the caller's declaration even if a later check
    // raises.
    newDeclaration->closeGapsInSource();

    // Everything is checked before any buffer is made or locked, so a bad layout leaves the data untouched.
    // Vertices are counted from the start of each buffer, up to the end of the range drawn.
    const size_t vertexCount = static_cast<size_t>(firstVertex) + numVertices;
    const VertexDeclaration::VertexElementList& newElems = newDeclaration->getElements();
    // getMaxSource returns 0 for an empty declaration as well, so that case is separated here and
    // leads to no buffers at all.
    const size_t numSources = newElems.empty() ? 0 : static_cast<size_t>(newDeclaration->getMaxSource()) + 1;
    if (bufferUsages.size() < numSources)
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS,
            "The new vertex declaration has " + std::to_string(numSources) + " buffers but only " +
                std::to_string(bufferUsages.size()) + " buffer usages were given.",
            where);

    // One planned move per new element. Resolving the offsets and vertex sizes beforehand keeps
    // lookups out of the loop over the vertices.
    struct ElementCopy {
        unsigned short oldSource;
        size_t oldOffset;
        size_t oldVertexSize;
        unsigned short newSource;
        size_t newOffset;
        size_t size;
    };
    std::vector<ElementCopy> copies;
    copies.reserve(newElems.size());
    // Several elements can come from one old buffer; the set makes sure that buffer is locked
    // once.
    std::set<unsigned short> oldSourcesUsed;
    for (const VertexElement& newElem : newElems) {
        // Elements are matched by semantic and index, wherever the old layout kept them. An old
        // element that the new declaration does not mention is dropped from the result.
        const VertexElement* oldElem = vertexLayout->findElementBySemantic(newElem.getSemantic(), newElem.getIndex());
        if (!oldElem)
            VESK_THROW(Exception::EXC_ITEM_IDENTITY, "Element not found in old vertex declaration", where);
        const HardwareVertexBufferSharedPtr& oldBuf = bufferBinding->getBuffer(oldElem->getSource());
        checkElementFitsVertex(*oldElem, oldBuf->getVertexSize(), where);
        // The size of a new vertex is the sum of its element sizes, so a new layout with padding
        // is rejected: float3 at 0 and float2 at 16 end at byte 24 of a 20-byte vertex.
        checkElementFitsVertex(newElem, newDeclaration->getVertexSize(newElem.getSource()), where);
        checkBufferHoldsVertices(*oldBuf, vertexCount, where);
        // Elements are moved byte for byte, so a new type must at least have the old size.
        if (oldElem->getSize() != newElem.getSize())
            VESK_THROW(Exception::EXC_INVALID_PARAMETERS,
                "The new vertex declaration changes the size of an element; reorganising only moves elements.", where);
        copies.push_back(ElementCopy{oldElem->getSource(), oldElem->getOffset(), oldBuf->getVertexSize(),
            newElem.getSource(), newElem.getOffset(), newElem.getSize()});
        oldSourcesUsed.insert(oldElem->getSource());
    }

    // One old buffer with a shadow is enough to give every new buffer one.
    bool useShadow = false;
    for (const auto& entry : bufferBinding->getBindings())
        useShadow = useShadow || entry.second->hasShadowBuffer();

    VertexBufferBinding* newBinding = pManager->createVertexBufferBinding();
    // The members are untouched until this block has succeeded. On failure the new binding is
    // destroyed and this object still has its old data; the new declaration is not destroyed here.
    try {
        for (size_t s = 0; s < numSources; ++s) {
            const unsigned short source = static_cast<unsigned short>(s);
            newBinding->setBinding(source,
                pManager->createVertexBuffer(
                    newDeclaration->getVertexSize(source), vertexCount, bufferUsages[s], useShadow));
        }

        // The guards are local to the try block, so the buffers are unlocked before the old
        // binding is destroyed further down, or the new one in the handler.
        std::vector<HardwareBufferLockGuard> oldLocks(oldSourcesUsed.size());
        // The array is indexed directly by old source number, up to the highest one used. Entries
        // for unused numbers stay null, and no planned copy refers to them.
        std::vector<const unsigned char*> oldBase(
            oldSourcesUsed.empty() ? 0 : static_cast<size_t>(*oldSourcesUsed.rbegin()) + 1, nullptr);
        size_t lockIndex = 0;
        for (unsigned short source : oldSourcesUsed) {
            oldLocks[lockIndex].lock(bufferBinding->getBuffer(source).get(), HardwareBuffer::LOCK_READ_ONLY);
            oldBase[source] = static_cast<const unsigned char*>(oldLocks[lockIndex].pData);
            ++lockIndex;
        }
        std::vector<HardwareBufferLockGuard> newLocks(numSources);
        std::vector<unsigned char*> newBase(numSources, nullptr);
        std::vector<size_t> newVertexSize(numSources, 0);
        for (size_t s = 0; s < numSources; ++s) {
            const HardwareVertexBufferSharedPtr& buf = newBinding->getBuffer(static_cast<unsigned short>(s));
            newLocks[s].lock(buf.get(), HardwareBuffer::LOCK_DISCARD);
            newBase[s] = static_cast<unsigned char*>(newLocks[s].pData);
            newVertexSize[s] = buf->getVertexSize();
        }

        for (size_t v = 0; v < vertexCount; ++v) {
            for (const ElementCopy& copy : copies) {
                // Both addresses are base plus vertex number times vertex size plus element
                // offset. Vertex 2 of a 20-byte layout with an element at offset 12 is written at
                // byte 52. Old and new sides have separate sizes, as one buffer may be split or
                // several merged.
                std::memcpy(newBase[copy.newSource] + v * newVertexSize[copy.newSource] + copy.newOffset,
                    oldBase[copy.oldSource] + v * copy.oldVertexSize + copy.oldOffset, copy.size);
            }
        }
    }
    catch (...) {
        pManager->destroyVertexBufferBinding(newBinding);
        throw;
    }

    // The old declaration and binding go back to the manager that made them; the old buffers go with the binding.
    if (mDeleteDclBinding) {
        mMgr->destroyVertexBufferBinding(bufferBinding);
        mMgr->destroyVertexDeclaration(vertexLayout);
    }
    vertexLayout = newDeclaration;
    bufferBinding = newBinding;
    // The manager and the flag change together with the pair, because the destructor hands both
    // objects back to mMgr. From here on the new declaration belongs to this object, even if the
    // previous pair was borrowed, so it must have come from this same manager.
    mMgr = pManager;
    mDeleteDclBinding = true;
}

void VertexData::reorganiseBuffers(VertexDeclaration* newDeclaration, HardwareBufferManagerBase* mgr)
{
    // Usages are per new buffer, so the sources must be final before they are derived.
    newDeclaration->closeGapsInSource();

    BufferUsageList usages;
    if (!newDeclaration->getElements().empty()) {
        const unsigned short maxSource = newDeclaration->getMaxSource();
        for (unsigned short s = 0; s <= maxSource; ++s) {
            // Starts with all the restrictions set, and the old buffers that feed this new one
            // then take away those they do not share. Merging a static write-only buffer with a
            // dynamic readable one gives a dynamic buffer that is not write-only.
            int usage = HardwareBuffer::BUF_STATIC | HardwareBuffer::BUF_WRITE_ONLY | HardwareBuffer::BUF_DISCARDABLE;
            for (const VertexElement& newElem : newDeclaration->getElements()) {
                if (newElem.getSource() != s)
                    continue;
                const VertexElement* oldElem =
                    vertexLayout->findElementBySemantic(newElem.getSemantic(), newElem.getIndex());
                if (!oldElem)
                    VESK_THROW(Exception::EXC_ITEM_IDENTITY, "Element not found in old vertex declaration",
                        "VertexData::reorganiseBuffers");
                const int oldUsage = bufferBinding->getBuffer(oldElem->getSource())->getUsage();
                // One dynamic contributor makes the whole new buffer dynamic, since its elements
                // will still be updated.
                if (oldUsage & HardwareBuffer::BUF_DYNAMIC) {
                    usage &= ~HardwareBuffer::BUF_STATIC;
                    usage |= HardwareBuffer::BUF_DYNAMIC;
                }
                // Write-only and discardable survive just when every contributing buffer has them;
                // otherwise code that relied on reading or keeping the old contents would lose
                // that.
                if (!(oldUsage & HardwareBuffer::BUF_WRITE_ONLY))
                    usage &= ~HardwareBuffer::BUF_WRITE_ONLY;
                if (!(oldUsage & HardwareBuffer::BUF_DISCARDABLE))
                    usage &= ~HardwareBuffer::BUF_DISCARDABLE;
            }
            usages.push_back(static_cast<HardwareBuffer::Usage>(usage));
        }
    }
    reorganiseBuffers(newDeclaration, usages, mgr);
}

void VertexData::closeGapsInBindings()
{
    if (!bufferBinding->hasGaps())
        return;

    // This check comes before the binding is changed. The lookup with [] further down would turn
    // an unknown source into 0 and quietly point the element at the first buffer.
    for (const VertexElement& elem : vertexLayout->getElements()) {
        if (!bufferBinding->isBufferBound(elem.getSource()))
            VESK_THROW(Exception::EXC_ITEM_IDENTITY, "No buffer is bound to that element source.",
                "VertexData::closeGapsInBindings");
    }

    VertexBufferBinding::BindingIndexMap bindingIndexMap;
    bufferBinding->closeGaps(bindingIndexMap);

    // As in prepareForShadowVolume, the loop walks a copy while the declaration is edited. With
    // buffers 0, 2 and 5 bound, an element on source 5 moves to 2.
    const VertexDeclaration::VertexElementList elems = vertexLayout->getElements();
    for (size_t i = 0; i < elems.size(); ++i) {
        const VertexElement& elem = elems[i];
        const unsigned short newSource = bindingIndexMap[elem.getSource()];
        // Elements whose source stays the same are skipped, which also spares a change
        // notification.
        if (newSource != elem.getSource())
            vertexLayout->modifyElement(static_cast<unsigned short>(i), newSource, elem.getOffset(), elem.getType(),
                elem.getSemantic(), elem.getIndex());
    }
}

void VertexData::removeUnusedBuffers()
{
    std::set<unsigned short> usedBuffers;
    for (const VertexElement& elem : vertexLayout->getElements())
        usedBuffers.insert(elem.getSource());

    // The limit is one past the highest bound index and is read once, because it can shrink while
    // buffers are being unbound.
    const unsigned short lastBound = bufferBinding->getLastBoundIndex();
    for (unsigned short index = 0; index < lastBound; ++index) {
        // The index range may contain holes, and unsetBinding raises for an index that is not
        // bound.
        if (!usedBuffers.count(index) && bufferBinding->isBufferBound(index))
            bufferBinding->unsetBinding(index);
    }
    closeGapsInBindings();
}

void VertexData::convertPackedColour(VertexElementType srcType, VertexElementType destType)
{
    const char* const where = "VertexData::convertPackedColour";
    // The generic VET_COLOUR is refused for both parameters, since the conversion needs two
    // concrete byte orders.
    if (destType != VET_COLOUR_ABGR && destType != VET_COLOUR_ARGB)
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "Invalid destType parameter", where);
    if (srcType != VET_COLOUR_ABGR && srcType != VET_COLOUR_ARGB)
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "Invalid srcType parameter", where);

    std::vector<unsigned short> positions;
    for (const auto& entry : bufferBinding->getBindings()) {
        const HardwareVertexBufferSharedPtr& buf = entry.second;
        // This reference stays usable through the edits below: modifyElement replaces an element
        // in place and does not change the length of the list.
        const VertexDeclaration::VertexElementList& elems = vertexLayout->getElements();
        positions.clear();
        for (size_t i = 0; i < elems.size(); ++i) {
            const VertexElement& elem = elems[i];
            if (elem.getSource() != entry.first)
                continue;
            // Generic colours are included and read as srcType; concrete ones go by their own type
            // and are skipped if they already match destType. A generic colour with srcType equal
            // to destType keeps its bytes but still gets its concrete type.
            if (elem.getType() == VET_COLOUR ||
                ((elem.getType() == VET_COLOUR_ABGR || elem.getType() == VET_COLOUR_ARGB) &&
                    elem.getType() != destType)) {
                checkElementFitsVertex(elem, buf->getVertexSize(), where);
                positions.push_back(static_cast<unsigned short>(i));
            }
        }
        if (positions.empty())
            continue;

        {
            // The lock has to allow reading as well as writing, because the bytes are swapped in
            // place.
            HardwareBufferLockGuard lock(buf.get(), HardwareBuffer::LOCK_NORMAL);
            unsigned char* vertex = static_cast<unsigned char*>(lock.pData);
            const size_t numVerts = buf->getNumVertices();
            const size_t vertexSize = buf->getVertexSize();
            for (size_t v = 0; v < numVerts; ++v, vertex += vertexSize) {
                for (unsigned short position : positions) {
                    const VertexElement& elem = elems[position];
                    uint32* pColour;
                    elem.baseVertexPointerToElement(vertex, &pColour);
                    VertexElement::convertColourValue(
                        elem.getType() == VET_COLOUR ? srcType : elem.getType(), destType, pColour);
                }
            }
        }

        for (unsigned short position : positions) {
            // The types are rewritten after the whole buffer has been converted, as the loop above
            // reads them to choose the source order. The element is copied first, since the call
            // overwrites the one in the list.
            const VertexElement elem = elems[position];
            vertexLayout->modifyElement(
                position, elem.getSource(), elem.getOffset(), destType, elem.getSemantic(), elem.getIndex());
        }
    }
}

unsigned short VertexData::allocateHardwareAnimationElements(unsigned short count, bool animateNormals)
{
    const unsigned short maxTextureCoordSets = 8;
    // A slot takes one texture coordinate set for positions, plus a second when normals are
    // animated.
    const unsigned short setsPerSlot = animateNormals ? 2 : 1;

    // The sets of existing slots are free for the slots: only the sets of the mesh itself are taken.
    unsigned short texCoord = vertexLayout->getNextFreeTextureCoordinate();
    unsigned short slotSets = 0;
    for (const VertexElement& elem : vertexLayout->getElements()) {
        if (elem.getSemantic() != SEM_TEXTURE_COORDINATES)
            continue;
        for (const HardwareAnimationSlot& slot : hardwareAnimationSlots) {
            // An element is counted once, however many slots name its source; counting it again
            // would make meshSets too small.
            if (slot.bufferSource == elem.getSource()) {
                ++slotSets;
                break;
            }
        }
    }
    const unsigned short meshSets = static_cast<unsigned short>(texCoord - slotSets);
    // With 2 mesh sets and animated normals, (8 - 2) / 2 allows 3 slots, so a request for 4 is cut
    // to 3. Repeating the call sees 8 sets, of which 6 belong to slots, and arrives at 3 again
    // without adding any.
    const size_t freeSlots = meshSets < maxTextureCoordSets ? (maxTextureCoordSets - meshSets) / setsPerSlot : 0;
    size_t supported = std::min<size_t>(count, freeSlots);
    // New slots must also fit in the sets that remain unused.
    const size_t roomForNew = texCoord < maxTextureCoordSets ? (maxTextureCoordSets - texCoord) / setsPerSlot : 0;
    supported = std::min(supported, hardwareAnimationSlots.size() + roomForNew);

    // Slots from earlier calls are reused and just the shortfall is added. A request smaller than
    // the present number removes nothing.
    while (hardwareAnimationSlots.size() < supported) {
        const unsigned short source = bufferBinding->getNextIndex();
        vertexLayout->addElement(source, 0, VET_FLOAT3, SEM_TEXTURE_COORDINATES, texCoord++);
        // The normal follows the position in the same source, 12 bytes in. This method extends the
        // declaration but binds no buffer to that source.
        if (animateNormals)
            vertexLayout->addElement(source, sizeof(float) * 3, VET_FLOAT3, SEM_TEXTURE_COORDINATES, texCoord++);
        hardwareAnimationSlots.push_back(HardwareAnimationSlot{source, 0});
    }
    // The result can be lower than the requested count, so the caller has to work with the
    // returned number.
    return static_cast<unsigned short>(supported);
}

// ---------------------------------------------------------------------------------------------------------------

IndexData::IndexData() : firstIndex(0), numIndexes(0)
{
}

IndexData::~IndexData() = default;

IndexData* IndexData::clone(bool copyData, HardwareBufferManagerBase* mgr) const
{
    std::unique_ptr<IndexData> dest(new IndexData);
    // Without an index buffer the clone simply has none; the range is still copied.
    if (indexBuf) {
        if (copyData) {
            dest->indexBuf = GeometryLink::managerOrGlobal(mgr, "IndexData::clone")
                                 ->createIndexBuffer(indexBuf->getType(), indexBuf->getNumIndexes(),
                                     indexBuf->getUsage(), indexBuf->hasShadowBuffer());
            // The whole buffer is copied, not just the range drawn, so firstIndex keeps its
            // meaning in the clone.
            dest->indexBuf->copyData(*indexBuf, 0, 0, indexBuf->getSizeInBytes(), true);
        }
        else {
            dest->indexBuf = indexBuf;
        }
    }
    dest->firstIndex = firstIndex;
    dest->numIndexes = numIndexes;
    return dest.release();
}

namespace {

// The order in which greedy edge-chaining visits the triangles: start from the lowest unvisited triangle and
// keep moving to the lowest unvisited triangle that shares an edge (with opposite winding) with the current
// one.
//
// The directed edges are bucketed by their first vertex (a counting sort, so each bucket lists its triangles in
// order), and each bucket is sorted by second vertex. The triangles holding one directed edge then form a run in
// triangle order, found by a binary search inside a bucket, and a cursor per run skips the triangles already
// visited. Each step costs a few reads instead of a scan over the remaining triangles, and a vertex shared by
// very many triangles costs no more than a sort.
std::vector<uint32> edgeChainingOrder(std::vector<uint32> tris)
{
    const size_t numTris = tris.size() / 3;
    const size_t numEdges = numTris * 3;
    // The marker is the largest 32-bit value, so it loses against any real triangle number when
    // the minimum of several lookups is taken.
    const uint32 none = std::numeric_limits<uint32>::max();

    // Vertex numbers index the buckets; far-apart numbers in a 32-bit buffer are renumbered densely first.
    const uint32 maxIndex = tris.empty() ? 0 : *std::max_element(tris.begin(), tris.end());
    size_t numVertices = static_cast<size_t>(maxIndex) + 1;
    // Bucket memory grows with the largest vertex number, not with the triangle count. Two
    // triangles have 6 edges and a limit of 1036, so a vertex number of 70000 triggers the
    // renumbering.
    if (numVertices > numEdges * 2 + 1024) {
        std::vector<uint32> used(tris);
        std::sort(used.begin(), used.end());
        used.erase(std::unique(used.begin(), used.end()), used.end());
        // Each number becomes its rank among the distinct ones: 5, 900 and 70000 turn into 0, 1
        // and 2. Equal numbers stay equal, so shared edges are preserved. The parameter was taken
        // by value, so the caller's indexes keep their real numbers.
        for (uint32& v : tris)
            v = static_cast<uint32>(std::lower_bound(used.begin(), used.end(), v) - used.begin());
        numVertices = used.size();
    }

    // The first vertex is implied by the bucket the edge sits in. Ties on the second vertex are
    // ordered by triangle, which puts the lowest triangle at the start of a run.
    struct BucketEdge {
        uint32 to;
        uint32 tri;
        bool operator<(const BucketEdge& rhs) const { return to != rhs.to ? to < rhs.to : tri < rhs.tri; }
    };
    // Counts go in one slot late, so that after the running sum bucket v spans bucketStart[v] up
    // to bucketStart[v + 1]. For triangles (0,1,2) and (2,1,3) the counts 1, 2, 2, 1 become the
    // starts 0, 1, 3, 5, 6.
    std::vector<uint32> bucketStart(numVertices + 1, 0);
    for (size_t i = 0; i < numEdges; ++i)
        ++bucketStart[tris[i] + 1];
    for (size_t v = 0; v < numVertices; ++v)
        bucketStart[v + 1] += bucketStart[v];
    std::vector<BucketEdge> edges(numEdges);
    {
        // This copy holds the next free place in each bucket and moves as edges are stored;
        // bucketStart itself must stay intact for the lookups.
        std::vector<uint32> fill(bucketStart.begin(), bucketStart.end() - 1);
        for (size_t t = 0; t < numTris; ++t) {
            for (size_t e = 0; e < 3; ++e) {
                const uint32 from = tris[t * 3 + e], to = tris[t * 3 + (e + 1) % 3];
                edges[fill[from]++] = BucketEdge{to, static_cast<uint32>(t)};
            }
        }
    }
    for (size_t v = 0; v < numVertices; ++v) {
        if (bucketStart[v + 1] - bucketStart[v] > 1)
            std::sort(edges.begin() + bucketStart[v], edges.begin() + bucketStart[v + 1]);
    }

    // The slot at the first edge of a run holds that run's progress, starting at itself. Slots
    // inside a run are not consulted.
    std::vector<uint32> cursor(numEdges);
    for (size_t i = 0; i < numEdges; ++i)
        cursor[i] = static_cast<uint32>(i);
    std::vector<unsigned char> visited(numTris, 0);

    // The lowest unvisited triangle holding the directed edge from -> to.
    auto lowestWithEdge = [&](uint32 from, uint32 to) -> uint32 {
        const auto first = edges.begin() + bucketStart[from];
        const auto last = edges.begin() + bucketStart[from + 1];
        // Triangle 0 is the smallest possible tie-breaker, so the search lands on the first edge
        // of the run, which is where its cursor is stored.
        const auto run = std::lower_bound(first, last, BucketEdge{to, 0});
        if (run == last || run->to != to)
            return none;
        const size_t runStart = static_cast<size_t>(run - edges.begin());
        const size_t runEnd = static_cast<size_t>(last - edges.begin());
        size_t at = cursor[runStart];
        // A visited triangle never becomes unvisited, so the cursor can move past it for good.
        // Over the whole run of the algorithm an edge is skipped at most once.
        while (at < runEnd && edges[at].to == to && visited[edges[at].tri])
            ++at;
        cursor[runStart] = static_cast<uint32>(at);
        return (at < runEnd && edges[at].to == to) ? edges[at].tri : none;
    };

    std::vector<uint32> order;
    order.reserve(numTris);
    size_t start = 0;
    uint32 current = none;
    for (size_t i = 0; i < numTris; ++i) {
        if (current == none) {
            // The scan needs no bound check: while the outer loop runs, at least one triangle is
            // unvisited, and none lies below start.
            while (visited[start])
                ++start;
            current = static_cast<uint32>(start++);
        }
        order.push_back(current);
        // Marking comes before the lookups, so a degenerate triangle such as (0,0,1) cannot find
        // itself as its own neighbour.
        visited[current] = 1;

        const uint32 a = tris[current * 3], b = tris[current * 3 + 1], c = tris[current * 3 + 2];
        // A neighbour with the same winding runs along the shared edge the other way. From
        // (0,1,2), looking up 2 to 1 finds (2,1,3). If all three lookups fail, the next round
        // starts from the lowest unvisited triangle.
        current = std::min({lowestWithEdge(b, a), lowestWithEdge(c, b), lowestWithEdge(a, c)});
    }
    return order;
}

template <typename IndexT> void readTriangles(const void* data, size_t numIndexes, std::vector<uint32>& out)
{
    const IndexT* src = static_cast<const IndexT*>(data);
    // Indexes are widened to 32 bits here, so the ordering code exists once for both index sizes.
    out.assign(src, src + numIndexes);
}

template <typename IndexT>
void writeTriangles(void* data, const std::vector<uint32>& tris, const std::vector<uint32>& order)
{
    IndexT* dst = static_cast<IndexT*>(data);
    // The order names each triangle once, so as many indexes are written as were read. The three
    // indexes of a triangle keep their sequence, and with it the winding.
    for (uint32 tri : order) {
        *dst++ = static_cast<IndexT>(tris[tri * 3]);
        *dst++ = static_cast<IndexT>(tris[tri * 3 + 1]);
        *dst++ = static_cast<IndexT>(tris[tri * 3 + 2]);
    }
}

} // namespace

void IndexData::optimiseVertexCacheTriList()
{
    // A missing or already locked buffer is left as it is, without an error.
    if (!indexBuf || indexBuf->isLocked())
        return;
    const size_t numTris = numIndexes / 3;
    if (numTris == 0)
        return;

    // Only the range drawn is reordered; indexes past the last whole triangle stay where they are.
    const size_t indexSize = indexBuf->getIndexSize();
    // With firstIndex 6 and ten 16-bit indexes, 3 whole triangles are locked: 18 bytes from byte
    // 12. The contents are read and then overwritten, so a discarding lock would lose them.
    HardwareBufferLockGuard lock(
        indexBuf.get(), firstIndex * indexSize, numTris * 3 * indexSize, HardwareBuffer::LOCK_NORMAL);
    std::vector<uint32> tris;
    const bool is32 = indexBuf->getType() == HardwareIndexBuffer::INDEX_32BIT;
    if (is32)
        readTriangles<uint32>(lock.pData, numTris * 3, tris);
    else
        readTriangles<uint16>(lock.pData, numTris * 3, tris);

    const std::vector<uint32> order = edgeChainingOrder(tris);

    if (is32)
        writeTriangles<uint32>(lock.pData, tris, order);
    else
        writeTriangles<uint16>(lock.pData, tris, order);
}

// ---------------------------------------------------------------------------------------------------------------

VertexCacheProfiler::VertexCacheProfiler(unsigned int cachesize)
    : mSize(cachesize), mCache(nullptr), mTail(0), mBuffersize(0), mHit(0), mMiss(0)
{
    // A size of 0 would make the modulo in inCache divide by zero.
    if (cachesize == 0)
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "A vertex cache must hold at least one vertex.",
            "VertexCacheProfiler::VertexCacheProfiler");
    mCache = new uint32[cachesize];
}

VertexCacheProfiler::~VertexCacheProfiler()
{
    delete[] mCache;
}

void VertexCacheProfiler::profile(const HardwareIndexBufferSharedPtr& indexBuffer)
{
    if (!indexBuffer || indexBuffer->isLocked())
        return;

    // Every index in the buffer is run through the cache, not just a range drawn. The counters and
    // the cache contents carry over from earlier calls, so unrelated buffers need a reset in
    // between.
    HardwareBufferLockGuard lock(indexBuffer.get(), HardwareBuffer::LOCK_READ_ONLY);
    const size_t count = indexBuffer->getNumIndexes();
    if (indexBuffer->getType() == HardwareIndexBuffer::INDEX_32BIT) {
        const uint32* p = static_cast<const uint32*>(lock.pData);
        for (size_t i = 0; i < count; ++i)
            inCache(p[i]);
    }
    else {
        const uint16* p = static_cast<const uint16*>(lock.pData);
        for (size_t i = 0; i < count; ++i)
            inCache(p[i]);
    }
}

// Clears the counters as well as the cache, to start a new measurement.
void VertexCacheProfiler::reset()
{
    mHit = 0;
    mMiss = 0;
    mTail = 0;
    mBuffersize = 0;
}

// Empties the cache but keeps the counters, so that totals can span several separate draws.
void VertexCacheProfiler::flush()
{
    mTail = 0;
    mBuffersize = 0;
}

bool VertexCacheProfiler::inCache(uint32 index)
{
    // The search covers the slots filled so far, because mCache is not initialised and the rest
    // holds no meaningful values.
    for (unsigned int i = 0; i < mBuffersize; ++i) {
        if (index == mCache[i]) {
            // A hit does not refresh the entry. With a size of 3, the indexes 0, 1, 2, 0, 3, 0
            // give one hit and five misses: 3 replaces 0, which was the oldest despite its recent
            // hit.
            ++mHit;
            return true;
        }
    }
    ++mMiss;
    mCache[mTail] = index;
    // Once the cache is full, mTail points at the oldest entry, which the next miss overwrites.
    mTail = (mTail + 1) % mSize;
    if (mBuffersize < mSize)
        ++mBuffersize;
    return false;
}

} // namespace Vesk
