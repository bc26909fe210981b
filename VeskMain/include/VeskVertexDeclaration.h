#ifndef VESK_VERTEXDECLARATION_H
#define VESK_VERTEXDECLARATION_H

#include "VeskPrerequisites.h"

#include "VeskMemoryAllocatorConfig.h"

#include <vector>

namespace Vesk {

/// What a vertex element means. The values are stored in mesh files.
enum VertexElementSemantic {
    SEM_POSITION = 1,
    /// Skinning weights.
    SEM_BLEND_WEIGHTS = 2,
    /// Skinning bone indexes.
    SEM_BLEND_INDICES = 3,
    SEM_NORMAL = 4,
    SEM_DIFFUSE = 5,
    SEM_SPECULAR = 6,
    /// The element's index is the set number.
    SEM_TEXTURE_COORDINATES = 7,
    SEM_BINORMAL = 8,
    SEM_TANGENT = 9
};

/// How a vertex element is stored. The values are stored in mesh files.
enum VertexElementType {
    VET_FLOAT1 = 0,
    VET_FLOAT2 = 1,
    VET_FLOAT3 = 2,
    VET_FLOAT4 = 3,
    /// Packed colour in whatever byte order the render system prefers; prefer the two explicit orders.
    VET_COLOUR = 4,
    VET_SHORT1 = 5,
    VET_SHORT2 = 6,
    VET_SHORT3 = 7,
    VET_SHORT4 = 8,
    VET_UBYTE4 = 9,
    /// Packed colour, alpha in the most significant byte, then red, green, blue.
    VET_COLOUR_ARGB = 10,
    /// Packed colour, alpha in the most significant byte, then blue, green, red.
    VET_COLOUR_ABGR = 11,
    VET_DOUBLE1 = 12,
    VET_DOUBLE2 = 13,
    VET_DOUBLE3 = 14,
    VET_DOUBLE4 = 15,
    VET_USHORT1 = 16,
    VET_USHORT2 = 17,
    VET_USHORT3 = 18,
    VET_USHORT4 = 19,
    VET_INT1 = 20,
    VET_INT2 = 21,
    VET_INT3 = 22,
    VET_INT4 = 23,
    VET_UINT1 = 24,
    VET_UINT2 = 25,
    VET_UINT3 = 26,
    VET_UINT4 = 27,
    /// The normalised types are read by the GPU as values in [0, 1] (unsigned) or [-1, 1] (signed).
    VET_BYTE4 = 28,
    VET_BYTE4_NORM = 29,
    VET_UBYTE4_NORM = 30,
    VET_SHORT2_NORM = 31,
    VET_SHORT4_NORM = 32,
    VET_USHORT2_NORM = 33,
    VET_USHORT4_NORM = 34
};

/// One component of a vertex: where it is (the buffer bound at `source`, `offset` bytes into each vertex),
/// how it is stored and what it means.
class VESK_EXPORT VertexElement : public AllocatedObject {
public:
    VertexElement(unsigned short source, size_t offset, VertexElementType theType, VertexElementSemantic semantic,
        unsigned short index = 0);

    unsigned short getSource() const { return mSource; }
    size_t getOffset() const { return mOffset; }
    VertexElementType getType() const { return mType; }
    VertexElementSemantic getSemantic() const { return mSemantic; }
    unsigned short getIndex() const { return mIndex; }
    /// Size in bytes.
    size_t getSize() const { return getTypeSize(mType); }

    /// Bytes of a type; 0 for unknown types.
    static size_t getTypeSize(VertexElementType etype);
    /// Components of a type; an unknown type raises InvalidParametersException.
    static unsigned short getTypeCount(VertexElementType etype);
    /// The type with `count` components of the same kind as `baseType`.
    static VertexElementType multiplyTypeCount(VertexElementType baseType, unsigned short count);
    /// The one-component (or packed) type of the same kind; 0 for unknown types.
    static VertexElementType getBaseType(VertexElementType multiType);
    /// The packed colour order the current render system prefers; ARGB without one.
    static VertexElementType getBestColourVertexElementType();
    /// The colour packed for an element of type `dstType`: ABGR for VET_COLOUR_ABGR, otherwise ARGB.
    static uint32 convertColourValue(const ColourValue& src, VertexElementType dstType);
    /// Rewrites a packed colour in `srcType` order into `dstType` order (swaps red and blue when they differ).
    static void convertColourValue(VertexElementType srcType, VertexElementType dstType, uint32* ptr);

    bool operator==(const VertexElement& rhs) const
    {
        return mType == rhs.mType && mIndex == rhs.mIndex && mOffset == rhs.mOffset && mSemantic == rhs.mSemantic &&
            mSource == rhs.mSource;
    }
    bool operator!=(const VertexElement& rhs) const { return !(*this == rhs); }

    /// Points `pElem` at this element inside the vertex starting at `pBase`.
    template <typename T> void baseVertexPointerToElement(void* pBase, T** pElem) const
    {
        *pElem = reinterpret_cast<T*>(static_cast<unsigned char*>(pBase) + mOffset);
    }

private:
    unsigned short mSource;
    size_t mOffset;
    VertexElementType mType;
    VertexElementSemantic mSemantic;
    unsigned short mIndex;
};

/// The layout of a vertex: an ordered list of elements. Positions in the list matter; the operations that
/// take an element position raise InvalidParametersException for one that is out of range.
///
/// The list is kept contiguous for the render system, which walks it at every draw, so a reference or
/// pointer to an element is valid only until the declaration next changes.
///
/// Render systems derive from it to cache their input layouts, dropping them in notifyChanged.
class VESK_EXPORT VertexDeclaration : public AllocatedObject {
public:
    typedef std::vector<VertexElement> VertexElementList;

    /// Source, then semantic, then index.
    static bool vertexElementLess(const VertexElement& e1, const VertexElement& e2);

protected:
    /// Called once at the end of every change.
    virtual void notifyChanged() { }

public:
    VertexDeclaration();
    virtual ~VertexDeclaration();

    VertexDeclaration(const VertexDeclaration&) = delete;
    VertexDeclaration& operator=(const VertexDeclaration&) = delete;

    size_t getElementCount() const { return mElementList.size(); }
    const VertexElementList& getElements() const { return mElementList; }
    const VertexElement* getElement(unsigned short index) const;

    /// Stable: source, then semantic, then index.
    void sort();
    /// Sorts, then renumbers the sources so that they run 0, 1, 2... without gaps.
    void closeGapsInSource();
    /// A new declaration (made by the global buffer manager) with the same elements laid out so that data that
    /// changes with animation sits in buffers apart from data that never changes.
    VertexDeclaration* getAutoOrganisedDeclaration(
        bool skeletalAnimation, bool vertexAnimation, bool vertexAnimationNormals) const;

    /// The highest source used; 0 when empty.
    unsigned short getMaxSource() const;

    /// Appends an element. VET_COLOUR is stored as the render system's preferred colour order.
    const VertexElement& addElement(unsigned short source, size_t offset, VertexElementType theType,
        VertexElementSemantic semantic, unsigned short index = 0);
    /// Inserts before the element at `atPosition` (appends through addElement at or past the end). VET_COLOUR is
    /// kept as given.
    const VertexElement& insertElement(unsigned short atPosition, unsigned short source, size_t offset,
        VertexElementType theType, VertexElementSemantic semantic, unsigned short index = 0);
    void removeElement(unsigned short elemIndex);
    /// Does nothing when there is no such element.
    void removeElement(VertexElementSemantic semantic, unsigned short index = 0);
    void removeAllElements();
    void modifyElement(unsigned short elemIndex, unsigned short source, size_t offset, VertexElementType theType,
        VertexElementSemantic semantic, unsigned short index = 0);

    /// The first element with this semantic and index, or null.
    const VertexElement* findElementBySemantic(VertexElementSemantic sem, unsigned short index = 0) const;
    /// Copies of the elements using `source`, in order.
    VertexElementList findElementsBySource(unsigned short source) const;
    /// Bytes per vertex in the buffer bound at `source`.
    size_t getVertexSize(unsigned short source) const;
    /// The number of texture-coordinate elements (their indexes are expected to run from 0 without gaps).
    unsigned short getNextFreeTextureCoordinate() const;

    /// A new declaration made by `mgr` (the global manager when null) with the same elements.
    VertexDeclaration* clone(HardwareBufferManagerBase* mgr = nullptr) const;

    bool operator==(const VertexDeclaration& rhs) const { return mElementList == rhs.mElementList; }
    bool operator!=(const VertexDeclaration& rhs) const { return !(*this == rhs); }

protected:
    void checkPosition(unsigned short elemIndex, const char* source) const;

    VertexElementList mElementList;
};

} // namespace Vesk

#endif
