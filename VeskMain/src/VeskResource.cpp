#include "VeskResource.h"

#include "VeskException.h"
#include "VeskLogManager.h"
#include "VeskResourceGroupManager.h"
#include "VeskResourceManager.h"

#include <thread>
#include <vector>

namespace Vesk {

Resource::Listener::~Listener() = default;

ManualResourceLoader::~ManualResourceLoader() = default;

Resource::Resource(ResourceManager* creator, const String& name, ResourceHandle handle, const String& group,
    bool isManual, ManualResourceLoader* loader)
    : mCreator(creator), mName(name), mGroup(group), mHandle(handle), mLoadingState(STATE_UNLOADED),
      mIsBackgroundLoaded(false), mIsManual(isManual), mSize(0), mLoader(loader), mStateCount(0), mAccountedSize(0)
{
}

Resource::~Resource() = default;

Resource::LoadingState Resource::waitWhile(LoadingState busy) const
{
    // The other thread's operation reads files or uploads data, so it takes far longer than a few spins:
    // after a short burst, give the processor back instead of burning it.
    LoadingState state = mLoadingState.load(std::memory_order_acquire);
    for (unsigned spins = 0; state == busy; ++spins) {
        if (spins >= 64)
            std::this_thread::yield();
        state = mLoadingState.load(std::memory_order_acquire);
    }
    return state;
}

void Resource::logNoManualLoader() const
{
    if (LogManager* lm = LogManager::getSingletonPtr()) {
        const String type = mCreator ? mCreator->getResourceType() : String();
        lm->logMessage("Note: " + type + " instance '" + mName +
                "' was defined as manually loaded, but no manual loader was provided. This Resource will be lost "
                "if it has to be reloaded.",
            MSG_TRIVIAL);
    }
}

void Resource::prepare(bool backgroundThread)
{
    LoadingState old = mLoadingState.load(std::memory_order_acquire);
    if (old != STATE_UNLOADED && old != STATE_PREPARING)
        return;

    old = STATE_UNLOADED;
    if (!mLoadingState.compare_exchange_strong(old, STATE_PREPARING, std::memory_order_acq_rel)) {
        // Another thread is preparing it (or got there first): take its outcome.
        const LoadingState state = waitWhile(STATE_PREPARING);
        if (state == STATE_PREPARED || state == STATE_LOADING || state == STATE_LOADED)
            return;
        VESK_THROW(
            Exception::EXC_INVALID_PARAMETERS, "Another thread failed in resource operation", "Resource::prepare");
    }

    try {
        if (!mIsManual) {
            if (mGroup == ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME)
                changeGroupOwnership(ResourceGroupManager::getSingleton().findGroupContainingResource(mName));
            prepareImpl();
        }
        else if (mLoader) {
            mLoader->prepareResource(this);
        }
        else {
            logNoManualLoader();
        }
    }
    catch (...) {
        mLoadingState.store(STATE_UNLOADED, std::memory_order_release);
        throw;
    }

    mLoadingState.store(STATE_PREPARED, std::memory_order_release);
    if (!backgroundThread)
        _firePreparingComplete(false);
}

void Resource::load(bool backgroundThread)
{
    // The path taken on every use of a loaded resource: one atomic read.
    LoadingState old = mLoadingState.load(std::memory_order_acquire);
    if (VESK_LIKELY(old == STATE_LOADED))
        return;

    if (isBackgroundLoaded() && !backgroundThread)
        return;

    for (;;) {
        old = waitWhile(STATE_PREPARING);
        if (old == STATE_UNLOADED || old == STATE_PREPARED) {
            if (mLoadingState.compare_exchange_strong(old, STATE_LOADING, std::memory_order_acq_rel))
                break;
            continue;
        }
        if (old == STATE_LOADING) {
            const LoadingState state = waitWhile(STATE_LOADING);
            if (state == STATE_LOADED)
                return;
            if (state == STATE_PREPARED || state == STATE_PREPARING)
                continue;
            VESK_THROW(
                Exception::EXC_INVALID_PARAMETERS, "Another thread failed in resource operation", "Resource::load");
        }
        // Loaded meanwhile, or being unloaded: nothing to do.
        return;
    }

    try {
        if (!mIsManual) {
            if (old == STATE_UNLOADED)
                prepareImpl();
            preLoadImpl();
            if (mGroup == ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME)
                changeGroupOwnership(ResourceGroupManager::getSingleton().findGroupContainingResource(mName));
            loadImpl();
        }
        else {
            preLoadImpl();
            if (mLoader)
                mLoader->loadResource(this);
            else
                logNoManualLoader();
        }
        postLoadImpl();
        mSize = calculateSize();
    }
    catch (...) {
        // Clean up before the state says unloaded, so that a thread starting a new load never runs into the
        // remains of this one. A failing clean-up must not hide the original error.
        try {
            unloadImpl();
        }
        catch (...) {
        }
        mLoadingState.store(STATE_UNLOADED, std::memory_order_release);
        throw;
    }

    mLoadingState.store(STATE_LOADED, std::memory_order_release);
    _dirtyState();
    if (mCreator)
        mCreator->_notifyResourceLoaded(this);
    if (!backgroundThread)
        _fireLoadingComplete(false);
}

void Resource::unload()
{
    LoadingState old = mLoadingState.load(std::memory_order_acquire);
    if (old != STATE_LOADED && old != STATE_PREPARED)
        return;
    if (!mLoadingState.compare_exchange_strong(old, STATE_UNLOADING, std::memory_order_acq_rel))
        return;

    try {
        if (old == STATE_PREPARED) {
            unprepareImpl();
        }
        else {
            preUnloadImpl();
            unloadImpl();
            postUnloadImpl();
        }
    }
    catch (...) {
        // Whatever the kind left behind, the resource can no longer be used as loaded; leaving it
        // unloading would make every later load and unload of it a silent no-op.
        mLoadingState.store(STATE_UNLOADED, std::memory_order_release);
        if (old == STATE_LOADED && mCreator)
            mCreator->_notifyResourceUnloaded(this);
        throw;
    }

    mLoadingState.store(STATE_UNLOADED, std::memory_order_release);
    if (old == STATE_LOADED && mCreator)
        mCreator->_notifyResourceUnloaded(this);
    _fireUnloadingComplete();
}

void Resource::reload(LoadingFlags)
{
    if (mLoadingState.load(std::memory_order_acquire) != STATE_LOADED)
        return;
    unload();
    // A resource of the background queue must be reloaded too, not skipped as a foreground load would be.
    load(isBackgroundLoaded());
}

void Resource::touch()
{
    load();
    if (mCreator)
        mCreator->_notifyResourceTouched(this);
}

void Resource::escalateLoading()
{
    load(true);
    _fireLoadingComplete(true);
}

void Resource::addListener(Listener* lis)
{
    std::lock_guard<std::recursive_mutex> lock(mListenerMutex);
    mListenerList.insert(lis);
}

void Resource::removeListener(Listener* lis)
{
    std::lock_guard<std::recursive_mutex> lock(mListenerMutex);
    mListenerList.erase(lis);
}

void Resource::changeGroupOwnership(const String& newGroup)
{
    if (mGroup == newGroup)
        return;
    const String oldGroup = mGroup;
    mGroup = newGroup;
    if (ResourceGroupManager* rgm = ResourceGroupManager::getSingletonPtr())
        rgm->_notifyResourceGroupChanged(oldGroup, this);
}

size_t Resource::calculateSize() const
{
    size_t bytes = sizeof(Resource);
    bytes += mName.capacity() + mGroup.capacity() + mOrigin.capacity();
    std::lock_guard<std::recursive_mutex> lock(mListenerMutex);
    bytes += mListenerList.size() * (sizeof(Listener*) + 4 * sizeof(void*));
    return bytes;
}

template <typename Fn> void Resource::fireListeners(Fn&& notify)
{
    std::lock_guard<std::recursive_mutex> lock(mListenerMutex);
    if (mListenerList.empty())
        return;
    // A listener may add or remove listeners from its notification: walk a copy, and skip the ones that
    // were removed meanwhile.
    const std::vector<Listener*> listeners(mListenerList.begin(), mListenerList.end());
    for (Listener* l : listeners)
        if (mListenerList.count(l))
            notify(l);
}

void Resource::_fireLoadingComplete(bool)
{
    fireListeners([this](Listener* l) { l->loadingComplete(this); });
}

void Resource::_firePreparingComplete(bool)
{
    fireListeners([this](Listener* l) { l->preparingComplete(this); });
}

void Resource::_fireUnloadingComplete()
{
    fireListeners([this](Listener* l) { l->unloadingComplete(this); });
}

} // namespace Vesk
