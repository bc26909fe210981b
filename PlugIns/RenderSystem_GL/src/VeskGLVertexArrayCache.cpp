/*
 * Keeps one OpenGL vertex array for each combination of vertex declaration, buffer binding and
 * instance declaration, and returns it ready to draw from prepare(). Attribute formats are set
 * once, when an array is built; buffers are compared on each call and attached only if they
 * differ. The arrays are edited by name and never bound here, so binding the result is left to the
 * caller. Keys are bare pointers, so forgetOwner() must be told when a declaration or binding goes
 * away, and forgetBufferObject() when a buffer object does. mOwners leads from such a pointer back
 * to the keys that contain it.
 */
#include "VeskGLVertexArrayCache.h"

#include "VeskGLHardwareBuffer.h"
#include "VeskGLStateCache.h"

#include <VeskException.h>
#include <VeskLogManager.h>
#include <VeskStringConverter.h>
#include <VeskVertexBufferBinding.h>

#include <functional>

namespace Vesk {

namespace GLAttributeLocations {

// Locations 0 to 7 belong to the single semantics and 8 to 15 to the texture coordinate sets; -1
// means that no location exists. The numbers must agree with those in glslDefinitions(), or
// shaders would read the wrong attributes.
int get(VertexElementSemantic semantic, unsigned short index)
{
    // Set 3 gets location 11, while set 8 would pass 15 and gets -1.
    if (semantic == SEM_TEXTURE_COORDINATES)
        return index < 8 ? 8 + index : -1;
    if (index != 0)
        return -1;
    switch (semantic) {
    case SEM_POSITION:
        return 0;
    case SEM_BLEND_WEIGHTS:
        return 1;
    case SEM_NORMAL:
        return 2;
    case SEM_DIFFUSE:
        return 3;
    case SEM_SPECULAR:
        return 4;
    case SEM_TANGENT:
        return 5;
    case SEM_BINORMAL:
        return 6;
    case SEM_BLEND_INDICES:
        return 7;
    default:
        return -1;
    }
}

// The text is built on the first call and kept in a static, so the returned reference stays good
// for later calls. The loop writes the sets as TEXCOORD0 8 up to TEXCOORD7 15.
const String& glslDefinitions()
{
    static const String text = [] {
        String lines = "#define VESK_ATTRIBUTE_POSITION 0\n"
                       "#define VESK_ATTRIBUTE_BLEND_WEIGHTS 1\n"
                       "#define VESK_ATTRIBUTE_NORMAL 2\n"
                       "#define VESK_ATTRIBUTE_DIFFUSE 3\n"
                       "#define VESK_ATTRIBUTE_SPECULAR 4\n"
                       "#define VESK_ATTRIBUTE_TANGENT 5\n"
                       "#define VESK_ATTRIBUTE_BINORMAL 6\n"
                       "#define VESK_ATTRIBUTE_BLEND_INDICES 7\n";
        for (int set = 0; set < 8; ++set)
            lines += "#define VESK_ATTRIBUTE_TEXCOORD" + StringConverter::toString(set) + " " +
                StringConverter::toString(8 + set) + "\n";
        return lines;
    }();
    return text;
}

} // namespace GLAttributeLocations

// The component count comes from the distance to the first type of its group: VET_FLOAT3 -
// VET_FLOAT1 + 1 = 3. This needs the four enumerators of a group to be consecutive. A normalised
// format scales to the unit range, so an unsigned short of 65535 reaches the shader as 1.0;
// without it the value arrives as 65535.0.
GLVertexFormat GLVertexFormat::of(VertexElementType type)
{
    switch (type) {
    case VET_FLOAT1:
    case VET_FLOAT2:
    case VET_FLOAT3:
    case VET_FLOAT4:
        return {GLint(type - VET_FLOAT1 + 1), GL_FLOAT, GL_FALSE, FLOAT};
    case VET_COLOUR:
    case VET_COLOUR_ABGR:
        // Red in the lowest byte: the bytes in memory are r, g, b, a.
        return {4, GL_UNSIGNED_BYTE, GL_TRUE, FLOAT};
    // GL accepts GL_BGRA as a size only with normalised data, so GL_TRUE is required here.
    case VET_COLOUR_ARGB:
        // Blue in the lowest byte: GL swizzles b, g, r, a itself.
        return {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, FLOAT};
    case VET_SHORT1:
    case VET_SHORT2:
    case VET_SHORT3:
    case VET_SHORT4:
        return {GLint(type - VET_SHORT1 + 1), GL_SHORT, GL_FALSE, FLOAT};
    case VET_USHORT1:
    case VET_USHORT2:
    case VET_USHORT3:
    case VET_USHORT4:
        return {GLint(type - VET_USHORT1 + 1), GL_UNSIGNED_SHORT, GL_FALSE, FLOAT};
    case VET_UBYTE4:
        return {4, GL_UNSIGNED_BYTE, GL_FALSE, FLOAT};
    case VET_BYTE4:
        return {4, GL_BYTE, GL_FALSE, FLOAT};
    // The FLOAT kind makes GL convert doubles to single precision, so shaders read them through
    // float or vec inputs, not dvec.
    case VET_DOUBLE1:
    case VET_DOUBLE2:
    case VET_DOUBLE3:
    case VET_DOUBLE4:
        return {GLint(type - VET_DOUBLE1 + 1), GL_DOUBLE, GL_FALSE, FLOAT};
    // INTEGER values reach the shader unconverted, so its inputs must be of integer types too.
    case VET_INT1:
    case VET_INT2:
    case VET_INT3:
    case VET_INT4:
        return {GLint(type - VET_INT1 + 1), GL_INT, GL_FALSE, INTEGER};
    case VET_UINT1:
    case VET_UINT2:
    case VET_UINT3:
    case VET_UINT4:
        return {GLint(type - VET_UINT1 + 1), GL_UNSIGNED_INT, GL_FALSE, INTEGER};
    case VET_BYTE4_NORM:
        return {4, GL_BYTE, GL_TRUE, FLOAT};
    case VET_UBYTE4_NORM:
        return {4, GL_UNSIGNED_BYTE, GL_TRUE, FLOAT};
    case VET_SHORT2_NORM:
        return {2, GL_SHORT, GL_TRUE, FLOAT};
    case VET_SHORT4_NORM:
        return {4, GL_SHORT, GL_TRUE, FLOAT};
    case VET_USHORT2_NORM:
        return {2, GL_UNSIGNED_SHORT, GL_TRUE, FLOAT};
    case VET_USHORT4_NORM:
        return {4, GL_UNSIGNED_SHORT, GL_TRUE, FLOAT};
    }
    // Reached only by a value that none of the cases lists.
    VESK_THROW(Exception::EXC_RENDERING_API,
        "Vertex element type " + StringConverter::toString(int(type)) + " has no OpenGL format.", "GLVertexFormat::of");
}

// The three addresses are mixed differently, so the same pointers in other roles tend to give
// other hashes. A plain XOR would give one hash for any order and cancel out equal pointers.
size_t GLVertexArrayCache::KeyHash::operator()(const Key& key) const
{
    const size_t a = std::hash<const void*>()(key.declaration);
    const size_t b = std::hash<const void*>()(key.binding);
    const size_t c = std::hash<const void*>()(key.instanceDeclaration);
    return a ^ (b * 0x9E3779B97F4A7C15ull + (a << 6) + (a >> 2)) ^ (c * 0xC2B2AE3D27D4EB4Full);
}

// Makes no GL call, so no context is needed yet. A relative offset limit of 0 means that GL has
// not been asked.
GLVertexArrayCache::GLVertexArrayCache(GLStateCache* stateCache)
    : mStateCache(stateCache), mLastKey{nullptr, nullptr, nullptr}, mLastEntry(nullptr), mMaxRelativeOffset(0),
      mArraysBuilt(0), mBindingUpdates(0)
{
}

// Asks GL on first use and keeps the answer, so a context must be current at the first call.
size_t GLVertexArrayCache::getMaxRelativeOffset()
{
    if (mMaxRelativeOffset == 0) {
        GLint limit = 0;
        glGetIntegerv(GL_MAX_VERTEX_ATTRIB_RELATIVE_OFFSET, &limit);
        // Every 4.3 context allows at least 2047.
        mMaxRelativeOffset = limit > 0 ? size_t(limit) : 2047;
    }
    return mMaxRelativeOffset;
}

// Deletes GL arrays and lowers use counts, so the context must be current and the attached buffer
// objects must still exist.
GLVertexArrayCache::~GLVertexArrayCache()
{
    clear();
}

// Compares the element copy taken at build time with the declarations as they are now. A
// declaration can change while its address, and so the key, stays the same; the array would then
// have the wrong formats.
bool GLVertexArrayCache::elementsMatch(
    const Entry& entry, const VertexDeclaration* declaration, const VertexDeclaration* instanceDeclaration)
{
    const VertexDeclaration::VertexElementList& elements = declaration->getElements();
    const size_t instanceCount = instanceDeclaration ? instanceDeclaration->getElementCount() : 0;
    // The total alone is not enough: 2 + 2 and 3 + 1 elements both make 4, but they divide
    // differently between vertex and instance data.
    if (entry.declarationElementCount != elements.size() || entry.elements.size() != elements.size() + instanceCount)
        return false;
    for (size_t i = 0; i < elements.size(); ++i) {
        if (entry.elements[i] != elements[i])
            return false;
    }
    for (size_t i = 0; i < instanceCount; ++i) {
        if (entry.elements[elements.size() + i] != instanceDeclaration->getElements()[i])
            return false;
    }
    return true;
}

// Gives back each buffer use and deletes the array, leaving the entry empty. Since the pointers
// and the name are cleared, a second call finds nothing to do.
void GLVertexArrayCache::releaseEntry(Entry& entry)
{
    for (Slot& slot : entry.slots) {
        if (slot.object)
            slot.object->_removeVertexArrayUse();
        slot = Slot();
    }
    if (entry.indexObject)
        entry.indexObject->_removeVertexArrayUse();
    entry.indexBuffer = nullptr;
    entry.indexObject = nullptr;
    entry.indexSerial = 0;
    if (entry.array) {
        // The state cache is optional. It is told so that a later array given the same name is not
        // taken for one already bound.
        if (mStateCache)
            mStateCache->_notifyVertexArrayDeleted(entry.array);
        glDeleteVertexArrays(1, &entry.array);
        entry.array = 0;
    }
}

// Creates the array and describes its attributes; setSlot() and setIndexBuffer() attach the
// buffers afterwards. A throw leaves the entry half filled, and prepare() then erases it.
void GLVertexArrayCache::build(
    Entry& entry, const VertexDeclaration* declaration, const VertexDeclaration* instanceDeclaration)
{
    const char* const source = "GLVertexArrayCache::prepare";
    // The entry may hold an array built from earlier elements. Clearing its slots also makes
    // setSlot() attach each buffer anew, as the new array starts with none.
    releaseEntry(entry);
    entry.elements = declaration->getElements();
    entry.declarationElementCount = entry.elements.size();
    if (instanceDeclaration)
        entry.elements.insert(
            entry.elements.end(), instanceDeclaration->getElements().begin(), instanceDeclaration->getElements().end());
    entry.usedBindings = 0;

    glCreateVertexArrays(1, &entry.array);
    ++mArraysBuilt;
    // One bit for each location; the highest is 15, so 32 bits are enough.
    uint32 usedLocations = 0;
    for (size_t i = 0; i < entry.elements.size(); ++i) {
        const VertexElement& element = entry.elements[i];
        const bool instanced = i >= entry.declarationElementCount;
        const int location = GLAttributeLocations::get(element.getSemantic(), element.getIndex());
        if (location < 0)
            VESK_THROW(Exception::EXC_RENDERING_API,
                "No attribute location for the vertex element of semantic " +
                    StringConverter::toString(int(element.getSemantic())) + " and index " +
                    StringConverter::toString(element.getIndex()) + ".",
                source);
        // Vertex and instance elements share the same locations. A second element for texture set
        // 1 finds bit 9 already set, and so does an instance element that repeats a vertex
        // element's semantic and index.
        if (usedLocations & (1u << location))
            VESK_THROW(Exception::EXC_RENDERING_API,
                "Two vertex elements use attribute location " + StringConverter::toString(location) + ".", source);
        // Sources from INSTANCE_BINDING upwards are refused so that no vertex buffer lands on the
        // binding point kept for instance data.
        if (!instanced && element.getSource() >= INSTANCE_BINDING)
            VESK_THROW(Exception::EXC_RENDERING_API,
                "Vertex source " + StringConverter::toString(element.getSource()) +
                    " is too high: sources run from 0 to " + StringConverter::toString(INSTANCE_BINDING - 1) + ".",
                source);
        if (element.getOffset() > getMaxRelativeOffset())
            VESK_THROW(Exception::EXC_RENDERING_API,
                "A vertex element at offset " + StringConverter::toString(element.getOffset()) +
                    " lies beyond the largest offset OpenGL allows inside a vertex (" +
                    StringConverter::toString(getMaxRelativeOffset()) + ").",
                source);
        usedLocations |= 1u << location;

        // Instance elements all go to one binding point, whatever source they name.
        const GLuint bindingIndex = instanced ? INSTANCE_BINDING : element.getSource();
        const GLVertexFormat format = GLVertexFormat::of(element.getType());
        const GLuint relativeOffset = static_cast<GLuint>(element.getOffset());
        glEnableVertexArrayAttrib(entry.array, GLuint(location));
        if (format.kind == GLVertexFormat::INTEGER)
            glVertexArrayAttribIFormat(entry.array, GLuint(location), format.size, format.type, relativeOffset);
        else
            glVertexArrayAttribFormat(
                entry.array, GLuint(location), format.size, format.type, format.normalised, relativeOffset);
        glVertexArrayAttribBinding(entry.array, GLuint(location), bindingIndex);
        // Elements that share a buffer set the same bit, so prepareEntry() visits that buffer
        // once.
        entry.usedBindings |= 1u << bindingIndex;
    }
}

// Attaches a vertex buffer to one binding point and sends only what differs from the slot's
// record. The buffer must not be null.
void GLVertexArrayCache::setSlot(Entry& entry, unsigned short bindingIndex, HardwareVertexBuffer* buffer)
{
    Slot& slot = entry.slots[bindingIndex];
    // A divisor of 0 advances the data with each vertex. A step rate of 4 keeps one value for four
    // instances before moving on.
    const GLuint divisor = buffer->isInstanceData() ? static_cast<GLuint>(buffer->getInstanceDataStepRate()) : 0;
    // This shortcut does not look up the GL object again. It relies on forgetBufferObject() having
    // emptied the slots of deleted objects, as a new buffer could have an old one's address.
    if (slot.buffer == buffer && slot.object) {
        // The same live buffer: only its instance settings may have changed.
        if (slot.divisor != divisor) {
            slot.divisor = divisor;
            glVertexArrayBindingDivisor(entry.array, bindingIndex, divisor);
            ++mBindingUpdates;
        }
        return;
    }
    GLBufferObject* object = GLBufferObjectOwner::find(buffer);
    if (!object)
        VESK_THROW(Exception::EXC_RENDERING_API,
            "The vertex buffer at source " + StringConverter::toString(bindingIndex) +
                " is not an OpenGL buffer: system-memory buffers cannot be drawn.",
            "GLVertexArrayCache::prepare");
    const GLsizei stride = static_cast<GLsizei>(buffer->getVertexSize());
    slot.buffer = buffer;
    // Serials are compared instead of GL names, because a name can be given out again after
    // deletion. Another buffer with the same object and stride needs no new attachment.
    if (slot.serial != object->getSerial() || slot.stride != stride) {
        // Each attached slot holds one use. If only the stride changed, the same object loses one
        // and gains one, so its count ends as it was.
        if (slot.object)
            slot.object->_removeVertexArrayUse();
        object->_addVertexArrayUse();
        slot.object = object;
        slot.serial = object->getSerial();
        slot.stride = stride;
        glVertexArrayVertexBuffer(entry.array, bindingIndex, object->getName(), 0, stride);
        ++mBindingUpdates;
    }
    if (slot.divisor != divisor) {
        slot.divisor = divisor;
        glVertexArrayBindingDivisor(entry.array, bindingIndex, divisor);
        ++mBindingUpdates;
    }
}

// A null buffer is allowed and detaches the index buffer, for draws without indices.
void GLVertexArrayCache::setIndexBuffer(Entry& entry, HardwareIndexBuffer* buffer)
{
    // Nothing to do if the same buffer is still attached, or if none is wanted and none is
    // recorded.
    if (buffer == entry.indexBuffer && (!buffer || entry.indexObject))
        return;
    GLBufferObject* object = nullptr;
    if (buffer) {
        object = GLBufferObjectOwner::find(buffer);
        if (!object)
            VESK_THROW(Exception::EXC_RENDERING_API,
                "The index buffer is not an OpenGL buffer: system-memory buffers cannot be drawn.",
                "GLVertexArrayCache::prepare");
    }
    // Recorded only after the lookup has succeeded, so a throw leaves the record in step with the
    // array.
    entry.indexBuffer = buffer;
    // Serial 0 stands for no index buffer.
    const uint64 serial = object ? object->getSerial() : 0;
    if (entry.indexSerial == serial)
        return;
    if (entry.indexObject)
        entry.indexObject->_removeVertexArrayUse();
    if (object)
        object->_addVertexArrayUse();
    entry.indexObject = object;
    entry.indexSerial = serial;
    glVertexArrayElementBuffer(entry.array, object ? object->getName() : 0);
    ++mBindingUpdates;
}

// Finds or builds the array for these inputs, brings its buffers up to date and returns its name.
GLuint GLVertexArrayCache::prepare(const VertexDeclaration* declaration, const VertexBufferBinding* binding,
    HardwareIndexBuffer* indexBuffer, const VertexDeclaration* instanceDeclaration,
    HardwareVertexBuffer* instanceBuffer)
{
    // Without an instance buffer the instance declaration is dropped, so such a draw shares the
    // array of plain draws and setSlot() is not given a null instance buffer.
    if (!instanceBuffer)
        instanceDeclaration = nullptr;
    const Key key{declaration, binding, instanceDeclaration};
    // Repeated draws with the same key skip the map lookup. Building is not allowed here: if the
    // declaration has changed, the call returns false and the path below rebuilds within its try
    // block.
    if (mLastEntry && key == mLastKey &&
        prepareEntry(*mLastEntry, declaration, binding, indexBuffer, instanceDeclaration, instanceBuffer, false))
        return mLastEntry->array;
    // Cleared first, because the steps below may remove entries or throw.
    mLastEntry = nullptr;
    EntryMap::iterator it = mEntries.find(key);
    if (it == mEntries.end()) {
        // The whole cache is emptied before the new entry goes in, so the new one is not lost with
        // the rest. Dropped arrays are rebuilt when next drawn.
        if (mEntries.size() >= MAX_ENTRIES) {
            if (LogManager* log = LogManager::getSingletonPtr())
                log->logMessage("GL: vertex array cache full, dropping all " +
                        StringConverter::toString(mEntries.size()) + " arrays",
                    MSG_TRIVIAL);
            clear();
        }
        it = mEntries.emplace(key, Entry()).first;
        // The key is filed under each of its pointers, so forgetOwner() can find the entry from
        // whichever one goes away first.
        mOwners.emplace(declaration, key);
        mOwners.emplace(binding, key);
        if (instanceDeclaration)
            mOwners.emplace(instanceDeclaration, key);
    }
    Entry& entry = it->second;
    try {
        prepareEntry(entry, declaration, binding, indexBuffer, instanceDeclaration, instanceBuffer, true);
    }
    catch (...) {
        // Never leave a half-built array to be found by the next draw.
        erase(it);
        throw;
    }
    // Remembered only after success; erase() and clear() reset the pointer so that it does not
    // outlive its entry.
    mLastKey = key;
    mLastEntry = &entry;
    return entry.array;
}

// Returns false only if a build is needed but not allowed, and does so before changing anything,
// so the caller can try again with building allowed.
bool GLVertexArrayCache::prepareEntry(Entry& entry, const VertexDeclaration* declaration,
    const VertexBufferBinding* binding, HardwareIndexBuffer* indexBuffer, const VertexDeclaration* instanceDeclaration,
    HardwareVertexBuffer* instanceBuffer, bool mayBuild)
{
    if (!entry.array || !elementsMatch(entry, declaration, instanceDeclaration)) {
        if (!mayBuild)
            return false;
        build(entry, declaration, instanceDeclaration);
    }
    const VertexBufferBinding::VertexBufferBindingMap& buffers = binding->getBindings();
    // Walks the set bits from the lowest. With sources 0 and 2 in use, used is 5: it yields 0,
    // becomes 4, yields 2 and ends at 0. The instance bit is masked out because its buffer does
    // not come from the binding, and bound buffers that no element reads are passed over.
    for (uint32 used = entry.usedBindings & ~(1u << INSTANCE_BINDING); used; used &= used - 1) {
        const unsigned short source = static_cast<unsigned short>(__builtin_ctz(used));
        auto bound = buffers.find(source);
        if (bound == buffers.end() || !bound->second)
            VESK_THROW(Exception::EXC_RENDERING_API,
                "No vertex buffer is bound at source " + StringConverter::toString(source) + ".",
                "GLVertexArrayCache::prepare");
        setSlot(entry, source, bound->second.get());
    }
    if (entry.usedBindings & (1u << INSTANCE_BINDING))
        setSlot(entry, INSTANCE_BINDING, instanceBuffer);
    setIndexBuffer(entry, indexBuffer);
    return true;
}

// Removes an entry with its records in mOwners, so no record is left pointing to a missing key.
void GLVertexArrayCache::erase(EntryMap::iterator it)
{
    const Key key = it->first;
    const void* owners[] = {key.declaration, key.binding, key.instanceDeclaration};
    for (const void* owner : owners) {
        if (!owner)
            continue;
        auto range = mOwners.equal_range(owner);
        // One owner can have many keys, so only records of this key go. Erasing invalidates the
        // iterator, hence the step to the one erase() returns.
        for (auto at = range.first; at != range.second;) {
            if (at->second == key)
                at = mOwners.erase(at);
            else
                ++at;
        }
    }
    // Otherwise the shortcut in prepare() would read a destroyed entry.
    if (mLastEntry == &it->second)
        mLastEntry = nullptr;
    releaseEntry(it->second);
    mEntries.erase(it);
}

// Drops each entry that uses this address. Without it, their arrays would stay until the cache is
// emptied, and a new object at the same address would match the old keys.
void GLVertexArrayCache::forgetOwner(const void* declarationOrBinding)
{
    // The search starts afresh on each pass because erase() removes owner records, including the
    // one just found. Each pass removes at least one, so the loop ends.
    for (;;) {
        auto owned = mOwners.find(declarationOrBinding);
        if (owned == mOwners.end())
            return;
        EntryMap::iterator it = mEntries.find(owned->second);
        if (it == mEntries.end()) {
            mOwners.erase(owned);
            continue;
        }
        erase(it);
    }
}

void GLVertexArrayCache::forgetBufferObject(GLBufferObject& object)
{
    // Deleting a buffer does not take it out of arrays that are not bound, and its name may soon be handed
    // out again: detach it everywhere it is still used.
    if (object._getVertexArrayUses() == 0)
        return;
    for (auto& pair : mEntries) {
        Entry& entry = pair.second;
        for (size_t index = 0; index < entry.slots.size(); ++index) {
            Slot& slot = entry.slots[index];
            // Both address and serial must match, so a different object that came to lie at the
            // same address is not mistaken for this one.
            if (slot.object == &object && slot.serial == object.getSerial()) {
                glVertexArrayVertexBuffer(entry.array, GLuint(index), 0, 0, slot.stride);
                object._removeVertexArrayUse();
                // With the slot emptied, the next setSlot() looks the buffer up again instead of
                // taking its shortcut.
                slot = Slot();
            }
        }
        // The same object may serve as vertex and index buffer, so this is checked as well as the
        // slots.
        if (entry.indexObject == &object && entry.indexSerial == object.getSerial()) {
            glVertexArrayElementBuffer(entry.array, 0);
            object._removeVertexArrayUse();
            entry.indexBuffer = nullptr;
            entry.indexObject = nullptr;
            entry.indexSerial = 0;
        }
    }
}

// The arrays are released before the maps are emptied, since their names and buffer uses are
// recorded only in the entries.
void GLVertexArrayCache::clear()
{
    for (auto& pair : mEntries)
        releaseEntry(pair.second);
    mEntries.clear();
    mOwners.clear();
    mLastEntry = nullptr;
}

} // namespace Vesk
