#ifndef VESK_ROOT_H
#define VESK_ROOT_H

#include "VeskFrameListener.h"
#include "VeskIteratorWrapper.h"
#include "VeskPrerequisites.h"
#include "VeskResourceGroupManager.h"
#include "VeskSingleton.h"

#include <deque>
#include <memory>
#include <set>

namespace Vesk {

typedef std::vector<Plugin*> PluginInstanceList;
typedef std::vector<RenderSystem*> RenderSystemList;
typedef std::vector<DynLib*> PluginLibList;
typedef std::map<String, MovableObjectFactory*> MovableObjectFactoryMap;
typedef ConstMapIterator<MovableObjectFactoryMap> MovableObjectFactoryIterator;
typedef std::map<String, SceneManager*> SceneManagerInstanceMap;
typedef MapIterator<SceneManagerInstanceMap> SceneManagerIterator;
typedef ConstVectorIterator<std::vector<const SceneManagerMetaData*>> SceneManagerMetaDataIterator;

/// The host's entry into the engine. Constructing it creates the engine-wide managers, reads the plug-in
/// list and loads the plug-ins; destroying it shuts everything down again in the reverse order. There is
/// one Root per process at a time.
///
/// Root also drives the frame loop: every frame it raises frame-started, updates the render targets
/// through the active render system, raises frame-rendering-queued, swaps the buffers and raises
/// frame-ended, handing every frame listener the time since the previous events.
class VESK_EXPORT Root : public Singleton<Root> {
public:
    /// The kinds of frame event whose times are measured (and smoothed) separately.
    enum FrameEventTimeType { FRAME_TIME_ANY = 0, FRAME_TIME_STARTED = 1, FRAME_TIME_QUEUED = 2, FRAME_TIME_ENDED = 3 };

    /// Creates a LogManager writing `logFileName` unless the host made one first, the engine-wide managers,
    /// and loads the plug-ins listed in `pluginFileName` (none when it is empty; a missing file only
    /// disables plug-in loading). When construction fails (a listed library is missing, a manager already
    /// exists), everything built so far is released before the exception leaves, so a new Root can be
    /// constructed afterwards.
    explicit Root(const String& pluginFileName = "plugins.cfg", const String& configFileName = "vesk.cfg",
        const String& logFileName = "Vesk.log");
    /// Shuts down (when the host has not), unloads the plug-ins and deletes every manager, the log manager
    /// last.
    ~Root();

    Root(const Root&) = delete;
    Root& operator=(const Root&) = delete;

    /// "major.minor.patch" + suffix + " (" + code name + ")".
    const String& getVersion() const { return mVersion; }

    /// For a plug-in's "dllStartPlugin": true when the plug-in was built against the binary interface of
    /// this engine (pass VESK_PLUGIN_ABI as the plug-in saw it). Otherwise logs why and returns false, and
    /// the plug-in must register nothing: a stale plug-in would misread every engine object it touches.
    static bool isPluginCompatible(int pluginAbi, const String& pluginName);

    /// @name Plug-ins
    /// @{
    /// Loads a plug-in library and calls its "dllStartPlugin". A library already loaded as a plug-in is
    /// not started again. Throws InternalErrorException when the library cannot be loaded and
    /// ItemIdentityException when it has no "dllStartPlugin".
    void loadPlugin(const String& pluginName);
    /// Calls the library's "dllStopPlugin" and unloads it. Unknown names are ignored. A library without
    /// "dllStopPlugin" is reported and stays loaded, since the plug-ins it installed could not be stopped.
    void unloadPlugin(const String& pluginName);
    /// Called by plug-ins (from "dllStartPlugin", or by the host for a plug-in linked in statically):
    /// installs the plug-in and, when the engine is already running, initialises it. Root does not take
    /// ownership.
    void installPlugin(Plugin* plugin);
    /// Shuts the plug-in down when it was initialised and uninstalls it.
    void uninstallPlugin(Plugin* plugin);
    const PluginInstanceList& getInstalledPlugins() const { return mPlugins; }
    /// @}

    /// @name Render system
    /// @{
    /// Called by render-system plug-ins when they are installed: the render system becomes available
    /// (Root does not own it).
    void addRenderSystem(RenderSystem* newRend);
    /// The render systems available, in the order they were added.
    const RenderSystemList& getAvailableRenderers() const { return mRenderers; }
    /// The available render system of that name; null for an empty or unknown name.
    RenderSystem* getRenderSystemByName(const String& name) const;
    /// Makes `system` the active render system, shutting the previous one down, and tells the render
    /// systems' shared listener ("RenderSystemChanged").
    void setRenderSystem(RenderSystem* system);
    /// The active render system, or null when none has been selected.
    RenderSystem* getRenderSystem() const { return mActiveRenderer; }

    /// Reads the configuration file: every render system gets the options of its section, and the one
    /// named by "Render System" becomes active when its options are acceptable. False when the file is
    /// missing, names no available render system or its options are refused; true without a file name.
    bool restoreConfig();
    /// Writes the active render system's name and every available render system's options to the
    /// configuration file (nothing without a file name). Raises IOException when the file cannot be written.
    void saveConfig();
    /// With a dialog: restores the configuration, lets the user choose and saves the choice; true when the
    /// user confirmed. Without one: activates the first available render system; false when there is none.
    bool showConfigDialog(ConfigDialog* dialog);

    /// Starts the active render system (InvalidStateException without one), with a first window when
    /// `autoCreateWindow` is set, which is returned. `customCapabilitiesConfig` names a configuration file
    /// choosing capabilities the render system is to behave as ("Custom Capabilities", from the capability
    /// files of its "Capabilities Database" section).
    RenderWindow* initialise(bool autoCreateWindow, const String& windowTitle = "Vesk Render Window",
        const String& customCapabilitiesConfig = "");
    bool isInitialised() const { return mIsInitialised; }
    /// Makes the active render system behave as `capabilities` describe (before initialise only).
    void useCustomRenderSystemCapabilities(RenderSystemCapabilities* capabilities);

    /// Creates a window through the active render system (after initialise). The first window of the
    /// engine becomes the primary one and triggers the one-time start of the managers and plug-ins.
    RenderWindow* createRenderWindow(const String& name, unsigned int width, unsigned int height, bool fullScreen,
        const NameValuePairList* miscParams = nullptr);
    /// Creates several windows at once; the first one created may become the primary one.
    bool createRenderWindows(
        const RenderWindowDescriptionList& renderWindowDescriptions, RenderWindowList& createdWindows);
    /// The window made by initialise, or null.
    RenderWindow* getAutoCreatedWindow() const { return mAutoWindow; }

    /// @name Render targets of the active render system
    /// Each raises InvalidStateException without an active render system.
    /// @{
    RenderTarget* getRenderTarget(const String& name);
    /// Gives the target up without deleting it; returns it (null when the render system does not hold it).
    RenderTarget* detachRenderTarget(RenderTarget* pWin);
    RenderTarget* detachRenderTarget(const String& name);
    /// Detaches and deletes the target.
    void destroyRenderTarget(RenderTarget* target);
    void destroyRenderTarget(const String& name);
    /// @}

    /// The number of display monitors; InvalidStateException without an active render system.
    unsigned int getDisplayMonitorCount() const;
    /// Packs a colour in the active render system's vertex colour order (ARGB without one).
    void convertColourValue(const ColourValue& colour, uint32* pDest);
    /// @}

    /// @name Scene managers
    /// Forwarded to the scene manager enumerator.
    /// @{
    /// A manager of the given type; an empty instance name gets a generated one.
    SceneManager* createSceneManager(const String& typeName, const String& instanceName = String());
    /// A manager of the generic type with a generated name.
    SceneManager* createSceneManager();
    void destroySceneManager(SceneManager* sm);
    SceneManager* getSceneManager(const String& instanceName) const;
    bool hasSceneManager(const String& instanceName) const;
    const SceneManagerInstanceMap& getSceneManagers() const;
    SceneManagerIterator getSceneManagerIterator();
    const SceneManagerMetaData* getSceneManagerMetaData(const String& typeName) const;
    SceneManagerMetaDataIterator getSceneManagerMetaDataIterator() const;
    /// The factory stays the caller's.
    void addSceneManagerFactory(SceneManagerFactory* fact);
    void removeSceneManagerFactory(SceneManagerFactory* fact);
    /// @}

    /// @name Current scene manager
    /// The scene manager that is rendering, so that objects can reach it during a render. Scene managers
    /// push themselves when they begin and pop when they end; nested renders stack.
    /// @{
    void _pushCurrentSceneManager(SceneManager* sm);
    /// Removes the most recent entry (the argument is not compared with it). Nothing happens when the
    /// stack is empty.
    void _popCurrentSceneManager(SceneManager* sm);
    /// The most recently pushed scene manager, or null.
    SceneManager* _getCurrentSceneManager() const;
    /// @}

    /// @name Movable object factories
    /// @{
    /// Registers a factory under its type name. With `overrideExisting` false, a type that already has a
    /// factory throws ItemIdentityException. A factory that requests a type flag takes over the flag of the
    /// factory it replaces when that one had requested one too; otherwise it is given the next free flag.
    void addMovableObjectFactory(MovableObjectFactory* fact, bool overrideExisting = false);
    /// Removes whatever factory is registered under this factory's type name.
    void removeMovableObjectFactory(MovableObjectFactory* fact);
    bool hasMovableObjectFactory(const String& typeName) const;
    /// Throws ItemIdentityException when no factory has that type name.
    MovableObjectFactory* getMovableObjectFactory(const String& typeName) const;
    MovableObjectFactoryIterator getMovableObjectFactoryIterator() const;
    /// The next free user type flag: 0x00000001, 0x00000002, ... 0x02000000 (26 flags, below the type masks
    /// the scene manager reserves). Throws ItemIdentityException when all have been handed out.
    uint32 _allocateNextMovableObjectTypeFlag();
    /// @}

    /// @name Settings
    /// @{
    Timer* getTimer() const { return mTimer.get(); }
    bool getRemoveRenderQueueStructuresOnClear() const { return mRemoveQueueStructuresOnClear; }
    void setRemoveRenderQueueStructuresOnClear(bool remove) { mRemoveQueueStructuresOnClear = remove; }
    /// The minimum on-screen size new movable objects start with (0: no minimum).
    Real getDefaultMinPixelSize() const { return mDefaultMinPixelSize; }
    void setDefaultMinPixelSize(Real pixelSize) { mDefaultMinPixelSize = pixelSize; }
    bool isBlendIndicesGpuRedundant() const { return mIsBlendIndicesGpuRedundant; }
    void setBlendIndicesGpuRedundant(bool redundant) { mIsBlendIndicesGpuRedundant = redundant; }
    bool isBlendWeightsGpuRedundant() const { return mIsBlendWeightsGpuRedundant; }
    void setBlendWeightsGpuRedundant(bool redundant) { mIsBlendWeightsGpuRedundant = redundant; }
    /// @}

    /// @name Work queue
    /// @{
    /// The queue whose request handlers run on worker threads and whose responses are delivered at the end
    /// of every frame. Root makes a DefaultWorkQueue named "Root"; it is never null.
    WorkQueue* getWorkQueue() const { return mWorkQueue.get(); }
    /// Replaces the work queue and deletes the old one (unless it is the same); Root owns the new one and,
    /// when initialised, starts it. A background queue registered on the old queue moves to the new one.
    /// Throws InvalidParametersException for null.
    void setWorkQueue(WorkQueue* queue);
    /// @}

    /// @name Files
    /// @{
    /// Opens a file of the resource group for reading; when the resource system cannot find it, the name is
    /// opened as a plain file path. Throws FileNotFoundException "'" + filename + "' file not found!" when
    /// neither works.
    static DataStreamPtr openFileStream(
        const String& filename, const String& groupName = ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
    /// Creates a file: a bare file name in a writable location of the resource group when there is one
    /// (see ResourceGroupManager::createResource), otherwise the name as a plain file path, truncated.
    /// Throws IOException "Can't open " + filename + " for writing" when it cannot be created.
    static DataStreamPtr createFileStream(const String& filename,
        const String& groupName = ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME, bool overwrite = false,
        const String& locationPattern = "");
    /// @}

    /// Stops the engine: shuts the plug-ins down and releases the scene and resources. The destructor
    /// calls it; a host may call it first. Every call after the first only logs.
    void shutdown();

    /// @name Frame loop
    /// @{
    /// Listener changes are collected and applied at the start of the next event, so both are safe to
    /// call from inside an event: a listener removed during an event is not called later in that event,
    /// one added during an event is called from the next event on. Root does not own its listeners.
    void addFrameListener(FrameListener* newListener);
    void removeFrameListener(FrameListener* oldListener);

    /// Asks startRendering to return after the current frame. The request stays until the next
    /// startRendering.
    void queueEndRendering(bool state = true) { mQueuedEnd = state; }
    bool endRenderingQueued() const { return mQueuedEnd; }

    /// Renders frames until a frame listener returns false or queueEndRendering is called; at least one
    /// frame is rendered. Throws RuntimeAssertionException "no RenderSystem" without an active render
    /// system.
    void startRendering();
    /// One frame, with the times measured by the engine's timer. False when a listener stopped the frame.
    /// Throws RuntimeAssertionException "no RenderSystem" without an active render system.
    bool renderOneFrame();
    /// One frame whose events all report `timeSinceLastFrame` as their per-kind time.
    bool renderOneFrame(Real timeSinceLastFrame);

    /// Raise one event to every listener. The forms without an argument fill the event from the timer.
    /// frame-started and frame-rendering-queued stop at the first listener returning false;
    /// frame-ended calls every listener and then always does its end-of-frame housekeeping.
    bool _fireFrameStarted(FrameEvent& evt);
    /// Also advances the frame number.
    bool _fireFrameRenderingQueued(FrameEvent& evt);
    bool _fireFrameEnded(FrameEvent& evt);
    bool _fireFrameStarted();
    bool _fireFrameRenderingQueued();
    bool _fireFrameEnded();

    /// Updates every render target, raises frame-rendering-queued (with a filled event, or with `evt`
    /// unchanged), swaps the buffers and lets the scene managers handle their level-of-detail events.
    /// Throws RuntimeAssertionException "no RenderSystem" without an active render system.
    bool _updateAllRenderTargets();
    bool _updateAllRenderTargets(FrameEvent& evt);

    /// Forgets the event times measured so far, so that the next event of each kind reports 0.
    void clearEventTimes();
    /// Event times are averaged over this many seconds (0: the time since the previous event).
    void setFrameSmoothingPeriod(Real period) { mFrameSmoothingTime = period; }
    Real getFrameSmoothingPeriod() const { return mFrameSmoothingTime; }
    /// Counts frame-rendering-queued events.
    uint32 getNextFrameNumber() const { return mNextFrame; }
    /// @}

protected:
    /// Records `now` (milliseconds of the engine timer) for `type` and returns the mean interval in
    /// seconds over the stamps of the smoothing period (at least the last two), 0 for the first stamp.
    Real calculateEventTime(uint32 now, FrameEventTimeType type);
    /// Both times of an event of kind `type`, from one reading of the timer.
    void populateFrameEvent(FrameEventTimeType type, FrameEvent& evtToUpdate);
    /// Applies the listener additions and removals collected since the last event.
    void _syncAddedRemovedFrameListeners();

    /// Reads the plug-in list and loads every plug-in it names.
    void loadPlugins(const String& pluginsfile);
    /// Stops and unloads every plug-in library, newest first, then uninstalls the plug-ins still installed.
    void unloadPlugins();
    /// Shuts every installed plug-in down, newest first.
    void shutdownPlugins();
    /// The enumerator, or RuntimeAssertionException once shutdown deleted it.
    SceneManagerEnumerator* sceneManagerEnumerator() const;
    /// Deletes the enumerator (and the scene managers still alive); never throws.
    void destroySceneManagerEnumerator() noexcept;
    /// Every scene manager hands out its queued level-of-detail events.
    void handleSceneManagerLodEvents();
    /// Raises InvalidStateException from `source` unless Root is initialised and has a render system.
    void checkWindowsCanBeCreated(const char* noRenderSystemMessage, const char* source) const;

    /// The work that waits for the first window (from initialise or the first createRenderWindow): the
    /// background queue registers on the work queue, the work queue starts and every installed plug-in is
    /// initialised. Runs once; later calls do nothing.
    void oneTimePostWindowInit();

private:
    typedef std::set<FrameListener*> FrameListenerSet;
    /// The time stamps of one kind of frame event within the smoothing period, oldest first. A ring over
    /// a block that only grows, so that a steady frame rate costs no allocation per frame.
    class EventTimesQueue {
    public:
        void push_back(uint32 stamp)
        {
            if (mCount == mStamps.size())
                grow();
            mStamps[(mHead + mCount) % mStamps.size()] = stamp;
            ++mCount;
        }
        /// Drops the `n` oldest stamps.
        void pop_front(size_t n)
        {
            mHead = (mHead + n) % (mStamps.empty() ? 1 : mStamps.size());
            mCount -= n;
        }
        uint32 operator[](size_t i) const { return mStamps[(mHead + i) % mStamps.size()]; }
        uint32 front() const { return (*this)[0]; }
        uint32 back() const { return (*this)[mCount - 1]; }
        size_t size() const { return mCount; }
        void clear() { mHead = mCount = 0; }

    private:
        void grow()
        {
            std::vector<uint32> larger(mStamps.empty() ? 64 : mStamps.size() * 2);
            for (size_t i = 0; i < mCount; ++i)
                larger[i] = (*this)[i];
            mStamps.swap(larger);
            mHead = 0;
        }

        std::vector<uint32> mStamps;
        size_t mHead = 0;
        size_t mCount = 0;
    };
    typedef bool (FrameListener::*FrameListenerEvent)(const FrameEvent&);

    /// Calls `event` on every current listener not removed meanwhile, in address order. False when one
    /// returned false; with `stopAtFirstFalse` the later listeners are then not called.
    bool callFrameListeners(FrameListenerEvent event, const FrameEvent& evt, bool stopAtFirstFalse);

    /// Runs the teardown sequence over whatever has been built: the destructor after shutdown, and a
    /// constructor that failed part-way.
    void destroyEverything() noexcept;
    /// The initialised plug-ins get shutdown calls; the others do not.
    bool arePluginsInitialised() const { return mIsInitialised && mFirstTimePostWindowInit; }
    /// Calls a plug-in library's "dllStopPlugin" when it has one. False (with a warning) when it has not.
    bool stopPluginLibrary(DynLib* lib);

    // Declaration order matters: members are released in the reverse order (see destroyEverything).
    RenderSystemList mRenderers;
    RenderSystem* mActiveRenderer;
    String mVersion;
    String mConfigFileName;
    bool mQueuedEnd;
    bool mFirstTimePostWindowInit;
    /// Only when Root made it.
    std::unique_ptr<LogManager> mLogManager;
    std::unique_ptr<DynLibManager> mDynLibManager;
    std::unique_ptr<ResourceGroupManager> mResourceGroupManager;
    std::unique_ptr<RenderSystemCapabilitiesManager> mRenderSystemCapabilitiesManager;
    std::unique_ptr<Timer> mTimer;
    std::unique_ptr<WorkQueue> mWorkQueue;
    std::unique_ptr<ResourceBackgroundQueue> mResourceBackgroundQueue;
    std::unique_ptr<FileSystemArchiveFactory> mFileSystemArchiveFactory;
    std::unique_ptr<EmbeddedZipArchiveFactory> mEmbeddedZipArchiveFactory;
    std::unique_ptr<ZipArchiveFactory> mZipArchiveFactory;
    std::unique_ptr<MemoryArchiveFactory> mMemoryArchiveFactory;
    std::unique_ptr<ArchiveManager> mArchiveManager;
    MovableObjectFactoryMap mMovableObjectFactoryMap;
    /// The built-in movable-object factories.
    std::unique_ptr<LightFactory> mLightFactory;
    std::unique_ptr<SceneManagerEnumerator> mSceneManagerEnum;
    std::deque<SceneManager*> mSceneManagerStack;
    std::unique_ptr<SceneLoaderManager> mSceneLoaderManager;
    RenderWindow* mAutoWindow;
    uint32 mNextFrame;
    Real mFrameSmoothingTime;
    bool mRemoveQueueStructuresOnClear;
    Real mDefaultMinPixelSize;
    PluginLibList mPluginLibs;
    PluginInstanceList mPlugins;
    uint32 mNextMovableObjectTypeFlag;
    bool mIsInitialised;
    bool mIsBlendIndicesGpuRedundant;
    bool mIsBlendWeightsGpuRedundant;
    bool mIsShutDown;
    FrameListenerSet mFrameListeners;
    FrameListenerSet mRemovedFrameListeners;
    FrameListenerSet mAddedFrameListeners;
    EventTimesQueue mEventTimes[4];
};

} // namespace Vesk

VESK_DECLARE_SINGLETON(Root)

#endif
