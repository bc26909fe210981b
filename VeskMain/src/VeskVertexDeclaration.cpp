/*
 * Describes how vertex elements are laid out across numbered source buffers, and converts between
 * element types and packed colour layouts. VertexDeclaration keeps its elements in an ordered list
 * and calls notifyChanged after editing it. The positions taken by getElement, removeElement and
 * modifyElement are indexes into that list, so sorting, inserting or removing can change which
 * element a position names. Elements are replaced as whole values rather than edited field by
 * field.
 */
#include "VeskVertexDeclaration.h"

#include "VeskColourValue.h"
#include "VeskException.h"
#include "VeskGeometryLink.h"
#include "VeskHardwareBufferManager.h"

#include <algorithm>
#include <cstring>

namespace Vesk {

VertexElement::VertexElement(unsigned short source, size_t offset, VertexElementType theType,
    VertexElementSemantic semantic, unsigned short index)
    : mSource(source), mOffset(offset), mType(theType), mSemantic(semantic), mIndex(index)
{
}

// Sizes are in bytes for the whole element, not for one component. A value that matches no case
// yields 0, whereas getTypeCount raises for it.
size_t VertexElement::getTypeSize(VertexElementType etype)
{
    switch (etype) {
    case VET_FLOAT1:
        return 4;
    case VET_FLOAT2:
        return 8;
    case VET_FLOAT3:
        return 12;
    case VET_FLOAT4:
        return 16;
    case VET_COLOUR:
    case VET_COLOUR_ARGB:
    case VET_COLOUR_ABGR:
        return 4;
    case VET_SHORT1:
    case VET_USHORT1:
        return 2;
    case VET_SHORT2:
    case VET_USHORT2:
    case VET_SHORT2_NORM:
    case VET_USHORT2_NORM:
        return 4;
    case VET_SHORT3:
    case VET_USHORT3:
        return 6;
    case VET_SHORT4:
    case VET_USHORT4:
    case VET_SHORT4_NORM:
    case VET_USHORT4_NORM:
        return 8;
    case VET_UBYTE4:
    case VET_BYTE4:
    case VET_BYTE4_NORM:
    case VET_UBYTE4_NORM:
        return 4;
    case VET_DOUBLE1:
        return 8;
    case VET_DOUBLE2:
        return 16;
    case VET_DOUBLE3:
        return 24;
    case VET_DOUBLE4:
        return 32;
    case VET_INT1:
    case VET_UINT1:
        return 4;
    case VET_INT2:
    case VET_UINT2:
        return 8;
    case VET_INT3:
    case VET_UINT3:
        return 12;
    case VET_INT4:
    case VET_UINT4:
        return 16;
    }
    return 0;
}

// Packed colours count as one component although they hold four channels, because the 32 bits are
// handled as a single value.
unsigned short VertexElement::getTypeCount(VertexElementType etype)
{
    switch (etype) {
    case VET_COLOUR:
    case VET_COLOUR_ARGB:
    case VET_COLOUR_ABGR:
    case VET_FLOAT1:
    case VET_SHORT1:
    case VET_USHORT1:
    case VET_DOUBLE1:
    case VET_INT1:
    case VET_UINT1:
        return 1;
    case VET_FLOAT2:
    case VET_SHORT2:
    case VET_USHORT2:
    case VET_DOUBLE2:
    case VET_INT2:
    case VET_UINT2:
    case VET_SHORT2_NORM:
    case VET_USHORT2_NORM:
        return 2;
    case VET_FLOAT3:
    case VET_SHORT3:
    case VET_USHORT3:
    case VET_DOUBLE3:
    case VET_INT3:
    case VET_UINT3:
        return 3;
    case VET_FLOAT4:
    case VET_SHORT4:
    case VET_USHORT4:
    case VET_DOUBLE4:
    case VET_INT4:
    case VET_UINT4:
    case VET_UBYTE4:
    case VET_BYTE4:
    case VET_BYTE4_NORM:
    case VET_UBYTE4_NORM:
    case VET_SHORT4_NORM:
    case VET_USHORT4_NORM:
        return 4;
    }
    VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "Invalid type", "VertexElement::getTypeCount");
}

VertexElementType VertexElement::multiplyTypeCount(VertexElementType baseType, unsigned short count)
{
    // One to four components is the range the type families cover; a count of 0 would step below
    // the base type in the arithmetic that follows.
    VESK_CHECK(count > 0 && count < 5, "Count out of range");

    switch (baseType) {
    case VET_FLOAT1:
    case VET_DOUBLE1:
    case VET_INT1:
    case VET_UINT1:
        // This arithmetic relies on the four widths of a family being consecutive enumerators:
        // VET_FLOAT1 with a count of 3 becomes VET_FLOAT3. Inserting an enumerator inside a family
        // would break it.
        return static_cast<VertexElementType>(baseType + count - 1);
    // Three shorts are not a GPU format; they round up to four.
    case VET_SHORT1:
    case VET_SHORT2:
        // A single short is widened as well, so a count of 1 gives VET_SHORT2 and a count of 3
        // gives VET_SHORT4.
        return count <= 2 ? VET_SHORT2 : VET_SHORT4;
    case VET_USHORT1:
    case VET_USHORT2:
        return count <= 2 ? VET_USHORT2 : VET_USHORT4;
    case VET_SHORT2_NORM:
        return count <= 2 ? VET_SHORT2_NORM : VET_SHORT4_NORM;
    case VET_USHORT2_NORM:
        return count <= 2 ? VET_USHORT2_NORM : VET_USHORT4_NORM;
    case VET_UBYTE4:
    case VET_BYTE4:
    case VET_BYTE4_NORM:
    case VET_UBYTE4_NORM:
        // These types already hold four components, so the count has no effect on them.
        return baseType;
    default:
        break;
    }
    VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "Invalid base type", "VertexElement::multiplyTypeCount");
}

// Reduces a type to the narrowest member of its family, which is the form multiplyTypeCount
// expects: VET_USHORT3 becomes VET_USHORT1. The normalised shorts start at two components, and the
// byte and colour types stand for themselves. Colour types come back unchanged too, but
// multiplyTypeCount raises for them.
VertexElementType VertexElement::getBaseType(VertexElementType multiType)
{
    switch (multiType) {
    case VET_FLOAT1:
    case VET_FLOAT2:
    case VET_FLOAT3:
    case VET_FLOAT4:
        return VET_FLOAT1;
    case VET_DOUBLE1:
    case VET_DOUBLE2:
    case VET_DOUBLE3:
    case VET_DOUBLE4:
        return VET_DOUBLE1;
    case VET_INT1:
    case VET_INT2:
    case VET_INT3:
    case VET_INT4:
        return VET_INT1;
    case VET_UINT1:
    case VET_UINT2:
    case VET_UINT3:
    case VET_UINT4:
        return VET_UINT1;
    case VET_SHORT1:
    case VET_SHORT2:
    case VET_SHORT3:
    case VET_SHORT4:
        return VET_SHORT1;
    case VET_USHORT1:
    case VET_USHORT2:
    case VET_USHORT3:
    case VET_USHORT4:
        return VET_USHORT1;
    case VET_SHORT2_NORM:
    case VET_SHORT4_NORM:
        return VET_SHORT2_NORM;
    case VET_USHORT2_NORM:
    case VET_USHORT4_NORM:
        return VET_USHORT2_NORM;
    case VET_COLOUR:
    case VET_COLOUR_ARGB:
    case VET_COLOUR_ABGR:
    case VET_UBYTE4:
    case VET_BYTE4:
    case VET_BYTE4_NORM:
    case VET_UBYTE4_NORM:
        return multiType;
    }
    return VET_FLOAT1;
}

VertexElementType VertexElement::getBestColourVertexElementType()
{
    VertexElementType type;
    // The render system's own packed order is preferred; ARGB is the fallback when it reports
    // none.
    if (GeometryLink::renderSystemPackedColourType(type))
        return type;
    return VET_COLOUR_ARGB;
}

uint32 VertexElement::convertColourValue(const ColourValue& src, VertexElementType dstType)
{
    // Any type other than VET_COLOUR_ABGR is packed as ARGB.
    return dstType == VET_COLOUR_ABGR ? src.getAsABGR() : src.getAsARGB();
}

void VertexElement::convertColourValue(VertexElementType srcType, VertexElementType dstType, uint32* ptr)
{
    if (srcType == dstType)
        return;
    // Vertex data is not always aligned for 32-bit access, so go through a copy.
    uint32 colour;
    std::memcpy(&colour, ptr, sizeof(colour));
    // ARGB and ABGR differ by exchanging the lowest and third bytes, while alpha and green stay
    // put: 0xFF112233 becomes 0xFF332211. The exchange is its own inverse, so one expression
    // serves both directions.
    colour = (colour & 0xFF00FF00u) | ((colour & 0x000000FFu) << 16) | ((colour & 0x00FF0000u) >> 16);
    std::memcpy(ptr, &colour, sizeof(colour));
}

// ---------------------------------------------------------------------------------------------------------------

bool VertexDeclaration::vertexElementLess(const VertexElement& e1, const VertexElement& e2)
{
    // Orders by source first, then semantic, then index. closeGapsInSource depends on the source
    // being the leading key, since it needs equal sources to be adjacent.
    if (e1.getSource() != e2.getSource())
        return e1.getSource() < e2.getSource();
    if (e1.getSemantic() != e2.getSemantic())
        return e1.getSemantic() < e2.getSemantic();
    return e1.getIndex() < e2.getIndex();
}

VertexDeclaration::VertexDeclaration() = default;

VertexDeclaration::~VertexDeclaration() = default;

// Positions are unsigned, so an upper bound is enough. The source argument names the calling
// method in the raised message.
void VertexDeclaration::checkPosition(unsigned short elemIndex, const char* source) const
{
    if (elemIndex >= mElementList.size())
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS,
            "Element position " + std::to_string(elemIndex) + " is out of range (the declaration has " +
                std::to_string(mElementList.size()) + " elements).",
            source);
}

const VertexElement* VertexDeclaration::getElement(unsigned short index) const
{
    checkPosition(index, "VertexDeclaration::getElement");
    // The pointer refers to storage inside the list, so adding or removing elements can leave it
    // dangling, and sorting can put another element behind it.
    return &mElementList[index];
}

void VertexDeclaration::sort()
{
    std::stable_sort(mElementList.begin(), mElementList.end(), vertexElementLess);
    notifyChanged();
}

void VertexDeclaration::closeGapsInSource()
{
    // Renumbering in one pass works because sorting puts elements of the same source side by side.
    std::stable_sort(mElementList.begin(), mElementList.end(), vertexElementLess);

    unsigned short targetIdx = 0;
    // Starting from the first source makes it map to 0 even when it is not 0 itself. Sources 2, 2
    // and 5 become 0, 0 and 1.
    unsigned short lastIdx = mElementList.empty() ? 0 : mElementList.front().getSource();
    for (VertexElement& elem : mElementList) {
        // The comparison uses the source as it was before the element is rewritten, so lastIdx
        // keeps tracking the old numbering while targetIdx counts the new one.
        if (elem.getSource() != lastIdx) {
            ++targetIdx;
            lastIdx = elem.getSource();
        }
        if (elem.getSource() != targetIdx)
            elem = VertexElement(targetIdx, elem.getOffset(), elem.getType(), elem.getSemantic(), elem.getIndex());
    }
    notifyChanged();
}

VertexDeclaration* VertexDeclaration::getAutoOrganisedDeclaration(
    bool skeletalAnimation, bool vertexAnimation, bool vertexAnimationNormals) const
{
    // The work is done on a clone, so this declaration keeps its layout. The clone is returned as
    // a raw pointer made by the default manager.
    VertexDeclaration* newDecl = clone();
    VertexElementList& elems = newDecl->mElementList;
    // With the source and offset cleared, the sort below depends on semantic and index alone, and
    // the old buffer split has no influence on the new one.
    for (VertexElement& elem : elems)
        elem = VertexElement(0, 0, elem.getType(), elem.getSemantic(), elem.getIndex());
    std::stable_sort(elems.begin(), elems.end(), vertexElementLess);

    // Elements are packed into the current buffer until a split starts the next one. With skeletal
    // animation, a float3 position, a float3 normal and a texture coordinate sorted in that order
    // land at buffer 0 offset 0, buffer 0 offset 12 and buffer 1 offset 0.
    unsigned short buffer = 0;
    size_t offset = 0;
    VertexElementSemantic prevSemantic = SEM_POSITION;
    for (VertexElement& elem : elems) {
        bool splitWithPrev = false;
        bool splitWithNext = false;
        switch (elem.getSemantic()) {
        case SEM_POSITION:
            // Morphed positions without morphed normals change alone.
            splitWithNext = vertexAnimation && !vertexAnimationNormals;
            break;
        case SEM_NORMAL:
            // Blend data gets its own buffer, so a normal that follows it must not be appended
            // there.
            splitWithPrev = prevSemantic == SEM_BLEND_WEIGHTS || prevSemantic == SEM_BLEND_INDICES;
            splitWithNext = skeletalAnimation || (vertexAnimation && vertexAnimationNormals);
            break;
        case SEM_BLEND_WEIGHTS:
            splitWithPrev = true;
            break;
        case SEM_BLEND_INDICES:
            splitWithNext = true;
            break;
        default:
            // Without a normal to close the animated buffer, the first other element after the
            // position has to do it.
            splitWithPrev = prevSemantic == SEM_POSITION && (skeletalAnimation || vertexAnimation);
            break;
        }

        // An offset of 0 means the current buffer is still empty, for instance because the
        // previous element already split after itself. Splitting again would leave a buffer number
        // without elements.
        if (splitWithPrev && offset > 0) {
            ++buffer;
            offset = 0;
        }
        elem = VertexElement(buffer, offset, elem.getType(), elem.getSemantic(), elem.getIndex());
        prevSemantic = elem.getSemantic();
        if (splitWithNext) {
            ++buffer;
            offset = 0;
        }
        else {
            offset += elem.getSize();
        }
    }
    newDecl->notifyChanged();
    return newDecl;
}

// An empty declaration also returns 0, the same as one that uses just source 0, so callers that
// count buffers must test for emptiness first.
unsigned short VertexDeclaration::getMaxSource() const
{
    unsigned short ret = 0;
    for (const VertexElement& elem : mElementList)
        ret = std::max(ret, elem.getSource());
    return ret;
}

const VertexElement& VertexDeclaration::addElement(unsigned short source, size_t offset, VertexElementType theType,
    VertexElementSemantic semantic, unsigned short index)
{
    // The generic colour type is resolved to a concrete byte order on adding. modifyElement stores
    // the type it is given without this step.
    if (theType == VET_COLOUR)
        theType = VertexElement::getBestColourVertexElementType();
    mElementList.emplace_back(source, offset, theType, semantic, index);
    notifyChanged();
    // The reference points into the list and may become invalid when another element is added.
    return mElementList.back();
}

const VertexElement& VertexDeclaration::insertElement(unsigned short atPosition, unsigned short source, size_t offset,
    VertexElementType theType, VertexElementSemantic semantic, unsigned short index)
{
    // A position at or past the end appends instead of raising, unlike in removeElement and
    // modifyElement.
    if (atPosition >= mElementList.size())
        return addElement(source, offset, theType, semantic, index);

    auto it = mElementList.emplace(mElementList.begin() + atPosition, source, offset, theType, semantic, index);
    notifyChanged();
    return *it;
}

void VertexDeclaration::removeElement(unsigned short elemIndex)
{
    checkPosition(elemIndex, "VertexDeclaration::removeElement");
    mElementList.erase(mElementList.begin() + elemIndex);
    notifyChanged();
}

void VertexDeclaration::removeElement(VertexElementSemantic semantic, unsigned short index)
{
    // The first match is removed and the loop ends at once, because erasing invalidates the
    // iterator. Finding no match is not an error, and the change notification is sent regardless.
    for (auto it = mElementList.begin(); it != mElementList.end(); ++it) {
        if (it->getSemantic() == semantic && it->getIndex() == index) {
            mElementList.erase(it);
            break;
        }
    }
    notifyChanged();
}

void VertexDeclaration::removeAllElements()
{
    mElementList.clear();
    notifyChanged();
}

void VertexDeclaration::modifyElement(unsigned short elemIndex, unsigned short source, size_t offset,
    VertexElementType theType, VertexElementSemantic semantic, unsigned short index)
{
    checkPosition(elemIndex, "VertexDeclaration::modifyElement");
    mElementList[elemIndex] = VertexElement(source, offset, theType, semantic, index);
    notifyChanged();
}

const VertexElement* VertexDeclaration::findElementBySemantic(VertexElementSemantic sem, unsigned short index) const
{
    // The first match wins if a semantic and index pair occurs twice. The pointer refers into the
    // list and has the same lifetime as one from getElement.
    for (const VertexElement& elem : mElementList) {
        if (elem.getSemantic() == sem && elem.getIndex() == index)
            return &elem;
    }
    return nullptr;
}

VertexDeclaration::VertexElementList VertexDeclaration::findElementsBySource(unsigned short source) const
{
    VertexElementList ret;
    for (const VertexElement& elem : mElementList) {
        if (elem.getSource() == source)
            ret.push_back(elem);
    }
    return ret;
}

size_t VertexDeclaration::getVertexSize(unsigned short source) const
{
    // This is the sum of the element sizes, not the furthest end of an element: float3 at offset 0
    // and float2 at offset 16 give 20, not 24. Padding in a layout is therefore not included.
    size_t size = 0;
    for (const VertexElement& elem : mElementList) {
        if (elem.getSource() == source)
            size += elem.getSize();
    }
    return size;
}

unsigned short VertexDeclaration::getNextFreeTextureCoordinate() const
{
    // The count equals the next free index as long as the sets are numbered from 0 without holes.
    unsigned short texCoord = 0;
    for (const VertexElement& elem : mElementList) {
        if (elem.getSemantic() == SEM_TEXTURE_COORDINATES)
            ++texCoord;
    }
    return texCoord;
}

VertexDeclaration* VertexDeclaration::clone(HardwareBufferManagerBase* mgr) const
{
    HardwareBufferManagerBase* pManager = GeometryLink::managerOrGlobal(mgr, "VertexDeclaration::clone");
    VertexDeclaration* ret = pManager->createVertexDeclaration();
    // Elements are added in list order, so a position names the same element in the clone as it
    // does here.
    for (const VertexElement& elem : mElementList)
        ret->addElement(elem.getSource(), elem.getOffset(), elem.getType(), elem.getSemantic(), elem.getIndex());
    return ret;
}

} // namespace Vesk
