#ifndef VESK_GLVERTEXARRAYCACHE_H
#define VESK_GLVERTEXARRAYCACHE_H

#include "VeskGLPrerequisites.h"

#include <VeskVertexDeclaration.h>

#include <array>
#include <unordered_map>
#include <vector>

namespace Vesk {

/// Where each vertex element reaches the vertex program: one fixed table, so that programs can declare their
/// inputs with explicit locations and every declaration feeds them the same way.
///
/// | semantic | index | location |
/// |---|---|---|
/// | position | 0 | 0 |
/// | blend weights | 0 | 1 |
/// | normal | 0 | 2 |
/// | diffuse colour | 0 | 3 |
/// | specular colour | 0 | 4 |
/// | tangent | 0 | 5 |
/// | binormal | 0 | 6 |
/// | blend indices | 0 | 7 |
/// | texture coordinates | 0 to 7 | 8 to 15 |
///
/// Packed colours and the normalised types arrive as floating-point values in [0, 1] or [-1, 1], the other
/// byte and short types as unnormalised floating-point values, VET_INT* and VET_UINT* as integer inputs (ivec,
/// uvec), doubles converted to single precision.
namespace GLAttributeLocations {

/// The number of locations the table uses.
const GLuint COUNT = 16;

/// The location of an element, or -1 when the table has none for it.
int get(VertexElementSemantic semantic, unsigned short index);
/// GLSL lines "#define VESK_ATTRIBUTE_POSITION 0" and so on (VESK_ATTRIBUTE_TEXCOORD0 to 7), for programs
/// that declare their inputs with `layout(location = ...)`.
const String& glslDefinitions();

} // namespace GLAttributeLocations

/// How a vertex element type is handed to glVertexArrayAttrib*Format.
struct GLVertexFormat {
    enum Kind { FLOAT, INTEGER };
    GLint size;
    GLenum type;
    GLboolean normalised;
    Kind kind;

    /// The format of a type; raises RenderingAPIException for an unknown one.
    static GLVertexFormat of(VertexElementType type);
};

/// The vertex-array objects drawn with, one per vertex declaration and binding (and global instance
/// declaration), built on first use and kept while both live.
///
/// A cached array is checked at every use: when its declaration's elements changed the array is rebuilt, when
/// other buffers are bound (or their instance settings changed) only those buffer bindings are updated. A
/// declaration or binding that is destroyed through the GL buffer manager takes its arrays with it.
///
/// Binding index s of an array holds the buffer bound at source s; the global instance buffer uses
/// binding index INSTANCE_BINDING, so regular sources must stay below it.
class GLVertexArrayCache {
public:
    static constexpr unsigned short INSTANCE_BINDING = 15;
    /// Arrays kept for declarations the manager did not make (and so is never told about) are all dropped
    /// when the cache holds more than this.
    static constexpr size_t MAX_ENTRIES = 4096;

    /// `stateCache` (may be null) is told about every deleted array.
    explicit GLVertexArrayCache(GLStateCache* stateCache);
    /// Deletes every array: the context must be current.
    ~GLVertexArrayCache();

    GLVertexArrayCache(const GLVertexArrayCache&) = delete;
    GLVertexArrayCache& operator=(const GLVertexArrayCache&) = delete;

    /// The array that feeds `declaration` from `binding`, with `indexBuffer` (may be null) as its element
    /// buffer and, when `instanceDeclaration` is given, the global instance buffer's elements from
    /// `instanceBuffer`. Raises RenderingAPIException from "GLVertexArrayCache::prepare" for an element
    /// without location, a source without a GL buffer, two elements on one location or a source at or above
    /// INSTANCE_BINDING.
    GLuint prepare(const VertexDeclaration* declaration, const VertexBufferBinding* binding,
        HardwareIndexBuffer* indexBuffer, const VertexDeclaration* instanceDeclaration = nullptr,
        HardwareVertexBuffer* instanceBuffer = nullptr);

    /// Drops the arrays of a declaration or binding that is going away.
    void forgetOwner(const void* declarationOrBinding);
    /// Detaches a buffer object that is being deleted from every array that still refers to it.
    void forgetBufferObject(GLBufferObject& object);
    /// Deletes every array.
    void clear();

    size_t getEntryCount() const { return mEntries.size(); }
    /// Arrays created and buffer bindings updated since construction (to see the cache work).
    uint64 getArraysBuilt() const { return mArraysBuilt; }
    uint64 getBindingUpdates() const { return mBindingUpdates; }

private:
    struct Key {
        const VertexDeclaration* declaration;
        const VertexBufferBinding* binding;
        const VertexDeclaration* instanceDeclaration;
        bool operator==(const Key& rhs) const
        {
            return declaration == rhs.declaration && binding == rhs.binding &&
                instanceDeclaration == rhs.instanceDeclaration;
        }
    };
    struct KeyHash {
        size_t operator()(const Key& key) const;
    };
    struct Slot {
        // The engine buffer and its GL object. A buffer that is destroyed while a slot holds it is taken
        // out of the slot (forgetBufferObject), so a slot's pointer always names a live buffer.
        const HardwareBuffer* buffer = nullptr;
        GLBufferObject* object = nullptr;
        uint64 serial = 0;
        GLsizei stride = 0;
        GLuint divisor = 0;
    };
    struct Entry {
        GLuint array = 0;
        // The elements the array was built from: the declaration's, then the instance declaration's.
        std::vector<VertexElement> elements;
        size_t declarationElementCount = 0;
        // Bit s: binding index s feeds some attribute.
        uint32 usedBindings = 0;
        std::array<Slot, INSTANCE_BINDING + 1> slots;
        const HardwareBuffer* indexBuffer = nullptr;
        GLBufferObject* indexObject = nullptr;
        uint64 indexSerial = 0;
    };
    typedef std::unordered_map<Key, Entry, KeyHash> EntryMap;

    static bool elementsMatch(
        const Entry& entry, const VertexDeclaration* declaration, const VertexDeclaration* instanceDeclaration);
    void build(Entry& entry, const VertexDeclaration* declaration, const VertexDeclaration* instanceDeclaration);
    // Brings an entry up to date; false (without changes) when it would have to be rebuilt and `mayBuild` is
    // not set.
    bool prepareEntry(Entry& entry, const VertexDeclaration* declaration, const VertexBufferBinding* binding,
        HardwareIndexBuffer* indexBuffer, const VertexDeclaration* instanceDeclaration,
        HardwareVertexBuffer* instanceBuffer, bool mayBuild);
    void setSlot(Entry& entry, unsigned short bindingIndex, HardwareVertexBuffer* buffer);
    void setIndexBuffer(Entry& entry, HardwareIndexBuffer* buffer);
    void releaseEntry(Entry& entry);
    void erase(EntryMap::iterator it);
    size_t getMaxRelativeOffset();

    GLStateCache* mStateCache;
    EntryMap mEntries;
    // Declaration or binding -> the keys of the arrays built for it.
    std::unordered_multimap<const void*, Key> mOwners;
    // The entry of the last prepare: consecutive draws of the same geometry skip the lookup.
    Key mLastKey;
    Entry* mLastEntry;
    size_t mMaxRelativeOffset;
    uint64 mArraysBuilt;
    uint64 mBindingUpdates;
};

} // namespace Vesk

#endif
