/*
 * Keeps track of live buffers, vertex declarations and bindings, and lends out temporary copies of
 * vertex buffers, such as those used for blending. A copy is either licensed, in a map keyed by
 * the copy, or free, in a pool keyed by its source. Allocating moves it from pool to licence;
 * release or expiry moves it back, and the licensee is told. TempBlendedBufferInfo is such a
 * licensee: extractFrom must come before checkoutTempCopies, and bindTempCopies then puts the
 * copies into the target's binding.
 */
#include "VeskHardwareBufferManager.h"

#include "VeskException.h"
#include "VeskGeometryLink.h"
#include "VeskLogManager.h"
#include "VeskVertexBufferBinding.h"
#include "VeskVertexDeclaration.h"
#include "VeskVertexIndexData.h"

VESK_DEFINE_SINGLETON(HardwareBufferManager)

namespace Vesk {

HardwareBufferLicensee::~HardwareBufferLicensee() = default;

// ---------------------------------------------------------------------------------------------------------------

HardwareBufferManagerBase::HardwareBufferManagerBase() : mUnderUsedFrameCount(0)
{
}

HardwareBufferManagerBase::~HardwareBufferManagerBase()
{
    // Buffers that outlive the manager (held by a host, a licensee or a binding) must stop reporting to it.
    for (HardwareVertexBuffer* buf : mVertexBuffers) {
        if (buf->getManager() == this)
            buf->_notifyManagerDestroyed();
    }
    for (HardwareIndexBuffer* buf : mIndexBuffers) {
        if (buf->getManager() == this)
            buf->_notifyManagerDestroyed();
    }
    for (HardwareUniformBuffer* buf : mUniformBuffers) {
        if (buf->getManager() == this)
            buf->_notifyManagerDestroyed();
    }
    for (HardwareCounterBuffer* buf : mCounterBuffers) {
        if (buf->getManager() == this)
            buf->_notifyManagerDestroyed();
    }
    // Copies seeded into the pool by a caller need not be in the live set.
    for (auto& entry : mFreeTempVertexBufferMap) {
        if (entry.second && entry.second->getManager() == this)
            entry.second->_notifyManagerDestroyed();
    }
    for (auto& entry : mTempVertexBufferLicenses) {
        if (entry.second.buffer && entry.second.buffer->getManager() == this)
            entry.second.buffer->_notifyManagerDestroyed();
    }
    // The pool and licences are cleared last: dropping references can destroy buffers, which by
    // then have been told that this manager is gone.
    mVertexBuffers.clear();
    mIndexBuffers.clear();
    mUniformBuffers.clear();
    mCounterBuffers.clear();

    destroyAllDeclarations();
    destroyAllBindings();

    mFreeTempVertexBufferMap.clear();
    mTempVertexBufferLicenses.clear();
}

VertexDeclaration* HardwareBufferManagerBase::createVertexDeclaration()
{
    VertexDeclaration* decl = createVertexDeclarationImpl();
    // The set owns the declaration: whatever is not handed to destroyVertexDeclaration is
    // destroyed with the manager.
    mVertexDeclarations.insert(decl);
    return decl;
}

void HardwareBufferManagerBase::destroyVertexDeclaration(VertexDeclaration* decl)
{
    mVertexDeclarations.erase(decl);
    destroyVertexDeclarationImpl(decl);
}

VertexBufferBinding* HardwareBufferManagerBase::createVertexBufferBinding()
{
    VertexBufferBinding* binding = createVertexBufferBindingImpl();
    mVertexBufferBindings.insert(binding);
    return binding;
}

void HardwareBufferManagerBase::destroyVertexBufferBinding(VertexBufferBinding* binding)
{
    mVertexBufferBindings.erase(binding);
    destroyVertexBufferBindingImpl(binding);
}

VertexDeclaration* HardwareBufferManagerBase::createVertexDeclarationImpl()
{
    return new VertexDeclaration();
}

void HardwareBufferManagerBase::destroyVertexDeclarationImpl(VertexDeclaration* decl)
{
    delete decl;
}

VertexBufferBinding* HardwareBufferManagerBase::createVertexBufferBindingImpl()
{
    return new VertexBufferBinding();
}

void HardwareBufferManagerBase::destroyVertexBufferBindingImpl(VertexBufferBinding* binding)
{
    delete binding;
}

void HardwareBufferManagerBase::destroyAllDeclarations()
{
    VertexDeclarationList decls;
    decls.swap(mVertexDeclarations);
    for (VertexDeclaration* decl : decls)
        destroyVertexDeclarationImpl(decl);
}

void HardwareBufferManagerBase::destroyAllBindings()
{
    VertexBufferBindingList bindings;
    bindings.swap(mVertexBufferBindings);
    for (VertexBufferBinding* binding : bindings)
        destroyVertexBufferBindingImpl(binding);
}

HardwareVertexBufferSharedPtr HardwareBufferManagerBase::makeBufferCopy(
    const HardwareVertexBufferSharedPtr& source, HardwareBuffer::Usage usage, bool useShadowBuffer)
{
    return createVertexBuffer(source->getVertexSize(), source->getNumVertices(), usage, useShadowBuffer);
}

void HardwareBufferManagerBase::registerVertexBufferSourceAndCopy(
    const HardwareVertexBufferSharedPtr& sourceBuffer, const HardwareVertexBufferSharedPtr& copy)
{
    VESK_CHECK(sourceBuffer && copy, "source and copy must both be buffers");
    // The raw source pointer is the key, and one source may have several pooled copies. The pool
    // shares ownership of the copy but does not keep the source alive.
    mFreeTempVertexBufferMap.emplace(sourceBuffer.get(), copy);
}

HardwareVertexBufferSharedPtr HardwareBufferManagerBase::allocateVertexBufferCopy(
    const HardwareVertexBufferSharedPtr& sourceBuffer, BufferLicenseType licenseType, HardwareBufferLicensee* licensee,
    bool copyData)
{
    VESK_CHECK(sourceBuffer, "the source buffer is null");

    HardwareVertexBufferSharedPtr vbuf;
    // Any free copy of this source will do. It still holds what its last user wrote, so a caller
    // passing copyData as false must fill in what it needs.
    auto pooled = mFreeTempVertexBufferMap.find(sourceBuffer.get());
    if (pooled == mFreeTempVertexBufferMap.end()) {
        // CPU writes go to the shadow and reach the GPU in one discarding upload per frame.
        vbuf = makeBufferCopy(sourceBuffer, HardwareBuffer::BUF_DYNAMIC_WRITE_ONLY_DISCARDABLE, true);
    }
    else {
        vbuf = std::move(pooled->second);
        mFreeTempVertexBufferMap.erase(pooled);
    }

    if (copyData)
        vbuf->copyData(*sourceBuffer, 0, 0, sourceBuffer->getSizeInBytes(), true);

    // The licence keeps its own reference to the copy and starts with a full countdown. The
    // licensee is a plain pointer, so it must outlive the licence or release the copy first.
    mTempVertexBufferLicenses[vbuf.get()] =
        VertexBufferLicense{sourceBuffer.get(), licenseType, EXPIRED_DELAY_FRAME_THRESHOLD, vbuf, licensee};
    return vbuf;
}

void HardwareBufferManagerBase::expireLicence(TemporaryVertexBufferLicenseMap::iterator it)
{
    // The pool gets the licence's own reference: the licensee may well drop the one it was handed.
    VertexBufferLicense licence = std::move(it->second);
    // Both maps are settled before the licensee is called, so it may borrow again from the
    // callback and could be given this same copy. The local licence keeps the buffer alive until
    // the call returns.
    mTempVertexBufferLicenses.erase(it);
    mFreeTempVertexBufferMap.emplace(licence.originalBufferPtr, licence.buffer);
    if (licence.licensee)
        licence.licensee->licenseExpired(licence.buffer.get());
}

void HardwareBufferManagerBase::releaseVertexBufferCopy(const HardwareVertexBufferSharedPtr& bufferCopy)
{
    // A buffer without a current licence is ignored, so releasing the same copy twice does nothing
    // the second time.
    auto it = mTempVertexBufferLicenses.find(bufferCopy.get());
    if (it != mTempVertexBufferLicenses.end())
        expireLicence(it);
}

void HardwareBufferManagerBase::touchVertexBufferCopy(const HardwareVertexBufferSharedPtr& bufferCopy)
{
    auto it = mTempVertexBufferLicenses.find(bufferCopy.get());
    // Restarting the countdown is how a licensee in regular use keeps an automatic licence from
    // running out.
    if (it != mTempVertexBufferLicenses.end())
        it->second.expiredDelay = EXPIRED_DELAY_FRAME_THRESHOLD;
}

void HardwareBufferManagerBase::_releaseBufferCopies(bool forceFreeUnused)
{
    // Both counts are taken before expiry, so copies returned by this call first weigh in the
    // balance on the next one.
    const size_t numUnused = mFreeTempVertexBufferMap.size();
    const size_t numUsed = mTempVertexBufferLicenses.size();

    // Collect first: a licensee told of the expiry may borrow or return copies, changing the map.
    mExpiredScratch.clear();
    for (auto& entry : mTempVertexBufferLicenses) {
        VertexBufferLicense& licence = entry.second;
        // Other licence types are left alone here, even when forced; they have no countdown.
        if (licence.licenseType != LICENCE_AUTOMATIC)
            continue;
        // The old value is compared, so a licence with a delay of 3 expires on the third call
        // without a touch. Forcing skips the decrement and expires it at once.
        if (forceFreeUnused || licence.expiredDelay-- == 1)
            mExpiredScratch.push_back(entry.first);
    }
    for (HardwareVertexBuffer* key : mExpiredScratch) {
        // Looked up again because an earlier callback may already have ended this licence; the key
        // is compared, not dereferenced.
        auto it = mTempVertexBufferLicenses.find(key);
        if (it != mTempVertexBufferLicenses.end())
            expireLicence(it);
    }
    mExpiredScratch.clear();

    if (forceFreeUnused) {
        _freeUnusedBufferCopies();
        mUnderUsedFrameCount = 0;
    }
    else if (numUsed < numUnused) {
        // Freeing waits for a run of calls in which free copies outnumber licensed ones. With 2
        // licensed and 5 free the count rises; one call at 5 and 5 resets it.
        if (++mUnderUsedFrameCount >= UNDER_USED_FRAME_THRESHOLD) {
            _freeUnusedBufferCopies();
            mUnderUsedFrameCount = 0;
        }
    }
    else {
        mUnderUsedFrameCount = 0;
    }
}

void HardwareBufferManagerBase::_freeUnusedBufferCopies()
{
    // Destroying a copy re-enters the manager, so the copies die only once the pool is consistent again.
    std::vector<HardwareVertexBufferSharedPtr> doomed;
    for (auto it = mFreeTempVertexBufferMap.begin(); it != mFreeTempVertexBufferMap.end();) {
        // A count of 1 is the pool's own reference. A copy somebody else still holds stays pooled.
        if (it->second.useCount() <= 1) {
            doomed.push_back(std::move(it->second));
            it = mFreeTempVertexBufferMap.erase(it);
        }
        else {
            ++it;
        }
    }
    const size_t numFreed = doomed.size();
    doomed.clear();

    if (LogManager* logManager = LogManager::getSingletonPtr()) {
        if (numFreed)
            logManager->logMessage(
                "HardwareBufferManager: Freed " + std::to_string(numFreed) + " unused temporary vertex buffers.",
                MSG_TRIVIAL);
        else
            logManager->logMessage("HardwareBufferManager: No unused temporary vertex buffers found.", MSG_TRIVIAL);
    }
}

void HardwareBufferManagerBase::_forceReleaseBufferCopies(const HardwareVertexBufferSharedPtr& sourceBuffer)
{
    _forceReleaseBufferCopies(sourceBuffer.get());
}

// The pointer serves only as a key and is not dereferenced, which lets a buffer report itself
// while being destroyed. Licences of every type end here, and their copies are dropped rather than
// pooled.
void HardwareBufferManagerBase::_forceReleaseBufferCopies(HardwareVertexBuffer* sourceBuffer)
{
    if (mTempVertexBufferLicenses.empty() && mFreeTempVertexBufferMap.empty())
        return;

    // Take everything out of the maps before telling anyone or destroying anything: both re-enter the manager.
    std::vector<VertexBufferLicense> ended;
    for (auto it = mTempVertexBufferLicenses.begin(); it != mTempVertexBufferLicenses.end();) {
        if (it->second.originalBufferPtr == sourceBuffer) {
            ended.push_back(std::move(it->second));
            it = mTempVertexBufferLicenses.erase(it);
        }
        else {
            ++it;
        }
    }
    std::vector<HardwareVertexBufferSharedPtr> doomed;
    auto range = mFreeTempVertexBufferMap.equal_range(sourceBuffer);
    for (auto it = range.first; it != range.second; ++it)
        doomed.push_back(std::move(it->second));
    mFreeTempVertexBufferMap.erase(range.first, range.second);

    for (VertexBufferLicense& licence : ended) {
        if (licence.licensee)
            licence.licensee->licenseExpired(licence.buffer.get());
    }
    // `ended` and `doomed` now release the copies; the ones nobody else holds are destroyed.
}

void HardwareBufferManagerBase::_notifyVertexBufferDestroyed(HardwareVertexBuffer* buf)
{
    mVertexBuffers.erase(buf);
    // Copies are pooled by the source's address: a later buffer at the same address must not receive them.
    _forceReleaseBufferCopies(buf);
}

void HardwareBufferManagerBase::_notifyIndexBufferDestroyed(HardwareIndexBuffer* buf)
{
    mIndexBuffers.erase(buf);
}

void HardwareBufferManagerBase::_notifyUniformBufferDestroyed(HardwareUniformBuffer* buf)
{
    mUniformBuffers.erase(buf);
}

void HardwareBufferManagerBase::_notifyCounterBufferDestroyed(HardwareCounterBuffer* buf)
{
    mCounterBuffers.erase(buf);
}

// ---------------------------------------------------------------------------------------------------------------

HardwareBufferManager::HardwareBufferManager() = default;

HardwareBufferManager::~HardwareBufferManager() = default;

// ---------------------------------------------------------------------------------------------------------------

TempBlendedBufferInfo::TempBlendedBufferInfo()
    : mPosNormalShareBuffer(false), mPosBindIndex(0), mNormBindIndex(0), mBindPositions(false), mBindNormals(false)
{
}

TempBlendedBufferInfo::~TempBlendedBufferInfo()
{
    // The manager's licences point at this object as licensee, so they must end before it goes
    // away.
    releaseCopies();
}

namespace {
// Falls back to the global manager and may return null when there is none; callers test for that.
HardwareBufferManagerBase* managerOfCopy(const HardwareVertexBufferSharedPtr& buffer)
{
    return buffer->getManager() ? buffer->getManager() : HardwareBufferManager::getSingletonPtr();
}
} // namespace

void TempBlendedBufferInfo::releaseCopies()
{
    // Hand over our own references: the manager's notice clears the members while it works.
    if (HardwareVertexBufferSharedPtr copy = mDestPositionBuffer) {
        if (HardwareBufferManagerBase* mgr = managerOfCopy(copy))
            mgr->releaseVertexBufferCopy(copy);
        // Covers the case where no licence was found or no manager exists, and so no notice
        // cleared the member.
        mDestPositionBuffer.reset();
    }
    if (HardwareVertexBufferSharedPtr copy = mDestNormalBuffer) {
        if (HardwareBufferManagerBase* mgr = managerOfCopy(copy))
            mgr->releaseVertexBufferCopy(copy);
        mDestNormalBuffer.reset();
    }
}

void TempBlendedBufferInfo::extractFrom(const VertexData* sourceData)
{
    // Copies from an earlier extraction belong to the old source buffers and slots, so they go
    // back before new ones are recorded. This has already happened if the call then throws.
    releaseCopies();

    const VertexDeclaration* decl = sourceData->vertexLayout;
    const VertexBufferBinding* binding = sourceData->bufferBinding;
    const VertexElement* posElem = decl->findElementBySemantic(SEM_POSITION);
    if (!posElem)
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "The vertex data has no position element to blend.",
            "TempBlendedBufferInfo::extractFrom");
    const VertexElement* normElem = decl->findElementBySemantic(SEM_NORMAL);

    mPosBindIndex = posElem->getSource();
    mSrcPositionBuffer = binding->getBuffer(mPosBindIndex);

    mPosNormalShareBuffer = false;
    mSrcNormalBuffer.reset();
    if (normElem) {
        mNormBindIndex = normElem->getSource();
        // With interleaved data one copy of the position buffer serves both. If positions and
        // normals both use source 0, mSrcNormalBuffer stays null and no second copy is borrowed.
        if (mNormBindIndex == mPosBindIndex)
            mPosNormalShareBuffer = true;
        else
            mSrcNormalBuffer = binding->getBuffer(mNormBindIndex);
    }
}

void TempBlendedBufferInfo::checkoutTempCopies(bool positions, bool normals)
{
    mBindPositions = positions;
    mBindNormals = normals;

    // A copy already held is kept, so repeated calls do not borrow more. Normals in a shared
    // buffer come along with the position copy.
    if (positions && !mDestPositionBuffer) {
        VESK_CHECK(mSrcPositionBuffer, "extractFrom must be called before copies are checked out");
        mDestPositionBuffer = borrowCopy(mSrcPositionBuffer);
    }
    if (normals && !mPosNormalShareBuffer && mSrcNormalBuffer && !mDestNormalBuffer)
        mDestNormalBuffer = borrowCopy(mSrcNormalBuffer);
}

HardwareVertexBufferSharedPtr TempBlendedBufferInfo::borrowCopy(const HardwareVertexBufferSharedPtr& source)
{
    HardwareBufferManagerBase* mgr =
        GeometryLink::managerOrGlobal(source->getManager(), "TempBlendedBufferInfo::checkoutTempCopies");
    // The automatic licence runs out unless buffersCheckedOut is called often enough; the copy is
    // then lost through licenseExpired.
    return mgr->allocateVertexBufferCopy(source, HardwareBufferManagerBase::LICENCE_AUTOMATIC, this);
}

void TempBlendedBufferInfo::bindTempCopies(VertexData* targetData, bool suppressHardwareUpload)
{
    if (mDestPositionBuffer) {
        // Passing false also uploads whatever the shadow gathered while uploads were held back.
        // The slots are those found in the source, so the target must use the same ones.
        mDestPositionBuffer->suppressHardwareUpdate(suppressHardwareUpload);
        targetData->bufferBinding->setBinding(mPosBindIndex, mDestPositionBuffer);
    }
    if (mBindNormals && !mPosNormalShareBuffer && mDestNormalBuffer) {
        mDestNormalBuffer->suppressHardwareUpdate(suppressHardwareUpload);
        targetData->bufferBinding->setBinding(mNormBindIndex, mDestNormalBuffer);
    }
}

bool TempBlendedBufferInfo::buffersCheckedOut(bool positions, bool normals) const
{
    // Normals in a shared buffer are found in the position copy, so that copy is checked even when
    // only normals are asked for.
    if (positions || (normals && mPosNormalShareBuffer)) {
        if (!mDestPositionBuffer)
            return false;
        // Asking counts as use: touching the copy restarts its countdown, so a regular check keeps
        // the licence running.
        if (HardwareBufferManagerBase* mgr = managerOfCopy(mDestPositionBuffer))
            mgr->touchVertexBufferCopy(mDestPositionBuffer);
    }
    if (normals && !mPosNormalShareBuffer) {
        if (!mDestNormalBuffer)
            return false;
        if (HardwareBufferManagerBase* mgr = managerOfCopy(mDestNormalBuffer))
            mgr->touchVertexBufferCopy(mDestNormalBuffer);
    }
    return true;
}

void TempBlendedBufferInfo::licenseExpired(HardwareBuffer* buffer)
{
    // Runs while the manager ends a licence, including from within releaseCopies. Comparing
    // addresses clears just the member concerned; a later buffersCheckedOut that needs it returns
    // false, which tells the caller to check out again.
    if (buffer == mDestPositionBuffer.get())
        mDestPositionBuffer.reset();
    if (buffer == mDestNormalBuffer.get())
        mDestNormalBuffer.reset();
}

} // namespace Vesk
