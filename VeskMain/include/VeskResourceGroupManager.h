#ifndef VESK_RESOURCEGROUPMANAGER_H
#define VESK_RESOURCEGROUPMANAGER_H

#include "VeskMemoryAllocatorConfig.h"
#include "VeskPrerequisites.h"
#include "VeskSharedPtr.h"
#include "VeskSingleton.h"

#include <list>
#include <unordered_map>

namespace Vesk {

/// Told about the steps of the resource group manager's work. Every operation does nothing by default.
/// Listeners are not owned.
class VESK_EXPORT ResourceGroupListener {
public:
    virtual ~ResourceGroupListener();

    /// Before the group's scripts are parsed; `scriptCount` files will follow.
    virtual void resourceGroupScriptingStarted(const String& /*groupName*/, size_t /*scriptCount*/) { }
    /// Setting `skipThisScript` keeps the script from being parsed; scriptParseEnded still follows.
    virtual void scriptParseStarted(const String& /*scriptName*/, bool& /*skipThisScript*/) { }
    virtual void scriptParseEnded(const String& /*scriptName*/, bool /*skipped*/) { }
    virtual void resourceGroupScriptingEnded(const String& /*groupName*/) { }

    virtual void resourceGroupPrepareStarted(const String& /*groupName*/, size_t /*resourceCount*/) { }
    virtual void resourcePrepareStarted(const ResourcePtr& /*resource*/) { }
    virtual void resourcePrepareEnded() { }
    virtual void worldGeometryPrepareStageStarted(const String& /*description*/) { }
    virtual void worldGeometryPrepareStageEnded() { }
    virtual void resourceGroupPrepareEnded(const String& /*groupName*/) { }

    virtual void resourceGroupLoadStarted(const String& /*groupName*/, size_t /*resourceCount*/) { }
    virtual void resourceLoadStarted(const ResourcePtr& /*resource*/) { }
    virtual void resourceLoadEnded() { }
    virtual void worldGeometryStageStarted(const String& /*description*/) { }
    virtual void worldGeometryStageEnded() { }
    virtual void resourceGroupLoadEnded(const String& /*groupName*/) { }

    virtual void resourceCreated(const ResourcePtr& /*resource*/) { }
    virtual void resourceRemove(const ResourcePtr& /*resource*/) { }
};

/// The host's hook into resource loading, at most one, set on the resource group manager.
class VESK_EXPORT ResourceLoadingListener {
public:
    virtual ~ResourceLoadingListener();
    /// A non-null stream is used instead of looking the file up in the groups.
    virtual DataStreamPtr supplyResourceStream(const String& name, const String& group, Resource* resource) = 0;
    /// Called with every stream opened for a resource (`resource` null for scripts); may replace it.
    virtual void resourceStreamReady(
        const String& name, const String& group, Resource* resource, DataStreamPtr& stream) = 0;
    /// A resource of a name that `resourceManager` already holds in the group's table is being added. True
    /// when the listener made room (for example by removing the other one), false to drop the new resource.
    virtual bool resolveResourceCollision(Resource* resource, ResourceManager* resourceManager) = 0;
};

/// Organises resource files into named groups and drives the work on whole groups.
///
/// Each group has an ordered list of locations (archives), an index from lower-cased file names to the
/// location holding them, a list of declared resources and the resources created in it ordered for
/// loading. The manager opens resource files by name for loaders, hands a group's script files to the
/// script loaders when the group is initialised, creates the declared resources, loads and unloads whole
/// groups and tells listeners about every step.
///
/// Files are reached only through the groups' archives, so a name from a script or a declaration is held
/// to the archive's own containment rules, also in the groups "Computer" and "DocEmbed", whose locations
/// are asked directly for files their listings do not show (the whole-computer folder and memory archives).
///
/// The manager takes no locks; its work runs on the calling thread.
class VESK_EXPORT ResourceGroupManager : public Singleton<ResourceGroupManager>, public AllocatedObject {
public:
    static const String DEFAULT_RESOURCE_GROUP_NAME;
    static const String INTERNAL_RESOURCE_GROUP_NAME;
    static const String AUTODETECT_RESOURCE_GROUP_NAME;
    /// The references the resource system itself holds on a resource: its manager's name and handle
    /// tables and its group's load list.
    static constexpr long RESOURCE_SYSTEM_NUM_REFERENCE_COUNTS = 3;

    enum Status { GROUP_UNINITIALISED = 0, GROUP_INITIALISING = 1, GROUP_INITIALISED = 2, GROUP_LOADED = 4 };

    struct ResourceLocation {
        /// Not owned; the archive manager keeps it.
        Archive* archive;
        bool recursive;
    };
    typedef std::list<ResourceLocation> LocationList;

    struct ResourceDeclaration {
        String resourceName;
        String resourceType;
        ManualResourceLoader* loader;
        NameValuePairList parameters;
    };
    typedef std::list<ResourceDeclaration> ResourceDeclarationList;

    typedef std::list<ResourcePtr> LoadUnloadResourceList;

    /// Creates the groups "General", "VeskInternal" and "VeskAutodetect", all in the global pool.
    ResourceGroupManager();
    ResourceGroupManager(const ResourceGroupManager&) = delete;
    ResourceGroupManager& operator=(const ResourceGroupManager&) = delete;
    /// Deletes every group. The resource managers must have removed their resources by then (shutdownAll or
    /// their own destruction does it).
    ~ResourceGroupManager();

    // Groups

    /// Resources of a group in the global pool share one name table per kind and are also found through
    /// the other global groups.
    void createResourceGroup(const String& name, bool inGlobalPool = true);
    /// Parses the group's scripts and creates its declared resources, once: a group that is already
    /// initialised is left alone. A failure leaves the group uninitialised and passes the exception on.
    void initialiseResourceGroup(const String& name);
    /// initialiseResourceGroup for every uninitialised group, in name order.
    void initialiseAllResourceGroups();
    /// Prepares the group's resources in ascending loading order of their managers. The status stays.
    void prepareResourceGroup(const String& name, bool prepareMainResources = true, bool prepareWorldGeom = true);
    /// Loads the group's resources in ascending loading order of their managers; a group never
    /// initialised is initialised first.
    void loadResourceGroup(const String& name, bool loadMainResources = true, bool loadWorldGeom = true);
    /// Unloads the group's resources, highest loading order first; a loaded group goes back to initialised.
    void unloadResourceGroup(const String& name, bool reloadableOnly = true);
    /// unloadResourceGroup limited to resources nobody outside the resource system holds.
    void unloadUnreferencedResourcesInGroup(const String& name, bool reloadableOnly = true);
    /// Removes every resource created in the group from its manager; the group becomes uninitialised and
    /// keeps its locations and declarations.
    void clearResourceGroup(const String& name);
    /// Removes the group's resources and deletes the group; its archives stay with the archive manager.
    void destroyResourceGroup(const String& name);
    /// Status neither uninitialised nor initialising.
    bool isResourceGroupInitialised(const String& name) const;
    bool isResourceGroupLoaded(const String& name) const;
    bool isResourceGroupInGlobalPool(const String& name) const;
    bool resourceGroupExists(const String& name) const;
    /// The names in name order.
    StringVector getResourceGroups() const;
    void setWorldResourceGroupName(const String& groupName) { mWorldGroupName = groupName; }
    const String& getWorldResourceGroupName() const { return mWorldGroupName; }
    /// Every registered resource manager removes all its resources.
    void shutdownAll();

    /// Whether resources of the group share the global tables, for the resource managers: unlike
    /// isResourceGroupInGlobalPool, a group that does not exist (yet) is simply not in the pool.
    bool _isResourceGroupInGlobalPool(const String& name) const;

    // Locations

    /// Loads the archive through the archive manager and indexes its files in the group, which is created
    /// outside the global pool when it does not exist.
    void addResourceLocation(const String& name, const String& locType,
        const String& resGroup = DEFAULT_RESOURCE_GROUP_NAME, bool recursive = false, bool readOnly = true);
    /// The first location of that archive name leaves the group with its index entries.
    void removeResourceLocation(const String& name, const String& resGroup = DEFAULT_RESOURCE_GROUP_NAME);
    bool resourceLocationExists(const String& name, const String& resGroup = DEFAULT_RESOURCE_GROUP_NAME) const;
    const LocationList& getResourceLocationList(const String& groupName) const;

    // Declarations

    void declareResource(const String& name, const String& resourceType,
        const String& groupName = DEFAULT_RESOURCE_GROUP_NAME,
        const NameValuePairList& loadParameters = NameValuePairList());
    void declareResource(const String& name, const String& resourceType, const String& groupName,
        ManualResourceLoader* loader, const NameValuePairList& loadParameters = NameValuePairList());
    /// The first declaration of that name leaves the group.
    void undeclareResource(const String& name, const String& groupName);
    const ResourceDeclarationList& getResourceDeclarationList(const String& groupName) const;

    // Files

    /// Opens a resource file of the group for reading. Other groups are searched only when the group is in
    /// the global pool or is "VeskAutodetect"; a resource being loaded whose file is found in another group
    /// moves there when its own group is outside the global pool. FileNotFoundException when it is nowhere.
    DataStreamPtr openResource(const String& resourceName, const String& groupName = DEFAULT_RESOURCE_GROUP_NAME,
        Resource* resourceBeingLoaded = nullptr);
    /// As above; `searchGroupsIfNotFound` also searches the other groups for any group.
    DataStreamPtr openResource(const String& resourceName, const String& groupName, bool searchGroupsIfNotFound,
        Resource* resourceBeingLoaded = nullptr);
    /// Every file matching the pattern in the group's locations, opened for reading, in location order.
    std::vector<DataStreamPtr> openResources(
        const String& pattern, const String& groupName = DEFAULT_RESOURCE_GROUP_NAME);
    StringVectorPtr listResourceNames(const String& groupName, bool dirs = false);
    FileInfoListPtr listResourceFileInfo(const String& groupName, bool dirs = false);
    StringVectorPtr findResourceNames(const String& groupName, const String& pattern, bool dirs = false);
    FileInfoListPtr findResourceFileInfo(const String& groupName, const String& pattern, bool dirs = false);
    StringVectorPtr listResourceLocations(const String& groupName);
    /// Location names matching the pattern (case-sensitive).
    StringVectorPtr findResourceLocation(const String& groupName, const String& pattern);
    bool resourceExists(const String& group, const String& filename) const;
    bool resourceExistsInAnyGroup(const String& filename) const;
    /// The first group in name order holding the file.
    const String& findGroupContainingResource(const String& filename) const;
    /// The file's modification time in seconds; 0 when the group does not hold it.
    int64 resourceModifiedTime(const String& group, const String& filename) const;
    /// Creates a file in the first writable location of the group whose name matches `locationPattern`
    /// (empty: any), and indexes it there.
    DataStreamPtr createResource(const String& filename, const String& groupName = DEFAULT_RESOURCE_GROUP_NAME,
        bool overwrite = false, const String& locationPattern = "");
    void deleteResource(const String& filename, const String& groupName = DEFAULT_RESOURCE_GROUP_NAME,
        const String& locationPattern = "");
    void deleteMatchingResources(const String& filePattern, const String& groupName = DEFAULT_RESOURCE_GROUP_NAME,
        const String& locationPattern = "");

    // Registration

    void _registerResourceManager(const String& resourceType, ResourceManager* rm);
    void _unregisterResourceManager(const String& resourceType);
    /// ItemIdentityException when no manager serves the type.
    ResourceManager* _getResourceManager(const String& resourceType) const;
    void _registerScriptLoader(ScriptLoader* su);
    void _unregisterScriptLoader(ScriptLoader* su);
    /// The loader with that pattern among its script patterns; null when none has it.
    ScriptLoader* _findScriptLoader(const String& pattern) const;

    // Notifications from resources and their managers

    /// Appends the resource to its group's load list and tells the listeners.
    void _notifyResourceCreated(ResourcePtr& res);
    /// Tells the listeners; the resource leaves its group's load list.
    void _notifyResourceRemoved(const ResourcePtr& res);
    /// The resource, which now names its new group, leaves the old group's load list for the new group's,
    /// under the same loading order, and its manager's name table for the new group's.
    void _notifyResourceGroupChanged(const String& oldGroup, Resource* res);
    /// Every load list forgets the manager's resources.
    void _notifyAllResourcesRemoved(ResourceManager* manager);
    void _notifyWorldGeometryStageStarted(const String& description);
    void _notifyWorldGeometryStageEnded();

    // Listeners

    void addResourceGroupListener(ResourceGroupListener* l);
    /// The first equal entry is removed.
    void removeResourceGroupListener(ResourceGroupListener* l);
    /// Null for none. Not owned.
    void setLoadingListener(ResourceLoadingListener* listener) { mLoadingListener = listener; }
    ResourceLoadingListener* getLoadingListener() const { return mLoadingListener; }

    // World geometry

    /// The scene manager receives the group's world geometry when the group is prepared or loaded.
    void linkWorldGeometryToResourceGroup(const String& group, const String& worldGeometry, SceneManager* sceneManager);
    void unlinkWorldGeometryFromResourceGroup(const String& group);

private:
    struct IndexEntry {
        Archive* archive;
        /// The name as the archive lists it, which a request in another letter case opens.
        String fileName;
    };
    typedef std::unordered_map<String, IndexEntry> ResourceLocationIndex;
    typedef std::map<Real, LoadUnloadResourceList> LoadResourceOrderMap;

    struct ResourceGroup {
        String name;
        Status groupStatus = GROUP_UNINITIALISED;
        LocationList locationList;
        /// Lower-cased file name → where it is.
        ResourceLocationIndex resourceIndex;
        ResourceDeclarationList resourceDeclarations;
        LoadResourceOrderMap loadResourceOrderMap;
        String worldGeometry;
        SceneManager* worldGeometrySceneManager = nullptr;
        bool inGlobalPool = true;
    };
    typedef std::map<String, ResourceGroup*> ResourceGroupMap;

    /// Where a file was found: the archive and the name to open it by.
    struct FileLocation {
        Archive* archive = nullptr;
        String fileName;
        explicit operator bool() const { return archive != nullptr; }
    };

    ResourceGroup* getResourceGroup(const String& name) const;
    /// Throws ItemIdentityException "Cannot find a group named " + name from `source`.
    ResourceGroup* requireGroupNamed(const String& name, const char* source) const;
    /// Throws ItemIdentityException "Cannot locate a resource group called '" + name + "'" from `source`.
    ResourceGroup* requireGroupCalled(const String& name, const char* source) const;

    DataStreamPtr openResourceImpl(const String& resourceName, const String& groupName, bool searchGroupsIfNotFound,
        Resource* resourceBeingLoaded);
    /// The index, then (for "Computer" and "DocEmbed") each location asked directly.
    FileLocation findFileInGroup(const ResourceGroup* grp, const String& filename) const;
    /// The first group in name order that holds the file.
    FileLocation findFileInAnyGroup(const String& filename, const ResourceGroup** foundIn) const;
    void addToIndex(ResourceGroup* grp, const String& filename, Archive* arch);
    void removeFromIndex(ResourceGroup* grp, const String& filename, Archive* arch);
    /// The locations that may be written: not read-only, name matching the pattern (empty: all).
    static bool isWritableCandidate(const ResourceLocation& loc, const String& locationPattern);

    void parseResourceGroupScripts(ResourceGroup* grp);
    /// Opens one script file of the group and hands it to the loader.
    void parseScriptFile(ResourceGroup* grp, ScriptLoader* loader, const FileInfo& fi);
    void createDeclaredResources(ResourceGroup* grp);
    /// Initialises an uninitialised group: scripts, then declarations. `logInitialising` adds the first line
    /// that initialiseResourceGroup writes.
    void initialiseGroup(ResourceGroup* grp);
    /// Prepares or loads the group's resources, in ascending loading order.
    void prepareOrLoadGroup(ResourceGroup* grp, bool load, bool mainResources, bool worldGeom);
    /// Visits every resource of the group's list under `order` once: `announce` with a strong reference,
    /// then `work` with the resource alone.
    template <typename Announce, typename Work>
    void visitLoadList(ResourceGroup* grp, Real order, Announce&& announce, Work&& work);
    /// Unloads the group's resources, highest loading order first.
    void unloadGroup(ResourceGroup* grp, bool reloadableOnly, bool unreferencedOnly);
    /// Removes every resource created in the group from its manager and empties its load lists.
    void dropGroupContents(ResourceGroup* grp);

    template <typename Fn> void fireListeners(Fn&& fn);

    ResourceGroupMap mResourceGroupMap;
    typedef std::map<String, ResourceManager*> ResourceManagerMap;
    ResourceManagerMap mResourceManagerMap;
    typedef std::multimap<Real, ScriptLoader*> ScriptLoaderOrderMap;
    ScriptLoaderOrderMap mScriptLoaderOrderMap;
    std::vector<ResourceGroupListener*> mResourceGroupListenerList;
    String mWorldGroupName;
    ResourceLoadingListener* mLoadingListener;
    /// The group being worked on.
    ResourceGroup* mCurrentGroup;
};

} // namespace Vesk

VESK_DECLARE_SINGLETON(ResourceGroupManager)

#endif
