#ifndef VESK_HARDWAREBUFFERMANAGER_H
#define VESK_HARDWAREBUFFERMANAGER_H

#include "VeskPrerequisites.h"

#include "VeskHardwareCounterBuffer.h"
#include "VeskHardwareIndexBuffer.h"
#include "VeskHardwareUniformBuffer.h"
#include "VeskHardwareVertexBuffer.h"
#include "VeskMemoryAllocatorConfig.h"
#include "VeskSingleton.h"

#include <map>
#include <set>
#include <vector>

namespace Vesk {

/// Whoever borrows a temporary vertex-buffer copy; told when the manager takes the copy back.
class VESK_EXPORT HardwareBufferLicensee {
public:
    virtual ~HardwareBufferLicensee();
    /// `buffer` is no longer the licensee's to use.
    virtual void licenseExpired(HardwareBuffer* buffer) = 0;
};

/// The temporary copies that hold software-blended positions and normals of one vertex data set (software
/// skinning and vertex animation). The copies are borrowed from the source buffers' manager with an automatic
/// licence: touch them every frame through buffersCheckedOut, or they go back to the pool.
class VESK_EXPORT TempBlendedBufferInfo : public HardwareBufferLicensee, public AllocatedObject {
public:
    TempBlendedBufferInfo();
    /// Returns the copies still held.
    ~TempBlendedBufferInfo() override;

    TempBlendedBufferInfo(const TempBlendedBufferInfo&) = delete;
    TempBlendedBufferInfo& operator=(const TempBlendedBufferInfo&) = delete;

    /// Returns the copies held, then records which buffers of `sourceData` hold positions and normals. The data
    /// must have a position element, else InvalidParametersException.
    void extractFrom(const VertexData* sourceData);
    /// Borrows the copies that are wanted and not yet held.
    void checkoutTempCopies(bool positions = true, bool normals = true);
    /// Binds the copies in place of the source buffers in `targetData`'s binding, with hardware uploads
    /// suppressed when `suppressHardwareUpload` (the copies are then written by several passes).
    void bindTempCopies(VertexData* targetData, bool suppressHardwareUpload);
    /// True when the wanted copies are held; touches them so that they stay licensed.
    bool buffersCheckedOut(bool positions = true, bool normals = true) const;

    void licenseExpired(HardwareBuffer* buffer) override;

private:
    void releaseCopies();
    HardwareVertexBufferSharedPtr borrowCopy(const HardwareVertexBufferSharedPtr& source);

    HardwareVertexBufferSharedPtr mSrcPositionBuffer;
    HardwareVertexBufferSharedPtr mSrcNormalBuffer;
    HardwareVertexBufferSharedPtr mDestPositionBuffer;
    HardwareVertexBufferSharedPtr mDestNormalBuffer;
    bool mPosNormalShareBuffer;
    uint16 mPosBindIndex;
    uint16 mNormBindIndex;
    bool mBindPositions;
    bool mBindNormals;
};

/// Creates buffers, vertex declarations and bindings, and lends temporary copies of vertex buffers.
///
/// The render system supplies the concrete manager. Its buffer creators register every buffer they make
/// (`_registerVertexBuffer` and the others), which lets the manager release the temporary copies of a buffer
/// that is destroyed and detach the buffers that outlive the manager.
class VESK_EXPORT HardwareBufferManagerBase : public AllocatedObject {
public:
    enum BufferLicenseType {
        /// The borrower returns the copy itself.
        LICENCE_MANUAL = 0,
        /// The copy is taken back when it has not been touched for EXPIRED_DELAY_FRAME_THRESHOLD frames.
        LICENCE_AUTOMATIC = 1
    };

    /// Frames in a row with more idle copies than borrowed ones before the idle copies are freed.
    static const unsigned UNDER_USED_FRAME_THRESHOLD = 30000;
    /// Untouched frames before an automatic licence expires.
    static const unsigned EXPIRED_DELAY_FRAME_THRESHOLD = 5;

protected:
    struct VertexBufferLicense {
        HardwareVertexBuffer* originalBufferPtr;
        BufferLicenseType licenseType;
        size_t expiredDelay;
        HardwareVertexBufferSharedPtr buffer;
        HardwareBufferLicensee* licensee;
    };

    typedef std::set<HardwareVertexBuffer*> VertexBufferList;
    typedef std::set<HardwareIndexBuffer*> IndexBufferList;
    typedef std::set<HardwareUniformBuffer*> UniformBufferList;
    typedef std::set<HardwareCounterBuffer*> CounterBufferList;
    typedef std::set<VertexDeclaration*> VertexDeclarationList;
    typedef std::set<VertexBufferBinding*> VertexBufferBindingList;
    typedef std::multimap<HardwareVertexBuffer*, HardwareVertexBufferSharedPtr> FreeTemporaryVertexBufferMap;
    typedef std::map<HardwareVertexBuffer*, VertexBufferLicense> TemporaryVertexBufferLicenseMap;

    VertexBufferList mVertexBuffers;
    IndexBufferList mIndexBuffers;
    UniformBufferList mUniformBuffers;
    CounterBufferList mCounterBuffers;
    VertexDeclarationList mVertexDeclarations;
    VertexBufferBindingList mVertexBufferBindings;
    FreeTemporaryVertexBufferMap mFreeTempVertexBufferMap;
    TemporaryVertexBufferLicenseMap mTempVertexBufferLicenses;
    size_t mUnderUsedFrameCount;

    virtual void destroyAllDeclarations();
    virtual void destroyAllBindings();
    /// Render systems override these pairs to make their own declaration and binding classes.
    virtual VertexDeclaration* createVertexDeclarationImpl();
    virtual void destroyVertexDeclarationImpl(VertexDeclaration* decl);
    virtual VertexBufferBinding* createVertexBufferBindingImpl();
    virtual void destroyVertexBufferBindingImpl(VertexBufferBinding* binding);
    /// A buffer of the source's vertex size and count.
    virtual HardwareVertexBufferSharedPtr makeBufferCopy(
        const HardwareVertexBufferSharedPtr& source, HardwareBuffer::Usage usage, bool useShadowBuffer);

public:
    HardwareBufferManagerBase();
    /// Detaches the buffers that outlive the manager, destroys the declarations and bindings it made and
    /// drops the temporary copies.
    virtual ~HardwareBufferManagerBase();

    HardwareBufferManagerBase(const HardwareBufferManagerBase&) = delete;
    HardwareBufferManagerBase& operator=(const HardwareBufferManagerBase&) = delete;

    virtual HardwareVertexBufferSharedPtr createVertexBuffer(
        size_t vertexSize, size_t numVerts, HardwareBuffer::Usage usage, bool useShadowBuffer = false) = 0;
    virtual HardwareIndexBufferSharedPtr createIndexBuffer(HardwareIndexBuffer::IndexType itype, size_t numIndexes,
        HardwareBuffer::Usage usage, bool useShadowBuffer = false) = 0;
    virtual RenderToVertexBufferSharedPtr createRenderToVertexBuffer() = 0;
    virtual HardwareUniformBufferSharedPtr createUniformBuffer(size_t sizeBytes,
        HardwareBuffer::Usage usage = HardwareBuffer::BUF_DYNAMIC_WRITE_ONLY_DISCARDABLE, bool useShadowBuffer = false,
        const String& name = "") = 0;
    virtual HardwareCounterBufferSharedPtr createCounterBuffer(size_t sizeBytes,
        HardwareBuffer::Usage usage = HardwareBuffer::BUF_DYNAMIC_WRITE_ONLY_DISCARDABLE, bool useShadowBuffer = false,
        const String& name = "") = 0;
    /// Seeds the pool with a copy the caller made itself.
    virtual void registerVertexBufferSourceAndCopy(
        const HardwareVertexBufferSharedPtr& sourceBuffer, const HardwareVertexBufferSharedPtr& copy);

    VertexDeclaration* createVertexDeclaration();
    void destroyVertexDeclaration(VertexDeclaration* decl);
    VertexBufferBinding* createVertexBufferBinding();
    void destroyVertexBufferBinding(VertexBufferBinding* binding);

    /// Lends a copy of `sourceBuffer` (an idle one from the pool when there is one, else a new dynamic,
    /// write-only, discardable buffer with a shadow), optionally filled with the source's contents.
    HardwareVertexBufferSharedPtr allocateVertexBufferCopy(const HardwareVertexBufferSharedPtr& sourceBuffer,
        BufferLicenseType licenseType, HardwareBufferLicensee* licensee, bool copyData = false);
    /// Takes a lent copy back into the pool (tells its licensee); copies that are not lent are ignored.
    void releaseVertexBufferCopy(const HardwareVertexBufferSharedPtr& bufferCopy);
    /// Keeps an automatic licence alive for another EXPIRED_DELAY_FRAME_THRESHOLD frames.
    void touchVertexBufferCopy(const HardwareVertexBufferSharedPtr& bufferCopy);

    /// Once per frame, after the frame has ended: takes back the automatic licences that were not touched in
    /// time (all of them when `forceFreeUnused`), and frees the idle copies after a long under-use (or at once
    /// when forced).
    void _releaseBufferCopies(bool forceFreeUnused = false);
    /// Frees the idle copies that nobody else holds.
    void _freeUnusedBufferCopies();
    /// Ends every licence on copies of `sourceBuffer` and drops its idle copies.
    void _forceReleaseBufferCopies(const HardwareVertexBufferSharedPtr& sourceBuffer);
    void _forceReleaseBufferCopies(HardwareVertexBuffer* sourceBuffer);

    /// Called by a buffer's destructor.
    void _notifyVertexBufferDestroyed(HardwareVertexBuffer* buf);
    void _notifyIndexBufferDestroyed(HardwareIndexBuffer* buf);
    void _notifyUniformBufferDestroyed(HardwareUniformBuffer* buf);
    void _notifyCounterBufferDestroyed(HardwareCounterBuffer* buf);

    /// Buffer creators record what they make, so the manager knows the live buffers.
    void _registerVertexBuffer(HardwareVertexBuffer* buf) { mVertexBuffers.insert(buf); }
    void _registerIndexBuffer(HardwareIndexBuffer* buf) { mIndexBuffers.insert(buf); }
    void _registerUniformBuffer(HardwareUniformBuffer* buf) { mUniformBuffers.insert(buf); }
    void _registerCounterBuffer(HardwareCounterBuffer* buf) { mCounterBuffers.insert(buf); }

    /// Numbers of live buffers, of idle pooled copies and of lent copies.
    size_t _getVertexBufferCount() const { return mVertexBuffers.size(); }
    size_t _getIndexBufferCount() const { return mIndexBuffers.size(); }
    size_t _getUniformBufferCount() const { return mUniformBuffers.size(); }
    size_t _getCounterBufferCount() const { return mCounterBuffers.size(); }
    size_t _getFreeTempVertexBufferCount() const { return mFreeTempVertexBufferMap.size(); }
    size_t _getLicensedTempVertexBufferCount() const { return mTempVertexBufferLicenses.size(); }

protected:
    void addUniformBuffer(HardwareUniformBuffer* buf) { mUniformBuffers.insert(buf); }

private:
    // Ends a licence: the copy goes back to the pool and the licensee is told.
    void expireLicence(TemporaryVertexBufferLicenseMap::iterator it);

    // Keys of the automatic licences that expire this frame; kept to avoid allocating every frame.
    std::vector<HardwareVertexBuffer*> mExpiredScratch;
};

/// The engine-wide buffer manager, supplied by the render system (or DefaultHardwareBufferManager without one).
class VESK_EXPORT HardwareBufferManager : public HardwareBufferManagerBase, public Singleton<HardwareBufferManager> {
public:
    HardwareBufferManager();
    ~HardwareBufferManager() override;
};

} // namespace Vesk

VESK_DECLARE_SINGLETON(HardwareBufferManager)

#endif
