#include "VeskRoot.h"

#include "VeskArchiveManager.h"
#include "VeskConfigDialog.h"
#include "VeskConfigFile.h"
#include "VeskDataStream.h"
#include "VeskDefaultWorkQueue.h"
#include "VeskDynLib.h"
#include "VeskDynLibManager.h"
#include "VeskException.h"
#include "VeskFileSystem.h"
#include "VeskFrameUpdateFlag.h"
#include "VeskHardwareBufferManager.h"
#include "VeskLight.h"
#include "VeskLogManager.h"
#include "VeskMemoryArchive.h"
#include "VeskMovableObjectFactory.h"
#include "VeskPlatformInformation.h"
#include "VeskPlugin.h"
#include "VeskRenderSystem.h"
#include "VeskRenderSystemCapabilities.h"
#include "VeskRenderSystemCapabilitiesManager.h"
#include "VeskRenderTarget.h"
#include "VeskRenderWindow.h"
#include "VeskResourceBackgroundQueue.h"
#include "VeskResourceGroupManager.h"
#include "VeskSceneLoaderManager.h"
#include "VeskSceneManagerEnumerator.h"
#include "VeskStringConverter.h"
#include "VeskStringInterface.h"
#include "VeskStringUtil.h"
#include "VeskTimer.h"
#include "VeskZip.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <thread>

VESK_DEFINE_SINGLETON(Root)

namespace Vesk {

namespace {

String rootVersionString()
{
    return StringConverter::toString(VESK_VERSION_MAJOR) + "." + StringConverter::toString(VESK_VERSION_MINOR) + "." +
        StringConverter::toString(VESK_VERSION_PATCH) + VESK_VERSION_SUFFIX + " (" + VESK_VERSION_NAME + ")";
}

void logRootMessage(const String& text, LogMessageLevel level = MSG_NORMAL)
{
    if (LogManager* lm = LogManager::getSingletonPtr())
        lm->logMessage(text, level);
}

/// For the teardown paths, which must not throw: engine exceptions have logged themselves already.
void logRootFailure(const char* where, const std::exception& e)
{
    if (!dynamic_cast<const Exception*>(&e))
        logRootMessage(String(where) + ": " + e.what(), MSG_CRITICAL);
}

/// A configuration value as written to the configuration file: line ends would start new lines, and so
/// new settings or sections, in the file.
String configFileValue(const String& value)
{
    String clean;
    clean.reserve(value.size());
    for (char c : value) {
        if (c != '\n' && c != '\r')
            clean += c;
    }
    return clean;
}

} // namespace

Root::Root(const String& pluginFileName, const String& configFileName, const String& logFileName)
    : mActiveRenderer(nullptr), mVersion(rootVersionString()), mConfigFileName(configFileName), mQueuedEnd(false),
      mFirstTimePostWindowInit(false), mAutoWindow(nullptr), mNextFrame(0), mFrameSmoothingTime(0.0f),
      mRemoveQueueStructuresOnClear(false), mDefaultMinPixelSize(0.0f), mNextMovableObjectTypeFlag(1),
      mIsInitialised(false), mIsBlendIndicesGpuRedundant(true), mIsBlendWeightsGpuRedundant(true), mIsShutDown(false)
{
    // The start-up sequence. Every engine-wide manager has its fixed place in this list, and
    // destroyEverything() walks the same list backwards. Entries marked [later] are managers the engine
    // does not have yet; each joins at its place.
    //
    //  1. The singleton base has registered this Root (a second Root fails there).
    //  2. The version string and the configuration file name (above).
    try {
        //  3. Logging, unless the host set it up first.
        if (!LogManager::getSingletonPtr()) {
            mLogManager.reset(new LogManager());
            mLogManager->createLog(logFileName, true, true, false);
        }

        //  4. The dynamic library manager, the archive manager, the resource group manager.
        mDynLibManager.reset(new DynLibManager());
        mArchiveManager.reset(new ArchiveManager());
        mResourceGroupManager.reset(new ResourceGroupManager());

        //  5. The default work queue named "Root": response processing limited to 10 ms, one worker
        //     thread per hardware thread (1 when the count is unknown), workers kept away from the render
        //     system. Its workers start with the first window.
        {
            std::unique_ptr<DefaultWorkQueue> defaultQueue(new DefaultWorkQueue("Root"));
            defaultQueue->setResponseProcessingTimeLimit(10);
            const unsigned hardwareThreads = std::thread::hardware_concurrency();
            defaultQueue->setWorkerThreadCount(hardwareThreads ? hardwareThreads : 1);
            defaultQueue->setWorkersCanAccessRenderSystem(false);
            mWorkQueue = std::move(defaultQueue);
        }

        //  6. The resource background queue (it joins the work queue with the first window).
        mResourceBackgroundQueue.reset(new ResourceBackgroundQueue());
        //     The scene manager enumerator.
        mSceneManagerEnum.reset(new SceneManagerEnumerator());
        //     [later] The shadow texture manager.
        //     The render-system capabilities manager.
        mRenderSystemCapabilitiesManager.reset(new RenderSystemCapabilitiesManager());
        //     [later] The material, mesh, skeleton and particle system managers.
        //     The timer.
        //     [later] The LOD strategy manager.
        mTimer.reset(new Timer());

        //  7. The archive factories, registered in this order: file system, zip, embedded zip, memory.
        mFileSystemArchiveFactory.reset(new FileSystemArchiveFactory());
        mArchiveManager->addArchiveFactory(mFileSystemArchiveFactory.get());
        mZipArchiveFactory.reset(new ZipArchiveFactory());
        mArchiveManager->addArchiveFactory(mZipArchiveFactory.get());
        mEmbeddedZipArchiveFactory.reset(new EmbeddedZipArchiveFactory());
        mArchiveManager->addArchiveFactory(mEmbeddedZipArchiveFactory.get());
        mMemoryArchiveFactory.reset(new MemoryArchiveFactory());
        mArchiveManager->addArchiveFactory(mMemoryArchiveFactory.get());
        //  8. [later] The DDS and ETC image codecs.

        //  9. [later] The high-level GPU program manager, the external texture source manager, the
        //     compositor manager, the script compiler manager.
        //     The scene loader manager.
        mSceneLoaderManager.reset(new SceneLoaderManager());

        // 10. The built-in movable-object factories, added without override in this order:
        //     [later] entity; light; [later] billboard set, manual object, billboard chain, ribbon trail.
        mLightFactory.reset(new LightFactory());
        addMovableObjectFactory(mLightFactory.get());

        // 11. The plug-ins.
        if (!pluginFileName.empty())
            loadPlugins(pluginFileName);

        // 12. The start-up record.
        logRootMessage("*-*-* VESK Initialising");
        logRootMessage("*-*-* Version " + mVersion);

        // 13. No controller manager until initialise; the one-time post-window work has not run.
        mFirstTimePostWindowInit = false;

        // 14. The process-wide frame counter.
        addFrameListener(&FrameUpdateFlag::getSingleton());
    }
    catch (...) {
        // Members and the singleton base are released by the language after this; the plug-ins and the
        // managers need the ordered teardown first.
        destroyEverything();
        throw;
    }
}

Root::~Root()
{
    // Destruction: shutdown (unless the host did it), then the teardown sequence.
    try {
        shutdown();
    }
    catch (const std::exception& e) {
        logRootFailure("Root::~Root", e);
    }
    destroyEverything();
}

bool Root::isPluginCompatible(int pluginAbi, const String& pluginName)
{
    if (pluginAbi == VESK_PLUGIN_ABI)
        return true;
    if (LogManager* lm = LogManager::getSingletonPtr())
        lm->logMessage("Plug-in " + pluginName + " was built for engine binary interface " +
                StringConverter::toString(pluginAbi) + ", this engine has " +
                StringConverter::toString(VESK_PLUGIN_ABI) + ": the plug-in is not started",
            MSG_CRITICAL);
    return false;
}

void Root::destroyEverything() noexcept
{
    // The start-up sequence of the constructor, backwards. Safe over a partly built Root.
    //
    //  1. [later] The render-queue invocation sequences; the DDS and ETC image codecs.
    //  2. [later] The compositor manager, then the particle system manager.

    //  3. The plug-in libraries, newest first, then the plug-ins still installed. Render systems come with
    //     their plug-ins and are gone with them.
    unloadPlugins();
    mActiveRenderer = nullptr;
    mRenderers.clear();

    //  4. [later] Pending pass updates.
    mAutoWindow = nullptr;
    mFirstTimePostWindowInit = false;
    //     The parameter dictionaries: objects that outlive this never read them again, and classes fill
    //     theirs afresh under the next Root.
    StringInterface::cleanupDictionary();

    //  5. The remaining members, in reverse order of declaration:
    //     the event-time queues and the listener sets,
    clearEventTimes();
    mAddedFrameListeners.clear();
    mRemovedFrameListeners.clear();
    mFrameListeners.clear();
    //     the scene loader manager, the current scene manager stack, the scene manager enumerator
    //     (when shutdown did not delete it already),
    mSceneLoaderManager.reset();
    mSceneManagerStack.clear();
    destroySceneManagerEnumerator();
    //     the render-system capabilities manager,
    mRenderSystemCapabilitiesManager.reset();
    //     [later] the external texture source manager, the LOD strategy manager;
    //     the built-in movable-object factories ([later] entity first, then) light, [later] billboard
    //     set, manual object, billboard chain, ribbon trail; the profiler is the host's and never deleted
    //     here;
    mLightFactory.reset();
    //     the movable-object factory table,
    mMovableObjectFactoryMap.clear();
    //     the archive manager (which hands every archive back to its factory), the archive factories
    //     (memory first),
    mArchiveManager.reset();
    mMemoryArchiveFactory.reset();
    mZipArchiveFactory.reset();
    mEmbeddedZipArchiveFactory.reset();
    mFileSystemArchiveFactory.reset();
    //     [later] the skeleton, mesh, controller, high-level GPU program and material managers;
    //     the resource background queue (it leaves the work queue), the resource group manager,
    mResourceBackgroundQueue.reset();
    mResourceGroupManager.reset();
    //     the work queue (its workers are joined), the timer, the dynamic library manager,
    mWorkQueue.reset();
    mTimer.reset();
    mDynLibManager.reset();
    //     [later] the script compiler manager;
    //     and last the log manager, when Root made it.
    mLogManager.reset();
}

void Root::shutdown()
{
    if (mIsShutDown) {
        // Hosts commonly shut down and then delete Root, whose destructor shuts down again.
        logRootMessage("Root::shutdown: already shut down", MSG_TRIVIAL);
        return;
    }
    mIsShutDown = true;

    //  1. The active render system stops using any viewport.
    if (mActiveRenderer)
        mActiveRenderer->_applyViewport(nullptr);
    //  2. The resource background queue shuts down (its requests are aborted), then the work queue: its
    //     workers finish and stop.
    if (mResourceBackgroundQueue)
        mResourceBackgroundQueue->shutdown();
    if (mWorkQueue)
        mWorkQueue->shutdown();
    //  3. Every scene manager clears its scene.
    if (mSceneManagerEnum)
        mSceneManagerEnum->shutdownAll();

    //  4. The plug-ins, when they were initialised (newest first).
    if (mFirstTimePostWindowInit)
        shutdownPlugins();

    //  5. The scene manager enumerator is deleted, with the scene managers still alive.
    //     [later] The shadow texture manager is deleted.
    destroySceneManagerEnumerator();
    //  6. [later] The shadow volume extrusion programs;
    //     the resources of every resource manager;
    if (mResourceGroupManager)
        mResourceGroupManager->shutdownAll();
    //     [later] the convex body pool.

    //  7.
    mIsInitialised = false;
    logRootMessage("*-*-* VESK Shutdown");
}

// ---------------------------------------------------------------------------------------------------------
// Files

DataStreamPtr Root::openFileStream(const String& filename, const String& groupName)
{
    if (ResourceGroupManager* rgm = ResourceGroupManager::getSingletonPtr()) {
        try {
            return rgm->openResource(filename, groupName);
        }
        catch (const FileNotFoundException&) {
            // Not a resource of the group: the host may have meant a plain path.
        }
    }
    std::unique_ptr<std::ifstream> file(new std::ifstream(filename.c_str(), std::ios::in | std::ios::binary));
    if (!file->is_open())
        VESK_THROW(Exception::EXC_FILE_NOT_FOUND, "'" + filename + "' file not found!", "Vesk::Root::openFileStream");
    return DataStreamPtr(new FileStreamDataStream(filename, file.release(), true));
}

DataStreamPtr Root::createFileStream(
    const String& filename, const String& groupName, bool overwrite, const String& locationPattern)
{
    String baseName, path;
    StringUtil::splitFilename(filename, baseName, path);
    ResourceGroupManager* rgm = ResourceGroupManager::getSingletonPtr();
    if (path.empty() && rgm) {
        try {
            DataStreamPtr stream = rgm->createResource(filename, groupName, overwrite, locationPattern);
            if (stream)
                return stream;
        }
        catch (const std::exception&) {
            // No writable location took it: fall back to the plain path.
        }
    }
    // Readable as well, so that what was written can be read back through the same stream.
    std::unique_ptr<std::fstream> file(
        new std::fstream(filename.c_str(), std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary));
    if (!file->is_open())
        VESK_THROW(
            Exception::EXC_WRITE_FAILED, "Can't open " + filename + " for writing", "Vesk::Root::createFileStream");
    return DataStreamPtr(new FileStreamDataStream(filename, file.release(), true));
}

// ---------------------------------------------------------------------------------------------------------
// Plug-ins

void Root::loadPlugins(const String& pluginsfile)
{
    ConfigFile cfg;
    try {
        cfg.load(pluginsfile, "\t:=", true);
    }
    catch (const Exception& e) {
        logRootMessage("automatic plugin loading disabled: " + e.getDescription());
        return;
    }

    String pluginDir = cfg.getSetting("PluginFolder");
    StringUtil::trim(pluginDir);
    const StringVector pluginList = cfg.getMultiSetting("Plugin");

    // A folder relative to "." (or no folder) means the folder of the plug-in list itself, so a list
    // works wherever the host is started from. Bundle paths need no resolving on this platform.
    if (pluginDir.empty() || pluginDir[0] == '.') {
        String baseName, listFolder;
        StringUtil::splitFilename(pluginsfile, baseName, listFolder);
        pluginDir = listFolder + pluginDir;
    }
    if (!pluginDir.empty() && pluginDir.back() != '/' && pluginDir.back() != '\\')
        pluginDir += '/';

    // [later] The image codecs built on stb_image are registered here, and only here.

    for (const String& plugin : pluginList)
        loadPlugin(pluginDir + plugin);
}

void Root::loadPlugin(const String& pluginName)
{
    DynLib* lib = mDynLibManager->load(pluginName);
    if (std::find(mPluginLibs.begin(), mPluginLibs.end(), lib) != mPluginLibs.end())
        return;
    mPluginLibs.push_back(lib);

    void* start = lib->getSymbol("dllStartPlugin");
    if (!start) {
        VESK_THROW(Exception::EXC_ITEM_IDENTITY, "Cannot find symbol dllStartPlugin in library " + pluginName,
            "Root::loadPlugin");
    }
    reinterpret_cast<DllPluginEntryPoint>(start)();
}

bool Root::stopPluginLibrary(DynLib* lib)
{
    void* stop = lib->getSymbol("dllStopPlugin");
    if (!stop) {
        // Unloading now would leave whatever the library installed pointing into unmapped code.
        logRootMessage("Cannot find symbol dllStopPlugin in library " + lib->getName() +
                "; the library is not stopped and stays loaded while its plug-ins may be in use",
            MSG_WARNING);
        return false;
    }
    reinterpret_cast<DllPluginEntryPoint>(stop)();
    return true;
}

void Root::unloadPlugin(const String& pluginName)
{
    auto it = std::find_if(
        mPluginLibs.begin(), mPluginLibs.end(), [&](const DynLib* lib) { return lib->getName() == pluginName; });
    if (it == mPluginLibs.end())
        return;
    DynLib* lib = *it;
    if (!stopPluginLibrary(lib))
        return;
    mPluginLibs.erase(std::find(mPluginLibs.begin(), mPluginLibs.end(), lib));
    mDynLibManager->unload(lib);
}

void Root::unloadPlugins()
{
    PluginLibList libs;
    libs.swap(mPluginLibs);
    for (auto it = libs.rbegin(); it != libs.rend(); ++it) {
        try {
            // A library without a stop function stays mapped until the dynamic library manager goes,
            // after the plug-ins it installed have been uninstalled below.
            if (stopPluginLibrary(*it))
                mDynLibManager->unload(*it);
        }
        catch (const std::exception& e) {
            logRootFailure("Root::unloadPlugins", e);
        }
    }

    // Plug-ins linked into the host, and any a library failed to uninstall.
    PluginInstanceList remaining;
    remaining.swap(mPlugins);
    for (auto it = remaining.rbegin(); it != remaining.rend(); ++it) {
        try {
            (*it)->uninstall();
        }
        catch (const std::exception& e) {
            logRootFailure("Root::unloadPlugins", e);
        }
    }
}

void Root::shutdownPlugins()
{
    for (auto it = mPlugins.rbegin(); it != mPlugins.rend(); ++it)
        (*it)->shutdown();
}

// ---------------------------------------------------------------------------------------------------------
// First window

void Root::oneTimePostWindowInit()
{
    if (mFirstTimePostWindowInit)
        return;
    // The background queue registers before the queue it registers on starts.
    mResourceBackgroundQueue->initialise();
    mWorkQueue->startup(true);
    // [later] The material manager, the particle system manager and the mesh manager initialise.
    for (Plugin* plugin : mPlugins)
        plugin->initialise();
    mFirstTimePostWindowInit = true;
}

// ---------------------------------------------------------------------------------------------------------
// Work queue

void Root::setWorkQueue(WorkQueue* queue)
{
    if (!queue) {
        // Frame-ended hands the queue its responses every frame; there is always one.
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "Cannot set a null work queue.", "Root::setWorkQueue");
    }
    if (mWorkQueue.get() == queue)
        return;
    // The background queue's channel and handlers live on the old queue, which goes now; once it has
    // registered, it moves to the new one.
    const bool moveBackgroundQueue = mResourceBackgroundQueue && mResourceBackgroundQueue->_getWorkQueue();
    if (moveBackgroundQueue)
        mResourceBackgroundQueue->shutdown();
    mWorkQueue.reset(queue);
    if (moveBackgroundQueue)
        mResourceBackgroundQueue->_initialise(queue);
    if (mIsInitialised)
        mWorkQueue->startup(true);
}

void Root::installPlugin(Plugin* plugin)
{
    logRootMessage("Installing plugin: " + plugin->getName());
    mPlugins.push_back(plugin);
    plugin->install();
    // Plug-ins installed before the first window are initialised with the others when it appears.
    if (arePluginsInitialised())
        plugin->initialise();
    logRootMessage("Plugin successfully installed");
}

void Root::uninstallPlugin(Plugin* plugin)
{
    logRootMessage("Uninstalling plugin: " + plugin->getName());
    if (std::find(mPlugins.begin(), mPlugins.end(), plugin) != mPlugins.end()) {
        if (arePluginsInitialised())
            plugin->shutdown();
        plugin->uninstall();
        auto it = std::find(mPlugins.begin(), mPlugins.end(), plugin);
        if (it != mPlugins.end())
            mPlugins.erase(it);
    }
    logRootMessage("Plugin successfully uninstalled");
}

// ---------------------------------------------------------------------------------------------------------
// Scene managers

void Root::destroySceneManagerEnumerator() noexcept
{
    try {
        mSceneManagerEnum.reset();
    }
    catch (const std::exception& e) {
        logRootFailure("Root::destroySceneManagerEnumerator", e);
    }
}

SceneManager* Root::createSceneManager(const String& typeName, const String& instanceName)
{
    return sceneManagerEnumerator()->createSceneManager(typeName, instanceName);
}

SceneManager* Root::createSceneManager()
{
    return sceneManagerEnumerator()->createSceneManager(SMT_DEFAULT);
}

void Root::destroySceneManager(SceneManager* sm)
{
    sceneManagerEnumerator()->destroySceneManager(sm);
}

SceneManager* Root::getSceneManager(const String& instanceName) const
{
    return sceneManagerEnumerator()->getSceneManager(instanceName);
}

bool Root::hasSceneManager(const String& instanceName) const
{
    return sceneManagerEnumerator()->hasSceneManager(instanceName);
}

const SceneManagerInstanceMap& Root::getSceneManagers() const
{
    return sceneManagerEnumerator()->getSceneManagers();
}

SceneManagerIterator Root::getSceneManagerIterator()
{
    return sceneManagerEnumerator()->getSceneManagerIterator();
}

const SceneManagerMetaData* Root::getSceneManagerMetaData(const String& typeName) const
{
    return sceneManagerEnumerator()->getMetaData(typeName);
}

SceneManagerMetaDataIterator Root::getSceneManagerMetaDataIterator() const
{
    return sceneManagerEnumerator()->getMetaDataIterator();
}

void Root::addSceneManagerFactory(SceneManagerFactory* fact)
{
    sceneManagerEnumerator()->addFactory(fact);
}

void Root::removeSceneManagerFactory(SceneManagerFactory* fact)
{
    sceneManagerEnumerator()->removeFactory(fact);
}

SceneManagerEnumerator* Root::sceneManagerEnumerator() const
{
    VESK_CHECK(mSceneManagerEnum, "the scene managers are gone: Root was shut down");
    return mSceneManagerEnum.get();
}

// ---------------------------------------------------------------------------------------------------------
// Render systems and configuration

void Root::addRenderSystem(RenderSystem* newRend)
{
    mRenderers.push_back(newRend);
}

RenderSystem* Root::getRenderSystemByName(const String& name) const
{
    if (name.empty())
        return nullptr;
    for (RenderSystem* rs : mRenderers) {
        if (rs->getRenderSystemName() == name)
            return rs;
    }
    return nullptr;
}

void Root::setRenderSystem(RenderSystem* system)
{
    if (mActiveRenderer && mActiveRenderer != system)
        mActiveRenderer->shutdown();
    mActiveRenderer = system;
    // The scene managers render with it.
    if (mSceneManagerEnum)
        mSceneManagerEnum->setRenderSystem(system);
    if (RenderSystem::Listener* shared = RenderSystem::getSharedListener())
        shared->eventOccurred("RenderSystemChanged");
}

bool Root::restoreConfig()
{
    if (mConfigFileName.empty())
        return true;

    ConfigFile cfg;
    try {
        cfg.load(mConfigFileName, "\t:=", false);
    }
    catch (const FileNotFoundException&) {
        return false;
    }

    ConfigFile::SectionIterator sections = cfg.getSectionIterator();
    while (sections.hasMoreElements()) {
        const String& renderSystemName = sections.peekNextKey();
        const ConfigFile::SettingsMultiMap& settings = *sections.getNext();
        if (RenderSystem* rs = getRenderSystemByName(renderSystemName)) {
            for (const auto& setting : settings)
                rs->setOptionValue(setting.first, setting.second);
        }
    }

    RenderSystem* rs = getRenderSystemByName(cfg.getSetting("Render System"));
    if (!rs)
        return false;
    if (!rs->checkOptionValues().empty())
        return false;
    setRenderSystem(rs);
    return true;
}

void Root::saveConfig()
{
    if (mConfigFileName.empty())
        return;

    std::ofstream of(mConfigFileName.c_str(), std::ios::out | std::ios::trunc);
    if (!of)
        VESK_THROW(Exception::EXC_WRITE_FAILED, "Cannot create settings file.", "Root::saveConfig");

    of << "Render System=" << (mActiveRenderer ? mActiveRenderer->getRenderSystemName() : String()) << "\n";
    for (RenderSystem* rs : mRenderers) {
        of << "\n";
        of << "[" << rs->getRenderSystemName() << "]\n";
        for (const auto& option : rs->getOptionTable())
            of << option.first << "=" << configFileValue(option.second.currentValue) << "\n";
    }

    of.flush();
    if (!of)
        VESK_THROW(Exception::EXC_WRITE_FAILED, "Cannot write settings file.", "Root::saveConfig");
}

bool Root::showConfigDialog(ConfigDialog* dialog)
{
    if (dialog) {
        restoreConfig();
        if (dialog->display()) {
            saveConfig();
            return true;
        }
        return false;
    }
    if (mRenderers.empty())
        return false;
    setRenderSystem(mRenderers.front());
    return true;
}

RenderWindow* Root::initialise(bool autoCreateWindow, const String& windowTitle, const String& customCapabilitiesConfig)
{
    if (!mActiveRenderer) {
        VESK_THROW(Exception::EXC_INVALID_STATE, "Cannot initialise - no render system has been selected.",
            "Root::initialise");
    }

    // [later] The controller manager, unless there is one.

    if (!customCapabilitiesConfig.empty()) {
        ConfigFile cfg;
        cfg.load(customCapabilitiesConfig, "\t:=", false);

        RenderSystemCapabilitiesManager& capsManager = RenderSystemCapabilitiesManager::getSingleton();
        ConfigFile::SectionIterator sections = cfg.getSectionIterator();
        while (sections.hasMoreElements()) {
            const bool database = sections.peekNextKey() == "Capabilities Database";
            const ConfigFile::SettingsMultiMap& settings = *sections.getNext();
            if (!database)
                continue;
            // Each line names an archive: its type, then its location.
            for (const auto& entry : settings)
                capsManager.parseCapabilitiesFromArchive(entry.second, entry.first, true);
        }

        const String capsName = cfg.getSetting("Custom Capabilities");
        RenderSystemCapabilities* caps = capsManager.loadParsedCapabilities(capsName);
        if (!caps) {
            VESK_THROW(Exception::EXC_ITEM_IDENTITY, "Cannot load a RenderSystemCapability named " + capsName,
                "Root::initialise");
        }
        useCustomRenderSystemCapabilities(caps);
    }

    if (LogManager* lm = LogManager::getSingletonPtr())
        PlatformInformation::log(lm->getDefaultLog());

    mAutoWindow = mActiveRenderer->_initialise(autoCreateWindow, windowTitle);

    if (autoCreateWindow && !mFirstTimePostWindowInit) {
        if (mAutoWindow) {
            oneTimePostWindowInit();
            mAutoWindow->_setPrimary();
        }
        else {
            // The one-time work waits for the first window made later (createRenderWindow).
            logRootMessage("Root::initialise: render system " + mActiveRenderer->getRenderSystemName() +
                    " created no window although one was asked for",
                MSG_WARNING);
        }
    }

    mTimer->reset();
    // The targets made so far measured their frame times against the timer before this reset; they start
    // again from it, so their first frame does not count the time until now (or, from before the reset,
    // a negative time).
    mActiveRenderer->_initRenderTargets();
    // [later] The convex body pool (ConvexBody::_initialisePool).
    mIsInitialised = true;
    return mAutoWindow;
}

void Root::useCustomRenderSystemCapabilities(RenderSystemCapabilities* capabilities)
{
    if (!mActiveRenderer) {
        VESK_THROW(Exception::EXC_INVALID_STATE, "Cannot use custom capabilities - no render system has been selected.",
            "Root::useCustomRenderSystemCapabilities");
    }
    mActiveRenderer->useCustomRenderSystemCapabilities(capabilities);
}

void Root::checkWindowsCanBeCreated(const char* noRenderSystemMessage, const char* source) const
{
    if (!mIsInitialised) {
        VESK_THROW(Exception::EXC_INVALID_STATE,
            "Cannot create window - Root has not been initialised! Make sure to call Root::initialise before "
            "creating a window.",
            source);
    }
    if (!mActiveRenderer)
        VESK_THROW(Exception::EXC_INVALID_STATE, noRenderSystemMessage, source);
}

RenderWindow* Root::createRenderWindow(
    const String& name, unsigned int width, unsigned int height, bool fullScreen, const NameValuePairList* miscParams)
{
    checkWindowsCanBeCreated("Cannot create window - no render system has been selected.", "Root::createRenderWindow");
    RenderWindow* window = mActiveRenderer->makeRenderWindow(name, width, height, fullScreen, miscParams);
    if (window && !mFirstTimePostWindowInit) {
        oneTimePostWindowInit();
        window->_setPrimary();
    }
    return window;
}

bool Root::createRenderWindows(
    const RenderWindowDescriptionList& renderWindowDescriptions, RenderWindowList& createdWindows)
{
    checkWindowsCanBeCreated(
        "Cannot create render windows - no render system has been selected.", "Root::createRenderWindows");
    const bool success = mActiveRenderer->_createRenderWindows(renderWindowDescriptions, createdWindows);
    if (success && !mFirstTimePostWindowInit && !createdWindows.empty() && createdWindows.front()) {
        oneTimePostWindowInit();
        createdWindows.front()->_setPrimary();
    }
    return success;
}

RenderTarget* Root::getRenderTarget(const String& name)
{
    if (!mActiveRenderer) {
        VESK_THROW(Exception::EXC_INVALID_STATE, "Cannot get target - no render system has been selected.",
            "Root::getRenderTarget");
    }
    return mActiveRenderer->getRenderTarget(name);
}

RenderTarget* Root::detachRenderTarget(RenderTarget* target)
{
    if (!mActiveRenderer) {
        VESK_THROW(Exception::EXC_INVALID_STATE, "Cannot detach target - no render system has been selected.",
            "Root::detachRenderTarget");
    }
    // By name, but only this target: another one of the same name (this one being detached already) stays.
    if (mActiveRenderer->getRenderTarget(target->getName()) != target)
        return nullptr;
    return mActiveRenderer->detachRenderTarget(target->getName());
}

RenderTarget* Root::detachRenderTarget(const String& name)
{
    if (!mActiveRenderer) {
        VESK_THROW(Exception::EXC_INVALID_STATE, "Cannot detach target - no render system has been selected.",
            "Root::detachRenderTarget");
    }
    return mActiveRenderer->detachRenderTarget(name);
}

void Root::destroyRenderTarget(RenderTarget* target)
{
    // A target the render system does not hold (detached already) is not Root's to delete.
    delete detachRenderTarget(target);
}

void Root::destroyRenderTarget(const String& name)
{
    delete detachRenderTarget(name);
}

unsigned int Root::getDisplayMonitorCount() const
{
    if (!mActiveRenderer) {
        VESK_THROW(Exception::EXC_INVALID_STATE, "Cannot get display monitor count No render system has been selected.",
            "Root::getDisplayMonitorCount");
    }
    return mActiveRenderer->countDisplayMonitors();
}

void Root::convertColourValue(const ColourValue& colour, uint32* pDest)
{
    if (mActiveRenderer)
        mActiveRenderer->convertColourValue(colour, pDest);
    else
        *pDest = VertexElement::convertColourValue(colour, VertexElement::getBestColourVertexElementType());
}

// ---------------------------------------------------------------------------------------------------------
// Current scene manager

void Root::_pushCurrentSceneManager(SceneManager* sm)
{
    mSceneManagerStack.push_back(sm);
}

void Root::_popCurrentSceneManager(SceneManager*)
{
    if (!mSceneManagerStack.empty())
        mSceneManagerStack.pop_back();
}

SceneManager* Root::_getCurrentSceneManager() const
{
    return mSceneManagerStack.empty() ? nullptr : mSceneManagerStack.back();
}

// ---------------------------------------------------------------------------------------------------------
// Movable object factories

void Root::addMovableObjectFactory(MovableObjectFactory* fact, bool overrideExisting)
{
    const String& type = fact->getType();
    auto existing = mMovableObjectFactoryMap.find(type);
    if (!overrideExisting && existing != mMovableObjectFactoryMap.end()) {
        VESK_THROW(Exception::EXC_ITEM_IDENTITY, "A factory of type '" + type + "' already exists.",
            "Root::addMovableObjectFactory");
    }

    if (fact->requestTypeFlags()) {
        // A replacement keeps the flag of the factory it replaces, so objects and query masks made with
        // the old one still match.
        if (existing != mMovableObjectFactoryMap.end() && existing->second->requestTypeFlags())
            fact->_notifyTypeFlags(existing->second->getTypeFlags());
        else
            fact->_notifyTypeFlags(_allocateNextMovableObjectTypeFlag());
    }

    mMovableObjectFactoryMap[type] = fact;
    logRootMessage("MovableObjectFactory for type '" + type + "' registered.");
}

void Root::removeMovableObjectFactory(MovableObjectFactory* fact)
{
    mMovableObjectFactoryMap.erase(fact->getType());
}

bool Root::hasMovableObjectFactory(const String& typeName) const
{
    return mMovableObjectFactoryMap.count(typeName) != 0;
}

MovableObjectFactory* Root::getMovableObjectFactory(const String& typeName) const
{
    auto it = mMovableObjectFactoryMap.find(typeName);
    if (it == mMovableObjectFactoryMap.end()) {
        VESK_THROW(Exception::EXC_ITEM_IDENTITY, "MovableObjectFactory of type " + typeName + " does not exist",
            "Root::getMovableObjectFactory");
    }
    return it->second;
}

MovableObjectFactoryIterator Root::getMovableObjectFactoryIterator() const
{
    return MovableObjectFactoryIterator(mMovableObjectFactoryMap.begin(), mMovableObjectFactoryMap.end());
}

uint32 Root::_allocateNextMovableObjectTypeFlag()
{
    if (mNextMovableObjectTypeFlag == SceneManager::USER_TYPE_MASK_LIMIT) {
        VESK_THROW(Exception::EXC_ITEM_IDENTITY,
            "Cannot allocate a type flag since all the available flags have been used.",
            "Root::_allocateNextMovableObjectTypeFlag");
    }
    const uint32 flag = mNextMovableObjectTypeFlag;
    mNextMovableObjectTypeFlag <<= 1;
    return flag;
}

// ---------------------------------------------------------------------------------------------------------
// Frame loop

void Root::addFrameListener(FrameListener* newListener)
{
    mRemovedFrameListeners.erase(newListener);
    mAddedFrameListeners.insert(newListener);
}

void Root::removeFrameListener(FrameListener* oldListener)
{
    mAddedFrameListeners.erase(oldListener);
    mRemovedFrameListeners.insert(oldListener);
}

void Root::_syncAddedRemovedFrameListeners()
{
    for (FrameListener* listener : mRemovedFrameListeners)
        mFrameListeners.erase(listener);
    mRemovedFrameListeners.clear();
    // Moves the nodes over instead of allocating new ones; those already present stay behind.
    mFrameListeners.merge(mAddedFrameListeners);
    mAddedFrameListeners.clear();
}

bool Root::callFrameListeners(FrameListenerEvent event, const FrameEvent& evt, bool stopAtFirstFalse)
{
    bool result = true;
    for (FrameListener* listener : mFrameListeners) {
        // Removed during this event, after the sets were synchronised.
        if (!mRemovedFrameListeners.empty() && mRemovedFrameListeners.count(listener))
            continue;
        if (!(listener->*event)(evt)) {
            result = false;
            if (stopAtFirstFalse)
                break;
        }
    }
    return result;
}

bool Root::_fireFrameStarted(FrameEvent& evt)
{
    _syncAddedRemovedFrameListeners();
    return callFrameListeners(&FrameListener::frameStarted, evt, true);
}

bool Root::_fireFrameRenderingQueued(FrameEvent& evt)
{
    ++mNextFrame;
    _syncAddedRemovedFrameListeners();
    return callFrameListeners(&FrameListener::frameRenderingQueued, evt, true);
}

bool Root::_fireFrameEnded(FrameEvent& evt)
{
    _syncAddedRemovedFrameListeners();
    const bool result = callFrameListeners(&FrameListener::frameEnded, evt, false);
    // The end-of-frame housekeeping runs even when a listener asked to stop: the hardware buffer manager
    // (when there is one) releases the temporary buffer copies that are due; the work queue delivers its
    // responses, within its time budget.
    if (HardwareBufferManager* bufferManager = HardwareBufferManager::getSingletonPtr())
        bufferManager->_releaseBufferCopies(false);
    mWorkQueue->processResponses();
    return result;
}

bool Root::_fireFrameStarted()
{
    FrameEvent evt;
    populateFrameEvent(FRAME_TIME_STARTED, evt);
    return _fireFrameStarted(evt);
}

bool Root::_fireFrameRenderingQueued()
{
    FrameEvent evt;
    populateFrameEvent(FRAME_TIME_QUEUED, evt);
    return _fireFrameRenderingQueued(evt);
}

bool Root::_fireFrameEnded()
{
    FrameEvent evt;
    populateFrameEvent(FRAME_TIME_ENDED, evt);
    return _fireFrameEnded(evt);
}

bool Root::_updateAllRenderTargets()
{
    VESK_CHECK(mActiveRenderer, "no RenderSystem");
    // Every auto-updated target renders, without swapping, so the GPU keeps working while the
    // frame-rendering-queued listeners run.
    mActiveRenderer->_updateAllRenderTargets(false);
    FrameEvent evt;
    populateFrameEvent(FRAME_TIME_QUEUED, evt);
    const bool result = _fireFrameRenderingQueued(evt);
    mActiveRenderer->_swapAllRenderTargetBuffers();
    // Every scene manager handles its pending level-of-detail events.
    handleSceneManagerLodEvents();
    return result;
}

bool Root::_updateAllRenderTargets(FrameEvent& evt)
{
    VESK_CHECK(mActiveRenderer, "no RenderSystem");
    mActiveRenderer->_updateAllRenderTargets(false);
    const bool result = _fireFrameRenderingQueued(evt);
    mActiveRenderer->_swapAllRenderTargetBuffers();
    // Every scene manager handles its pending level-of-detail events.
    handleSceneManagerLodEvents();
    return result;
}

void Root::handleSceneManagerLodEvents()
{
    if (!mSceneManagerEnum)
        return;
    for (const auto& entry : mSceneManagerEnum->getSceneManagers())
        entry.second->_handleLodEvents();
}

bool Root::renderOneFrame()
{
    VESK_CHECK(mActiveRenderer, "no RenderSystem");
    if (!_fireFrameStarted())
        return false;
    if (!_updateAllRenderTargets())
        return false;
    return _fireFrameEnded();
}

bool Root::renderOneFrame(Real timeSinceLastFrame)
{
    VESK_CHECK(mActiveRenderer, "no RenderSystem");
    FrameEvent evt;
    evt.timeSinceLastFrame = timeSinceLastFrame;
    evt.timeSinceLastEvent = calculateEventTime(mTimer->getMilliseconds(), FRAME_TIME_ANY);
    if (!_fireFrameStarted(evt))
        return false;
    if (!_updateAllRenderTargets(evt))
        return false;
    evt.timeSinceLastEvent = calculateEventTime(mTimer->getMilliseconds(), FRAME_TIME_ANY);
    return _fireFrameEnded(evt);
}

void Root::startRendering()
{
    VESK_CHECK(mActiveRenderer, "no RenderSystem");
    mActiveRenderer->_initRenderTargets();
    clearEventTimes();
    mQueuedEnd = false;
    while (renderOneFrame()) {
        if (mQueuedEnd)
            break;
    }
}

void Root::clearEventTimes()
{
    for (EventTimesQueue& times : mEventTimes)
        times.clear();
}

void Root::populateFrameEvent(FrameEventTimeType type, FrameEvent& evtToUpdate)
{
    const uint32 now = mTimer->getMilliseconds();
    evtToUpdate.timeSinceLastEvent = calculateEventTime(now, FRAME_TIME_ANY);
    evtToUpdate.timeSinceLastFrame = calculateEventTime(now, type);
}

Real Root::calculateEventTime(uint32 now, FrameEventTimeType type)
{
    EventTimesQueue& times = mEventTimes[type];
    times.push_back(now);
    if (times.size() == 1)
        return 0;

    // A negative or enormous period would not fit the unsigned threshold.
    const Real periodMs = mFrameSmoothingTime * 1000.0f;
    const uint32 threshold = periodMs <= 0.0f ? 0u
        : periodMs >= 4294967295.0f           ? 0xFFFFFFFFu
                                              : static_cast<uint32>(periodMs);

    // Drop the stamps older than the period, but always keep the newest two. Differences are unsigned,
    // so a timer wrap between two stamps does no harm.
    size_t keepFrom = 0;
    const size_t lastCandidate = times.size() - 2;
    while (keepFrom != lastCandidate && now - times[keepFrom] > threshold)
        ++keepFrom;
    times.pop_front(keepFrom);

    return static_cast<Real>(times.back() - times.front()) / (static_cast<Real>(times.size() - 1) * 1000.0f);
}

} // namespace Vesk
