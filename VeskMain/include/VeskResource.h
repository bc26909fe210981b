#ifndef VESK_RESOURCE_H
#define VESK_RESOURCE_H

#include "VeskMemoryAllocatorConfig.h"
#include "VeskPrerequisites.h"
#include "VeskSharedPtr.h"
#include "VeskStringInterface.h"

#include <atomic>
#include <mutex>
#include <set>

namespace Vesk {

/// Any engine asset that is created by name, lives in a resource group and can be prepared (its data read
/// into memory), loaded (made usable, for example uploaded to the GPU) and unloaded again.
///
/// The loading state is the only part of a resource that is safe to touch from several threads: prepare,
/// load and unload move it with compare-and-swap, so a worker may prepare or load a resource while the
/// rendering thread asks for its state, and a second thread that finds an operation under way waits for
/// its outcome instead of running it again. Everything else (name, group, listeners' registration, the
/// manager's tables) belongs to one thread at a time.
///
/// Resources are shared through ResourcePtr. The manager's name and handle tables and the group's load list
/// hold three references (ResourceGroupManager::RESOURCE_SYSTEM_NUM_REFERENCE_COUNTS); a resource with no
/// more than those is unreferenced and may be unloaded or removed by the bulk operations.
///
/// A ResourcePtr must not outlive the resource's manager: unloading notifies the creator.
///
/// Kinds derive from Resource and provide loadImpl and unloadImpl. Kinds with text parameters register
/// them with the filling form of createParamDictionary, since resources may be constructed on worker
/// threads.
class VESK_EXPORT Resource : public StringInterface, public AllocatedObject {
public:
    /// Told about completed operations. Listeners are not owned.
    class VESK_EXPORT Listener {
    public:
        virtual ~Listener();
        virtual void loadingComplete(Resource*) { }
        virtual void preparingComplete(Resource*) { }
        virtual void unloadingComplete(Resource*) { }
    };

    enum LoadingState {
        /// Not loaded.
        STATE_UNLOADED = 0,
        /// A thread is loading it.
        STATE_LOADING = 1,
        /// Fully loaded.
        STATE_LOADED = 2,
        /// A thread is unloading it.
        STATE_UNLOADING = 3,
        /// Its data is in memory but it is not loaded.
        STATE_PREPARED = 4,
        /// A thread is preparing it.
        STATE_PREPARING = 5
    };

    /// Selection of the bulk operations of ResourceManager.
    enum LoadingFlags {
        LOADFLAG_DEFAULT = 0,
        /// Also resources that cannot be reloaded (manual ones without a loader).
        LOADFLAG_NON_RELOADABLE_TOO = 1,
        /// Only resources nobody outside the resource system holds.
        LOADFLAG_UNREFERENCED_ONLY = 2,
        LOADFLAG_UNREFERENCED_NON_RELOADABLE_TOO = 3
    };

    /// `isManual`: created by code through `loader` (which may be null) rather than from a file.
    Resource(ResourceManager* creator, const String& name, ResourceHandle handle, const String& group,
        bool isManual = false, ManualResourceLoader* loader = nullptr);
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;
    /// Kinds that hold loaded data unload in their own destructor; this one cannot reach their unloadImpl.
    virtual ~Resource();

protected:
    virtual void preLoadImpl() { }
    virtual void postLoadImpl() { }
    virtual void preUnloadImpl() { }
    virtual void postUnloadImpl() { }
    /// Reads the data into memory, without anything a worker thread may not do.
    virtual void prepareImpl() { }
    /// Releases what prepareImpl read, for a resource unloaded from the prepared state.
    virtual void unprepareImpl() { }
    virtual void loadImpl() = 0;
    virtual void unloadImpl() = 0;

public:
    /// Unloaded → prepared. A resource in another state is left alone. When another thread is preparing it,
    /// waits for that thread and throws InvalidParametersException "Another thread failed in resource
    /// operation" when it failed. `backgroundThread` holds back the listeners' preparingComplete, which the
    /// background queue sends on the main thread.
    virtual void prepare(bool backgroundThread = false);
    /// Unloaded or prepared → loaded (preparing on the way from unloaded). A loaded resource returns at once.
    /// A background-loaded resource is left to the background queue unless `backgroundThread` is set. When
    /// another thread is loading it, waits for that thread and throws InvalidParametersException "Another
    /// thread failed in resource operation" when it failed. A failure of this thread's load leaves the
    /// resource unloaded (with unloadImpl called) and passes the exception on.
    virtual void load(bool backgroundThread = false);
    /// A loaded resource is unloaded and loaded again; others are left alone. `flags` are the selection of
    /// the bulk operation that asked for it.
    virtual void reload(LoadingFlags flags = LOADFLAG_DEFAULT);
    /// A manual resource can be reloaded only through its loader.
    virtual bool isReloadable() const { return !mIsManual || mLoader; }
    virtual bool isManuallyLoaded() const { return mIsManual; }
    /// Loaded or prepared → unloaded. A resource that another thread is loading, preparing or unloading is
    /// left alone.
    virtual void unload();
    /// Bytes, as calculateSize gave them at the end of the last load.
    virtual size_t getSize() const { return mSize; }
    /// Loads it and tells the creator that it was used.
    virtual void touch();
    virtual const String& getName() const { return mName; }
    virtual ResourceHandle getHandle() const { return mHandle; }
    virtual bool isPrepared() const { return mLoadingState.load(std::memory_order_acquire) == STATE_PREPARED; }
    virtual bool isLoaded() const { return mLoadingState.load(std::memory_order_acquire) == STATE_LOADED; }
    virtual bool isLoading() const { return mLoadingState.load(std::memory_order_acquire) == STATE_LOADING; }
    virtual LoadingState getLoadingState() const { return mLoadingState.load(std::memory_order_acquire); }
    virtual bool isBackgroundLoaded() const { return mIsBackgroundLoaded.load(std::memory_order_relaxed); }
    /// Marks the resource as loaded by the background queue, so that foreground loads leave it alone.
    virtual void setBackgroundLoaded(bool bl) { mIsBackgroundLoaded.store(bl, std::memory_order_relaxed); }
    /// Loads it now on this thread, even when the background queue was meant to, and tells the listeners.
    virtual void escalateLoading();
    /// Listeners are kept in a set (each once) and not owned.
    virtual void addListener(Listener* lis);
    virtual void removeListener(Listener* lis);
    virtual const String& getGroup() const { return mGroup; }
    /// Moves the resource to another group; the resource group manager and the creator follow.
    virtual void changeGroupOwnership(const String& newGroup);
    /// Grows by one at every load, so holders of derived data can tell that it must be rebuilt.
    virtual size_t getStateCount() const { return mStateCount; }
    virtual void _dirtyState() { ++mStateCount; }
    /// The bytes this resource occupies; kinds add their data to the base's count.
    virtual size_t calculateSize() const;

    ResourceManager* getCreator() const { return mCreator; }
    ManualResourceLoader* getManualLoader() const { return mLoader; }
    /// Where the resource was defined, for example the script that declared it; empty when unknown.
    const String& getOrigin() const { return mOrigin; }
    void _notifyOrigin(const String& origin) { mOrigin = origin; }

    /// The listeners' notifications, for the background queue, which completes operations on the main thread.
    void _fireLoadingComplete(bool wasBackgroundLoaded);
    void _firePreparingComplete(bool wasBackgroundLoaded);
    void _fireUnloadingComplete();

protected:
    /// Waits while another thread holds the resource in `busy`; returns the state it left it in.
    LoadingState waitWhile(LoadingState busy) const;
    void logNoManualLoader() const;
    template <typename Fn> void fireListeners(Fn&& notify);

    ResourceManager* mCreator;
    String mName;
    String mGroup;
    ResourceHandle mHandle;
    std::atomic<LoadingState> mLoadingState;
    std::atomic<bool> mIsBackgroundLoaded;
    bool mIsManual;
    size_t mSize;
    String mOrigin;
    ManualResourceLoader* mLoader;
    size_t mStateCount;

    typedef std::set<Listener*> ListenerList;
    ListenerList mListenerList;
    /// Listeners are told on whichever thread completes an operation, while the main thread may register
    /// others. Recursive, so a listener may remove itself from its notification.
    mutable std::recursive_mutex mListenerMutex;

private:
    friend class ResourceManager;
    /// The bytes the creator added to its memory usage for this resource, which it takes back exactly at
    /// unload, whatever the size has become in between.
    std::atomic<size_t> mAccountedSize;
};

/// Builds manual resources from code instead of a file. Loaders are not owned by the resource.
class VESK_EXPORT ManualResourceLoader {
public:
    virtual ~ManualResourceLoader();
    virtual void prepareResource(Resource*) { }
    virtual void loadResource(Resource* resource) = 0;
};

} // namespace Vesk

#endif
