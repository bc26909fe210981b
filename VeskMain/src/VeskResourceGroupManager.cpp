/*
 * Keeps named groups of resources: each group has archive locations, a case-insensitive file
 * index, declarations, and lists of created resources sorted by loading order. Initialising a
 * group parses its scripts and then creates its declared resources, whose managers report back
 * through the _notify methods, and those fill the load lists. Preparing and loading walk these
 * lists upwards, unloading walks them downwards, and files are opened through the index. The load
 * lists can change while a walk calls into resources, so the walks work on copies and find their
 * place again by loading order. Groups are owned here; managers, loaders and listeners are held as
 * plain pointers.
 */
#include "VeskResourceGroupManager.h"

#include "VeskSceneManager.h"

#include "VeskArchive.h"
#include "VeskArchiveManager.h"
#include "VeskDataStream.h"
#include "VeskException.h"
#include "VeskLogManager.h"
#include "VeskResource.h"
#include "VeskResourceManager.h"
#include "VeskScriptLoader.h"
#include "VeskStringUtil.h"

#include <algorithm>
#include <memory>
#include <set>

VESK_DEFINE_SINGLETON(ResourceGroupManager)

namespace Vesk {

namespace {

void logGroupMessage(const String& message, LogMessageLevel level = MSG_NORMAL)
{
    // Without a log manager the message is dropped, so groups can be created and destroyed before
    // logging exists or after it has gone.
    if (LogManager* lm = LogManager::getSingletonPtr())
        lm->logMessage(message, level);
}

/// Scripts of folders up to this size are read into memory before they are parsed.
constexpr size_t kScriptCopyLimit = 1048576;

// In these groups findFileInGroup goes on to ask the archives themselves when the index has no
// entry; in other groups a file missing from the index counts as not found.
bool isSpecialLookupGroup(const String& groupName)
{
    return groupName == "Computer" || groupName == "DocEmbed";
}

// Makes the key of the file index. Adding, removing and looking up all go through it, so a change
// here must hold for all three, or entries would be stored under keys that nobody looks for.
String lowerCased(const String& name)
{
    String lower = name;
    StringUtil::toLowerCase(lower);
    return lower;
}

/// Whether the resource system alone holds the resource; `extraRefs` are the caller's own references.
bool onlyResourceSystemHolds(const ResourcePtr& res, long extraRefs)
{
    // The count must match exactly. A caller that keeps a copy of the pointer passes 1 for it; one
    // more holder anywhere makes the count too high and the answer false.
    return res.useCount() == ResourceGroupManager::RESOURCE_SYSTEM_NUM_REFERENCE_COUNTS + extraRefs;
}

/// Makes a group the manager's current one while it is worked on, and puts back the one before (none, unless
/// group work nests) when the work ends, also by an exception.
template <typename T> class CurrentGroupScope {
public:
    // The initialiser list reads the old group before the body overwrites it, so the order
    // matters. If work on group A starts work on group B, the current group goes from none to A,
    // to B, back to A and then to none.
    CurrentGroupScope(T*& current, T* group) : mCurrent(current), mPrevious(current) { mCurrent = group; }
    ~CurrentGroupScope() { mCurrent = mPrevious; }
    CurrentGroupScope(const CurrentGroupScope&) = delete;
    CurrentGroupScope& operator=(const CurrentGroupScope&) = delete;

private:
    // A reference to the manager's own member, so that the destructor writes the old value back
    // there; the scope must not outlive the manager.
    T*& mCurrent;
    T* mPrevious;
};

} // namespace

const String ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME = "General";
const String ResourceGroupManager::INTERNAL_RESOURCE_GROUP_NAME = "VeskInternal";
const String ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME = "VeskAutodetect";

// ---------------------------------------------------------------------------------------------------------------
// Listeners

ResourceGroupListener::~ResourceGroupListener() = default;

ResourceLoadingListener::~ResourceLoadingListener() = default;

// Calls the listeners in the order they were added. The size is read again at each step, so a
// listener added during a notification is told of that same event too.
template <typename Fn> void ResourceGroupManager::fireListeners(Fn&& fn)
{
    // By index: a listener that removes itself (or another) from its notification ends the walk early or
    // skips one, but never reaches a freed entry.
    for (size_t i = 0; i < mResourceGroupListenerList.size(); ++i)
        fn(mResourceGroupListenerList[i]);
}

// ---------------------------------------------------------------------------------------------------------------
// Construction

ResourceGroupManager::ResourceGroupManager()
    : mWorldGroupName(DEFAULT_RESOURCE_GROUP_NAME), mLoadingListener(nullptr), mCurrentGroup(nullptr)
{
    // Each of these goes through the normal creation, which also logs; logGroupMessage copes with
    // a log manager that does not exist yet.
    createResourceGroup(DEFAULT_RESOURCE_GROUP_NAME);
    createResourceGroup(INTERNAL_RESOURCE_GROUP_NAME);
    createResourceGroup(AUTODETECT_RESOURCE_GROUP_NAME);
}

// The map is emptied before any group is deleted, so that a lookup made while the groups release
// their resources finds no group instead of one already freed.
ResourceGroupManager::~ResourceGroupManager()
{
    ResourceGroupMap groups;
    groups.swap(mResourceGroupMap);
    mCurrentGroup = nullptr;
    for (ResourceGroupMap::value_type& entry : groups)
        delete entry.second;
}

// ---------------------------------------------------------------------------------------------------------------
// Groups

ResourceGroupManager::ResourceGroup* ResourceGroupManager::getResourceGroup(const String& name) const
{
    // Gives null for an unknown name and leaves it to the caller whether that is an error; the two
    // require methods below turn it into an exception.
    ResourceGroupMap::const_iterator it = mResourceGroupMap.find(name);
    return it != mResourceGroupMap.end() ? it->second : nullptr;
}

// Throws for an unknown group, so callers may use the result without a null check. It differs from
// requireGroupCalled in the wording of the message; `source` names the public method in the
// exception.
ResourceGroupManager::ResourceGroup* ResourceGroupManager::requireGroupNamed(
    const String& name, const char* source) const
{
    ResourceGroup* grp = getResourceGroup(name);
    if (!grp)
        VESK_THROW(Exception::EXC_ITEM_IDENTITY, "Cannot find a group named " + name, source);
    return grp;
}

ResourceGroupManager::ResourceGroup* ResourceGroupManager::requireGroupCalled(
    const String& name, const char* source) const
{
    ResourceGroup* grp = getResourceGroup(name);
    if (!grp)
        VESK_THROW(Exception::EXC_ITEM_IDENTITY, "Cannot locate a resource group called '" + name + "'", source);
    return grp;
}

// Throws if the name is taken. A new group has no locations, and it gets its scripts parsed and
// its declared resources created when it is initialised.
void ResourceGroupManager::createResourceGroup(const String& name, bool inGlobalPool)
{
    logGroupMessage("Creating resource group " + name);
    if (getResourceGroup(name))
        VESK_THROW(Exception::EXC_ITEM_IDENTITY, "Resource group with name '" + name + "' already exists!",
            "ResourceGroupManager::createResourceGroup");
    // The unique pointer frees the group if the insertion into the map throws; ownership passes to
    // the map's plain pointer once the entry is in place.
    std::unique_ptr<ResourceGroup> grp(new ResourceGroup);
    grp->name = name;
    grp->inGlobalPool = inGlobalPool;
    mResourceGroupMap.emplace(name, grp.get());
    grp.release();
}

// Scripts are parsed before the declared resources are created, so a declaration made by a script
// is still picked up in the same run. The status stays at initialising meanwhile, which keeps a
// nested request for the same group from starting it a second time.
void ResourceGroupManager::initialiseGroup(ResourceGroup* grp)
{
    grp->groupStatus = GROUP_INITIALISING;
    try {
        CurrentGroupScope<ResourceGroup> current(mCurrentGroup, grp);
        parseResourceGroupScripts(grp);
        logGroupMessage("Creating resources for group " + grp->name);
        createDeclaredResources(grp);
    }
    catch (...) {
        // A group left initialising could never be initialised again: let a later attempt start afresh.
        grp->groupStatus = GROUP_UNINITIALISED;
        throw;
    }
    grp->groupStatus = GROUP_INITIALISED;
    logGroupMessage("All done");
}

// Does nothing beyond logging for a group that is being initialised, is initialised or is loaded.
// To run the scripts again, clear the group first, which sets it back to uninitialised.
void ResourceGroupManager::initialiseResourceGroup(const String& name)
{
    logGroupMessage("Initialising resource group " + name);
    ResourceGroup* grp = requireGroupNamed(name, "ResourceGroupManager::initialiseResourceGroup");
    if (grp->groupStatus == GROUP_UNINITIALISED)
        initialiseGroup(grp);
}

// Groups created by the scripts on the way are not in the copied names, so they are left
// uninitialised by this call.
void ResourceGroupManager::initialiseAllResourceGroups()
{
    // Scripts may create or destroy groups: walk the names as they were, taking each group afresh.
    const StringVector names = getResourceGroups();
    for (const String& name : names) {
        ResourceGroup* grp = getResourceGroup(name);
        if (grp && grp->groupStatus == GROUP_UNINITIALISED)
            initialiseGroup(grp);
    }
}

// Leaves the group's status as it is, and unlike loadResourceGroup it does not initialise the
// group: with scripts not yet parsed, it prepares just the resources that already exist.
void ResourceGroupManager::prepareResourceGroup(const String& name, bool prepareMainResources, bool prepareWorldGeom)
{
    logGroupMessage("Preparing resource group '" + name + "' - Resources: " + (prepareMainResources ? "1" : "0") +
        " World Geometry: " + (prepareWorldGeom ? "1" : "0"));
    ResourceGroup* grp = requireGroupNamed(name, "ResourceGroupManager::prepareResourceGroup");
    prepareOrLoadGroup(grp, false, prepareMainResources, prepareWorldGeom);
    logGroupMessage("Finished preparing resource group " + name);
}

void ResourceGroupManager::loadResourceGroup(const String& name, bool loadMainResources, bool loadWorldGeom)
{
    logGroupMessage("Loading resource group '" + name + "' - Resources: " + (loadMainResources ? "1" : "0") +
        " World Geometry: " + (loadWorldGeom ? "1" : "0"));
    ResourceGroup* grp = requireGroupNamed(name, "ResourceGroupManager::loadResourceGroup");
    // Loading a group whose scripts were never parsed would load nothing and yet mark it loaded.
    if (grp->groupStatus == GROUP_UNINITIALISED)
        initialiseResourceGroup(name);
    // An exception from a load passes through here before the status changes, so a group whose
    // loading broke off does not count as loaded.
    prepareOrLoadGroup(grp, true, loadMainResources, loadWorldGeom);
    grp->groupStatus = GROUP_LOADED;
    logGroupMessage("Finished loading resource group " + name);
}

// Runs `announce` and then `work` once for each resource of one loading order. Say the list holds
// A and B, and loading A creates C under the same order: the first pass visits A and B, the second
// finds C, and the third finds nothing new and returns.
template <typename Announce, typename Work>
void ResourceGroupManager::visitLoadList(ResourceGroup* grp, Real order, Announce&& announce, Work&& work)
{
    // The walk takes the list as it is, again and again until it holds no entry not yet visited: resources
    // created by the loads are visited too, those removed or moved are not, and none twice. A resource that
    // left the group before its turn is another group's business now.
    //
    // Entries are held weakly and the work reaches the resource through a plain pointer: the resource
    // system's own references keep it alive, and a strong reference here would hide from the memory budget
    // and the unreferenced checks that nobody else holds it.
    std::set<std::pair<const ResourceManager*, ResourceHandle>> visited;
    // The list is looked up afresh on each pass because takeFromLoadList erases an order whose
    // list has become empty, which would leave an iterator from the previous pass dangling.
    for (;;) {
        LoadResourceOrderMap::iterator oi = grp->loadResourceOrderMap.find(order);
        if (oi == grp->loadResourceOrderMap.end())
            return;
        const std::vector<std::weak_ptr<Resource>> entries(oi->second.begin(), oi->second.end());
        bool visitedAny = false;
        for (const std::weak_ptr<Resource>& weak : entries) {
            Resource* res = nullptr;
            {
                // The strong reference lives to the end of this block and is gone before `work`
                // runs; the plain pointer is what carries on. An expired entry is skipped without
                // being marked as visited.
                const ResourcePtr strong(weak.lock());
                if (!strong || !visited.emplace(strong->getCreator(), strong->getHandle()).second)
                    continue;
                visitedAny = true;
                // By now the resource is marked as visited, so one that was moved elsewhere is
                // skipped for good in this walk, even if it comes back to the group later.
                if (strong->getGroup() != grp->name)
                    continue;
                ResourceManager* creator = strong->getCreator();
                // The manager must still know this very object under its handle. A resource that
                // was removed from its manager but is held by somebody else would otherwise still
                // be loaded.
                if (creator && creator->getByHandle(strong->getHandle()) != strong)
                    continue;
                announce(strong);
                res = strong.get();
            }
            work(res);
        }
        // Each pass that goes on has added at least one key to `visited`, so the loop ends as soon
        // as the work stops creating resources.
        if (!visitedAny)
            return;
    }
}

// Shared body of preparing and loading. The listeners get one started call, a started and ended
// pair for each resource visited, and one ended call for the group; the world geometry comes after
// all the resources.
void ResourceGroupManager::prepareOrLoadGroup(ResourceGroup* grp, bool load, bool mainResources, bool worldGeom)
{
    CurrentGroupScope<ResourceGroup> current(mCurrentGroup, grp);

    // An estimate made before any work: resources created by the loads are visited as well but are
    // not counted here, so a progress display may see more resources than announced.
    size_t resourceCount = 0;
    if (mainResources)
        for (const LoadResourceOrderMap::value_type& order : grp->loadResourceOrderMap)
            resourceCount += order.second.size();
    // Null when no geometry was asked for or none is linked to the group; both the estimate and
    // the final step hang on this one pointer.
    SceneManager* const worldScene = worldGeom ? grp->worldGeometrySceneManager : nullptr;
    if (worldScene)
        resourceCount += worldScene->estimateWorldGeometry(grp->worldGeometry);

    const String groupName = grp->name;
    if (load)
        fireListeners([&](ResourceGroupListener* l) { l->resourceGroupLoadStarted(groupName, resourceCount); });
    else
        fireListeners([&](ResourceGroupListener* l) { l->resourceGroupPrepareStarted(groupName, resourceCount); });

    if (mainResources) {
        // Each loading order's list is walked as it was when its turn came, so that resources created,
        // removed or moved by the loads neither end the walk nor are visited twice. A resource that left the
        // group before its turn (removed, or moved to another group) is another group's business now.
        //
        // The walk holds the entries weakly and calls the resource through a plain pointer: the resource
        // system's own references keep it alive, and a strong reference here would hide from the memory
        // budget that nobody else holds it.
        for (LoadResourceOrderMap::iterator oi = grp->loadResourceOrderMap.begin();
             oi != grp->loadResourceOrderMap.end();) {
            const Real order = oi->first;
            visitLoadList(
                grp, order,
                [&](const ResourcePtr& strong) {
                    if (load)
                        fireListeners([&](ResourceGroupListener* l) { l->resourceLoadStarted(strong); });
                    else
                        fireListeners([&](ResourceGroupListener* l) { l->resourcePrepareStarted(strong); });
                },
                [&](Resource* res) {
                    if (load)
                        res->load();
                    else
                        res->prepare();
                    if (load)
                        fireListeners([](ResourceGroupListener* l) { l->resourceLoadEnded(); });
                    else
                        fireListeners([](ResourceGroupListener* l) { l->resourcePrepareEnded(); });
                });
            // The iterator may have been erased by the loads, so the next order is searched by
            // value. With orders 100, 200 and 300, finishing 100 gives 200, or 150 if a load has
            // just added that one. A resource created under an order already passed is left for a
            // later call.
            oi = grp->loadResourceOrderMap.upper_bound(order);
        }
    }

    if (worldScene) {
        if (load)
            worldScene->setWorldGeometry(grp->worldGeometry);
        else
            worldScene->prepareWorldGeometry(grp->worldGeometry);
    }

    if (load)
        fireListeners([&](ResourceGroupListener* l) { l->resourceGroupLoadEnded(groupName); });
    else
        fireListeners([&](ResourceGroupListener* l) { l->resourceGroupPrepareEnded(groupName); });
}

// Unloads from the highest loading order to the lowest, the reverse of loading, so that what was
// loaded later goes first. The resources stay in the load lists and can be loaded again.
void ResourceGroupManager::unloadGroup(ResourceGroup* grp, bool reloadableOnly, bool unreferencedOnly)
{
    CurrentGroupScope<ResourceGroup> current(mCurrentGroup, grp);
    const String groupName = grp->name;

    for (LoadResourceOrderMap::reverse_iterator oi = grp->loadResourceOrderMap.rbegin();
         oi != grp->loadResourceOrderMap.rend();) {
        const Real order = oi->first;
        // A copy, as in prepareOrLoadGroup; each of its entries holds one reference of its own.
        const std::vector<ResourcePtr> entries(oi->second.begin(), oi->second.end());
        for (const ResourcePtr& res : entries) {
            // An earlier unload in this walk may have moved the resource to another group while
            // the copied list still names it.
            if (res->getGroup() != groupName)
                continue;
            if (reloadableOnly && !res->isReloadable())
                continue;
            // The 1 stands for the reference in `entries`; the loop variable is a reference to
            // that pointer and adds none. Without it, no resource would ever pass as unreferenced.
            if (unreferencedOnly && !onlyResourceSystemHolds(res, 1))
                continue;
            res->unload();
        }
        // The next lower loading order of the live map.
        LoadResourceOrderMap::iterator next = grp->loadResourceOrderMap.lower_bound(order);
        // A reverse iterator points at the element before the one it wraps. With orders 100, 200
        // and 300 and 200 just done, lower_bound gives 200 and the reverse iterator then reads
        // 100. This also works if 200 was erased meanwhile: lower_bound gives 300, and the one
        // before it is 100.
        oi = LoadResourceOrderMap::reverse_iterator(next);
    }

    // Only a loaded group goes back: one never initialised must still parse its scripts when initialised.
    if (grp->groupStatus == GROUP_LOADED)
        grp->groupStatus = GROUP_INITIALISED;
}

void ResourceGroupManager::unloadResourceGroup(const String& name, bool reloadableOnly)
{
    logGroupMessage("Unloading resource group " + name);
    ResourceGroup* grp = requireGroupNamed(name, "ResourceGroupManager::unloadResourceGroup");
    unloadGroup(grp, reloadableOnly, false);
    logGroupMessage("Finished unloading resource group " + name);
}

void ResourceGroupManager::unloadUnreferencedResourcesInGroup(const String& name, bool reloadableOnly)
{
    logGroupMessage("Unloading unused resources in resource group " + name);
    ResourceGroup* grp = requireGroupNamed(name, "ResourceGroupManager::unloadUnreferencedResourcesInGroup");
    unloadGroup(grp, reloadableOnly, true);
    logGroupMessage("Finished unloading unused resources in resource group " + name);
}

// Removes each resource of the group from its manager. The local lists keep the resources alive
// until the method returns, so the pointers stay valid even while removals set off further
// removals.
void ResourceGroupManager::dropGroupContents(ResourceGroup* grp)
{
    // Take the lists out first: every removal comes back through _notifyResourceRemoved, which then finds
    // nothing left to edit.
    LoadResourceOrderMap lists;
    lists.swap(grp->loadResourceOrderMap);
    for (LoadResourceOrderMap::value_type& order : lists) {
        for (const ResourcePtr& res : order.second) {
            ResourceManager* creator = res->getCreator();
            // An earlier removal in this loop may have taken this resource out of its manager
            // already; such an entry is simply let go with the local lists.
            if (creator && creator->getByHandle(res->getHandle()) == res)
                creator->remove(res);
        }
    }
}

// Locations, file index and declarations stay in place. Since the status goes back to
// uninitialised, the next initialisation parses the scripts and creates the declared resources
// again.
void ResourceGroupManager::clearResourceGroup(const String& name)
{
    logGroupMessage("Clearing resource group " + name);
    ResourceGroup* grp = requireGroupNamed(name, "ResourceGroupManager::clearResourceGroup");
    dropGroupContents(grp);
    grp->groupStatus = GROUP_UNINITIALISED;
    logGroupMessage("Finished clearing resource group " + name);
}

void ResourceGroupManager::destroyResourceGroup(const String& name)
{
    logGroupMessage("Destroying resource group " + name);
    ResourceGroup* grp = requireGroupNamed(name, "ResourceGroupManager::destroyResourceGroup");
    dropGroupContents(grp);
    if (mCurrentGroup == grp)
        mCurrentGroup = nullptr;
    // The entry leaves the map before the group is deleted because `name` may refer to the group's
    // own string, as the one returned by findGroupContainingResource does; after the delete it
    // could not be read.
    mResourceGroupMap.erase(name);
    delete grp;
}

// A loaded group counts as initialised too, while one in the middle of its initialisation does
// not. An unknown name throws.
bool ResourceGroupManager::isResourceGroupInitialised(const String& name) const
{
    const ResourceGroup* grp = requireGroupNamed(name, "ResourceGroupManager::isResourceGroupInitialised");
    return grp->groupStatus != GROUP_UNINITIALISED && grp->groupStatus != GROUP_INITIALISING;
}

bool ResourceGroupManager::isResourceGroupLoaded(const String& name) const
{
    return requireGroupNamed(name, "ResourceGroupManager::isResourceGroupLoaded")->groupStatus == GROUP_LOADED;
}

bool ResourceGroupManager::isResourceGroupInGlobalPool(const String& name) const
{
    return requireGroupNamed(name, "ResourceGroupManager::isResourceGroupInGlobalPool")->inGlobalPool;
}

// The lenient twin of isResourceGroupInGlobalPool: an unknown group gives false here instead of an
// exception.
bool ResourceGroupManager::_isResourceGroupInGlobalPool(const String& name) const
{
    const ResourceGroup* grp = getResourceGroup(name);
    return grp && grp->inGlobalPool;
}

bool ResourceGroupManager::resourceGroupExists(const String& name) const
{
    return getResourceGroup(name) != nullptr;
}

// Returns copies of the names, so the caller may create or destroy groups while going through
// them, as initialiseAllResourceGroups relies on.
StringVector ResourceGroupManager::getResourceGroups() const
{
    StringVector names;
    names.reserve(mResourceGroupMap.size());
    for (const ResourceGroupMap::value_type& entry : mResourceGroupMap)
        names.push_back(entry.first);
    return names;
}

void ResourceGroupManager::shutdownAll()
{
    // A manager's removal may make other managers drop resources too; the registry itself stays.
    const ResourceManagerMap managers = mResourceManagerMap;
    for (const ResourceManagerMap::value_type& entry : managers)
        entry.second->removeAll();
}

// Takes the groups in the map's order and stops at the first one that has the file, so a name
// present in several groups is found in just one of them. `foundIn` may be null and is left
// untouched when nothing is found.
ResourceGroupManager::FileLocation ResourceGroupManager::findFileInAnyGroup(
    const String& filename, const ResourceGroup** foundIn) const
{
    for (const ResourceGroupMap::value_type& entry : mResourceGroupMap) {
        FileLocation found = findFileInGroup(entry.second, filename);
        if (found) {
            if (foundIn)
                *foundIn = entry.second;
            return found;
        }
    }
    return FileLocation();
}

bool ResourceGroupManager::resourceExistsInAnyGroup(const String& filename) const
{
    return static_cast<bool>(findFileInAnyGroup(filename, nullptr));
}

// The reference returned is the group's own name and is valid as long as that group exists.
const String& ResourceGroupManager::findGroupContainingResource(const String& filename) const
{
    const ResourceGroup* grp = nullptr;
    if (!findFileInAnyGroup(filename, &grp))
        VESK_THROW(Exception::EXC_ITEM_IDENTITY,
            "Unable to derive resource group for " + filename + " automatically since the resource was not found.",
            "ResourceGroupManager::findGroupContainingResource");
    return grp->name;
}

// ---------------------------------------------------------------------------------------------------------------
// Locations

void ResourceGroupManager::addToIndex(ResourceGroup* grp, const String& filename, Archive* arch)
{
    IndexEntry& entry = grp->resourceIndex[lowerCased(filename)];
    entry.archive = arch;
    entry.fileName = filename;
}

// The archive is compared because the entry may belong to another location that holds a file of
// the same name; deleting this archive's file must not hide that one.
void ResourceGroupManager::removeFromIndex(ResourceGroup* grp, const String& filename, Archive* arch)
{
    ResourceLocationIndex::iterator it = grp->resourceIndex.find(lowerCased(filename));
    if (it != grp->resourceIndex.end() && it->second.archive == arch)
        grp->resourceIndex.erase(it);
}

void ResourceGroupManager::addResourceLocation(
    const String& name, const String& locType, const String& resGroup, bool recursive, bool readOnly)
{
    // The archive is loaded and listed before the group is looked up or created, so a location
    // that cannot be opened leaves neither a new group nor a half-filled index behind.
    Archive* arch = ArchiveManager::getSingleton().load(name, locType, readOnly);
    StringVectorPtr files = arch->find("*", recursive, false);

    ResourceGroup* grp = getResourceGroup(resGroup);
    if (!grp) {
        // An unknown group is created on the spot, outside the global pool, where most other
        // methods here throw for one.
        createResourceGroup(resGroup, false);
        grp = getResourceGroup(resGroup);
    }
    ResourceLocation loc;
    loc.archive = arch;
    loc.recursive = recursive;
    grp->locationList.push_back(loc);
    // A later location wins for a name both hold.
    for (const String& file : *files)
        addToIndex(grp, file, arch);

    logGroupMessage("Added resource location '" + name + "' of type '" + locType + "' to resource group '" + resGroup +
        "'" + (recursive ? " with recursive option" : ""));
}

// Takes out the first location with this name. A location that is not there is no error, but an
// unknown group is.
void ResourceGroupManager::removeResourceLocation(const String& name, const String& resGroup)
{
    ResourceGroup* grp = requireGroupCalled(resGroup, "ResourceGroupManager::removeResourceLocation");
    LocationList::iterator li = std::find_if(grp->locationList.begin(), grp->locationList.end(),
        [&](const ResourceLocation& loc) { return loc.archive->getName() == name; });
    if (li != grp->locationList.end()) {
        Archive* arch = li->archive;
        // The index entries of the archive go before its location does, so that the index names no
        // archive the group has stopped listing. The loop uses the iterator returned by erase, as
        // the erased one is invalid.
        for (ResourceLocationIndex::iterator it = grp->resourceIndex.begin(); it != grp->resourceIndex.end();) {
            if (it->second.archive == arch)
                it = grp->resourceIndex.erase(it);
            else
                ++it;
        }
        grp->locationList.erase(li);
    }
    logGroupMessage("Removed resource location " + name);
}

// An unknown group gives false here, while removeResourceLocation throws for one.
bool ResourceGroupManager::resourceLocationExists(const String& name, const String& resGroup) const
{
    const ResourceGroup* grp = getResourceGroup(resGroup);
    if (!grp)
        return false;
    return std::any_of(grp->locationList.begin(), grp->locationList.end(),
        [&](const ResourceLocation& loc) { return loc.archive->getName() == name; });
}

const ResourceGroupManager::LocationList& ResourceGroupManager::getResourceLocationList(const String& groupName) const
{
    return requireGroupCalled(groupName, "ResourceGroupManager::getResourceLocationList")->locationList;
}

// ---------------------------------------------------------------------------------------------------------------
// Lookups

ResourceGroupManager::FileLocation ResourceGroupManager::findFileInGroup(
    const ResourceGroup* grp, const String& filename) const
{
    FileLocation found;
    ResourceLocationIndex::const_iterator it = grp->resourceIndex.find(lowerCased(filename));
    if (it != grp->resourceIndex.end()) {
        found.archive = it->second.archive;
        // The request in its own spelling when the archive has it so (two names may differ only by case);
        // otherwise the file the index found, in the spelling the archive listed.
        if (it->second.fileName == filename || found.archive->exists(filename))
            found.fileName = filename;
        else
            found.fileName = it->second.fileName;
        return found;
    }
    // Files that listings do not show: the whole-computer folder's and memory archives'. The archives'
    // own rules decide what such a name may reach.
    if (isSpecialLookupGroup(grp->name)) {
        // The locations are asked in the order they were added and the first one that has the file
        // wins, whereas in the index the last one added wins.
        for (const ResourceLocation& loc : grp->locationList) {
            if (loc.archive->exists(filename)) {
                found.archive = loc.archive;
                found.fileName = filename;
                return found;
            }
        }
    }
    return found;
}

bool ResourceGroupManager::resourceExists(const String& group, const String& filename) const
{
    return static_cast<bool>(
        findFileInGroup(requireGroupCalled(group, "ResourceGroupManager::resourceExists"), filename));
}

int64 ResourceGroupManager::resourceModifiedTime(const String& group, const String& filename) const
{
    const FileLocation found =
        findFileInGroup(requireGroupCalled(group, "ResourceGroupManager::resourceModifiedTime"), filename);
    // Zero stands for a file that is not found, so callers cannot tell it from an archive that
    // reports zero.
    return found ? found.archive->getModifiedTime(found.fileName) : 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Files

DataStreamPtr ResourceGroupManager::openResource(
    const String& resourceName, const String& groupName, Resource* resourceBeingLoaded)
{
    return openResourceImpl(resourceName, groupName, false, resourceBeingLoaded);
}

DataStreamPtr ResourceGroupManager::openResource(
    const String& resourceName, const String& groupName, bool searchGroupsIfNotFound, Resource* resourceBeingLoaded)
{
    return openResourceImpl(resourceName, groupName, searchGroupsIfNotFound, resourceBeingLoaded);
}

// Finds the stream in three steps: the loading listener, the named group, then all groups if
// allowed. It either returns a stream or throws; a missing file is not reported by a null result.
DataStreamPtr ResourceGroupManager::openResourceImpl(
    const String& resourceName, const String& groupName, bool searchGroupsIfNotFound, Resource* resourceBeingLoaded)
{
    VESK_CHECK(!resourceName.empty(), "resourceName is empty string");

    // The listener is asked before the group is looked up, so it can supply files even for a group
    // that does not exist. A stream it supplies is returned directly, without the
    // resourceStreamReady call below.
    if (mLoadingListener) {
        DataStreamPtr stream = mLoadingListener->supplyResourceStream(resourceName, groupName, resourceBeingLoaded);
        if (stream)
            return stream;
    }

    const ResourceGroup* grp = getResourceGroup(groupName);
    if (!grp)
        VESK_THROW(Exception::EXC_ITEM_IDENTITY,
            "Cannot locate a resource group called '" + groupName + "' for resource '" + resourceName + "'",
            "ResourceGroupManager::openResource");

    FileLocation found = findFileInGroup(grp, resourceName);
    // The wider search is made when the caller asks for it, when the group is the autodetect one,
    // or when the group belongs to the global pool.
    if (!found && (searchGroupsIfNotFound || groupName == AUTODETECT_RESOURCE_GROUP_NAME || grp->inGlobalPool)) {
        const ResourceGroup* foundIn = nullptr;
        found = findFileInAnyGroup(resourceName, &foundIn);
        // The resource moves to the group that really holds its file, which comes back through
        // _notifyResourceGroupChanged if the resource reports the change. A resource of a global
        // pool group keeps its group, because sharing files across groups is normal there.
        if (found && resourceBeingLoaded && !grp->inGlobalPool)
            resourceBeingLoaded->changeGroupOwnership(foundIn->name);
    }

    DataStreamPtr stream;
    if (found)
        stream = found.archive->open(found.fileName, true);
    // An archive that listed the file but gives no stream (a memory archive whose entry went meanwhile)
    // has not found it either.
    if (!stream)
        VESK_THROW(Exception::EXC_FILE_NOT_FOUND,
            "Cannot locate resource " + resourceName + " in resource group " + groupName + ".",
            "ResourceGroupManager::openResource");

    if (mLoadingListener)
        mLoadingListener->resourceStreamReady(resourceName, groupName, resourceBeingLoaded, stream);
    return stream;
}

// Asks each archive directly and not the index, so a file held by two locations gives two streams,
// while openResource would give the one the index names. The loading listener takes no part.
std::vector<DataStreamPtr> ResourceGroupManager::openResources(const String& pattern, const String& groupName)
{
    const ResourceGroup* grp = requireGroupCalled(groupName, "ResourceGroupManager::openResources");
    std::vector<DataStreamPtr> streams;
    for (const ResourceLocation& loc : grp->locationList) {
        StringVectorPtr names = loc.archive->find(pattern, loc.recursive, false);
        for (const String& name : *names) {
            DataStreamPtr stream = loc.archive->open(name, true);
            if (stream)
                streams.push_back(stream);
        }
    }
    return streams;
}

namespace {

// Runs the query on each location and joins the results in location order. Names found in several
// locations stay in the result as often as they were found. The query has to return a list, even
// an empty one, since the result is used without a null check.
template <typename Result, typename Query>
SharedPtr<Result> gatherFromLocations(const std::list<ResourceGroupManager::ResourceLocation>& locations, Query&& query)
{
    SharedPtr<Result> all(new Result());
    for (const ResourceGroupManager::ResourceLocation& loc : locations) {
        SharedPtr<Result> part = query(loc);
        all->insert(all->end(), part->begin(), part->end());
    }
    return all;
}

} // namespace

StringVectorPtr ResourceGroupManager::listResourceNames(const String& groupName, bool dirs)
{
    const ResourceGroup* grp = requireGroupCalled(groupName, "ResourceGroupManager::listResourceNames");
    return gatherFromLocations<StringVector>(
        grp->locationList, [&](const ResourceLocation& loc) { return loc.archive->list(loc.recursive, dirs); });
}

FileInfoListPtr ResourceGroupManager::listResourceFileInfo(const String& groupName, bool dirs)
{
    const ResourceGroup* grp = requireGroupCalled(groupName, "ResourceGroupManager::listResourceFileInfo");
    return gatherFromLocations<FileInfoList>(
        grp->locationList, [&](const ResourceLocation& loc) { return loc.archive->listFileInfo(loc.recursive, dirs); });
}

StringVectorPtr ResourceGroupManager::findResourceNames(const String& groupName, const String& pattern, bool dirs)
{
    const ResourceGroup* grp = requireGroupCalled(groupName, "ResourceGroupManager::findResourceNames");
    return gatherFromLocations<StringVector>(grp->locationList,
        [&](const ResourceLocation& loc) { return loc.archive->find(pattern, loc.recursive, dirs); });
}

FileInfoListPtr ResourceGroupManager::findResourceFileInfo(const String& groupName, const String& pattern, bool dirs)
{
    const ResourceGroup* grp = requireGroupCalled(groupName, "ResourceGroupManager::findResourceFileInfo");
    return gatherFromLocations<FileInfoList>(grp->locationList,
        [&](const ResourceLocation& loc) { return loc.archive->findFileInfo(pattern, loc.recursive, dirs); });
}

// Names the locations in the order in which they were added, which is also the order
// createResource tries them in.
StringVectorPtr ResourceGroupManager::listResourceLocations(const String& groupName)
{
    const ResourceGroup* grp = requireGroupCalled(groupName, "ResourceGroupManager::listResourceLocations");
    StringVectorPtr names(new StringVector());
    for (const ResourceLocation& loc : grp->locationList)
        names->push_back(loc.archive->getName());
    return names;
}

StringVectorPtr ResourceGroupManager::findResourceLocation(const String& groupName, const String& pattern)
{
    const ResourceGroup* grp = requireGroupCalled(groupName, "ResourceGroupManager::findResourceLocation");
    StringVectorPtr names(new StringVector());
    for (const ResourceLocation& loc : grp->locationList)
        if (StringUtil::match(loc.archive->getName(), pattern, true))
            names->push_back(loc.archive->getName());
    return names;
}

// A location qualifies if its archive may be written to and its name fits the pattern; an empty
// pattern fits them all.
bool ResourceGroupManager::isWritableCandidate(const ResourceLocation& loc, const String& locationPattern)
{
    return !loc.archive->isReadOnly() &&
        (locationPattern.empty() || StringUtil::match(loc.archive->getName(), locationPattern, false));
}

// The first writable location that fits is the one used. If the file is there already and must not
// be overwritten, this throws and does not go on to a later location. The same file in a different
// location is no obstacle.
DataStreamPtr ResourceGroupManager::createResource(
    const String& filename, const String& groupName, bool overwrite, const String& locationPattern)
{
    ResourceGroup* grp = requireGroupCalled(groupName, "ResourceGroupManager::createResource");
    for (const ResourceLocation& loc : grp->locationList) {
        if (!isWritableCandidate(loc, locationPattern))
            continue;
        if (!overwrite && loc.archive->exists(filename))
            VESK_THROW(Exception::EXC_ITEM_IDENTITY, "Cannot overwrite existing file " + filename,
                "ResourceGroupManager::createResource");
        DataStreamPtr stream = loc.archive->create(filename);
        // What is created here can be opened through the group from now on.
        addToIndex(grp, filename, loc.archive);
        return stream;
    }
    VESK_THROW(Exception::EXC_ITEM_IDENTITY, "Cannot find a writable location in group " + groupName,
        "ResourceGroupManager::createResource");
}

// Deletes the file from the first writable location that has it and then stops, so a copy in a
// later location stays. If no location qualifies, nothing happens and no error is raised.
void ResourceGroupManager::deleteResource(
    const String& filename, const String& groupName, const String& locationPattern)
{
    ResourceGroup* grp = requireGroupCalled(groupName, "ResourceGroupManager::deleteResource");
    for (const ResourceLocation& loc : grp->locationList) {
        if (isWritableCandidate(loc, locationPattern) && loc.archive->exists(filename)) {
            loc.archive->remove(filename);
            removeFromIndex(grp, filename, loc.archive);
            return;
        }
    }
}

// Goes through all the writable locations that fit, unlike deleteResource, which stops after one
// file.
void ResourceGroupManager::deleteMatchingResources(
    const String& filePattern, const String& groupName, const String& locationPattern)
{
    ResourceGroup* grp = requireGroupCalled(groupName, "ResourceGroupManager::deleteMatchingResources");
    for (const ResourceLocation& loc : grp->locationList) {
        if (!isWritableCandidate(loc, locationPattern))
            continue;
        StringVectorPtr names = loc.archive->find(filePattern, true, false);
        for (const String& name : *names) {
            loc.archive->remove(name);
            removeFromIndex(grp, name, loc.archive);
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Scripts

void ResourceGroupManager::parseResourceGroupScripts(ResourceGroup* grp)
{
    logGroupMessage("Parsing scripts for resource group " + grp->name);

    // Every loader's files, collected before any is parsed: a loader's patterns in order, loaders in
    // ascending loading order.
    typedef std::pair<ScriptLoader*, FileInfoList> LoaderFiles;
    std::vector<LoaderFiles> work;
    size_t scriptCount = 0;
    for (const ScriptLoaderOrderMap::value_type& entry : mScriptLoaderOrderMap) {
        LoaderFiles files(entry.second, FileInfoList());
        for (const String& pattern : entry.second->getScriptPatterns()) {
            FileInfoListPtr found = findResourceFileInfo(grp->name, pattern);
            // A file that fits two patterns of one loader is added twice, and is then counted and
            // parsed twice.
            files.second.insert(files.second.end(), found->begin(), found->end());
        }
        scriptCount += files.second.size();
        work.push_back(std::move(files));
    }

    const String groupName = grp->name;
    fireListeners([&](ResourceGroupListener* l) { l->resourceGroupScriptingStarted(groupName, scriptCount); });

    for (LoaderFiles& loaderFiles : work) {
        for (const FileInfo& fi : loaderFiles.second) {
            // Starts as false for each file and is handed to the listeners one after another, so
            // one listener can ask for the skip and a later one can still change it.
            bool skip = false;
            fireListeners([&](ResourceGroupListener* l) { l->scriptParseStarted(fi.filename, skip); });
            if (skip) {
                logGroupMessage("Skipping script " + fi.filename);
            }
            else {
                logGroupMessage("Parsing script " + fi.filename);
                parseScriptFile(grp, loaderFiles.first, fi);
            }
            // Sent for skipped files as well, so the number of started and ended pairs agrees with
            // the count announced at the start.
            fireListeners([&](ResourceGroupListener* l) { l->scriptParseEnded(fi.filename, skip); });
        }
    }

    fireListeners([&](ResourceGroupListener* l) { l->resourceGroupScriptingEnded(groupName); });
    logGroupMessage("Finished parsing scripts for resource group " + groupName);
}

void ResourceGroupManager::parseScriptFile(ResourceGroup* grp, ScriptLoader* loader, const FileInfo& fi)
{
    // The file info names its archive read-only; the group holds the same archive as a location.
    Archive* arch = nullptr;
    // The comparison is by pointer, so this yields the writable pointer to the same archive. If a
    // script or listener has removed the location since the files were collected, nothing matches
    // and the file is quietly left out.
    for (const ResourceLocation& loc : grp->locationList)
        if (loc.archive == fi.archive)
            arch = loc.archive;
    if (!arch)
        return;

    DataStreamPtr stream = arch->open(fi.filename, true);
    if (!stream)
        return;
    // The listener may exchange or clear the stream, which is why it is tested again afterwards.
    // The null argument stands for the resource: a script is not read on behalf of one.
    if (mLoadingListener)
        mLoadingListener->resourceStreamReady(fi.filename, grp->name, nullptr, stream);
    if (!stream)
        return;
    // A small script of a folder is read into memory at once, so that the file is closed before the
    // loader starts (a loader may open other files of the folder, or the host may rewrite it).
    if (arch->getType() == "FileSystem" && stream->size() <= kScriptCopyLimit) {
        // The contents have to be copied before the file is closed. The limit is inclusive: a
        // script of exactly 1048576 bytes is copied, one byte more and the loader reads from the
        // open file.
        DataStreamPtr copy(new MemoryDataStream(stream->getName(), stream));
        stream->close();
        stream = copy;
    }
    loader->parseScript(stream, grp->name);
}

// ---------------------------------------------------------------------------------------------------------------
// Declarations

void ResourceGroupManager::declareResource(
    const String& name, const String& resourceType, const String& groupName, const NameValuePairList& loadParameters)
{
    declareResource(name, resourceType, groupName, nullptr, loadParameters);
}

// Records what to create and creates nothing yet; createDeclaredResources does that when the group
// is initialised. A declaration made after that waits until the group is cleared and initialised
// again. The loader is kept as a plain pointer, so it must live at least until then. Repeated
// names are not filtered out.
void ResourceGroupManager::declareResource(const String& name, const String& resourceType, const String& groupName,
    ManualResourceLoader* loader, const NameValuePairList& loadParameters)
{
    ResourceGroup* grp = requireGroupNamed(groupName, "ResourceGroupManager::declareResource");
    ResourceDeclaration decl;
    decl.resourceName = name;
    decl.resourceType = resourceType;
    decl.loader = loader;
    decl.parameters = loadParameters;
    grp->resourceDeclarations.push_back(decl);
}

// Removes the first declaration with this name, whatever its type. A resource already created from
// it stays, and an unknown name is ignored.
void ResourceGroupManager::undeclareResource(const String& name, const String& groupName)
{
    ResourceGroup* grp = requireGroupNamed(groupName, "ResourceGroupManager::undeclareResource");
    ResourceDeclarationList& decls = grp->resourceDeclarations;
    ResourceDeclarationList::iterator it =
        std::find_if(decls.begin(), decls.end(), [&](const ResourceDeclaration& d) { return d.resourceName == name; });
    if (it != decls.end())
        decls.erase(it);
}

const ResourceGroupManager::ResourceDeclarationList& ResourceGroupManager::getResourceDeclarationList(
    const String& groupName) const
{
    return requireGroupCalled(groupName, "ResourceGroupManager::getResourceDeclarationList")->resourceDeclarations;
}

// A declaration whose type has no registered manager throws and ends the loop; initialiseGroup
// then sets the group back to uninitialised, while the resources created up to that point remain.
void ResourceGroupManager::createDeclaredResources(ResourceGroup* grp)
{
    // The declarations may change while their resources are created (a creation hook declaring more).
    const ResourceDeclarationList decls = grp->resourceDeclarations;
    for (const ResourceDeclaration& decl : decls) {
        ResourceManager* mgr = _getResourceManager(decl.resourceType);
        // The creation reaches the group's load list through _notifyResourceCreated, once.
        mgr->createResource(decl.resourceName, grp->name, decl.loader != nullptr, decl.loader, &decl.parameters);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Registration

void ResourceGroupManager::_registerResourceManager(const String& resourceType, ResourceManager* rm)
{
    logGroupMessage("Registering ResourceManager for type " + resourceType);
    // A second manager for the same type replaces the first. The map does not own the manager,
    // which therefore has to be unregistered before it is destroyed.
    mResourceManagerMap[resourceType] = rm;
}

void ResourceGroupManager::_unregisterResourceManager(const String& resourceType)
{
    logGroupMessage("Unregistering ResourceManager for type " + resourceType);
    mResourceManagerMap.erase(resourceType);
}

ResourceManager* ResourceGroupManager::_getResourceManager(const String& resourceType) const
{
    ResourceManagerMap::const_iterator it = mResourceManagerMap.find(resourceType);
    if (it == mResourceManagerMap.end())
        VESK_THROW(Exception::EXC_ITEM_IDENTITY,
            "Cannot locate resource manager for resource type '" + resourceType + "'",
            "ResourceGroupManager::_getResourceManager");
    return it->second;
}

void ResourceGroupManager::_registerScriptLoader(ScriptLoader* su)
{
    // The order is read once, at registration. A loader that changes its order later keeps its old
    // place until it is registered again.
    mScriptLoaderOrderMap.emplace(su->getLoadingOrder(), su);
}

void ResourceGroupManager::_unregisterScriptLoader(ScriptLoader* su)
{
    // Look everywhere: the loader's order may differ from the one it was registered under.
    for (ScriptLoaderOrderMap::iterator it = mScriptLoaderOrderMap.begin(); it != mScriptLoaderOrderMap.end(); ++it) {
        if (it->second == su) {
            mScriptLoaderOrderMap.erase(it);
            return;
        }
    }
}

// Compares the text of the patterns and does no wildcard matching: a loader with the pattern
// "*.abc" is found by "*.abc" but not by "file.abc". If several loaders have the pattern, the
// first in loading order is returned.
ScriptLoader* ResourceGroupManager::_findScriptLoader(const String& pattern) const
{
    for (const ScriptLoaderOrderMap::value_type& entry : mScriptLoaderOrderMap) {
        const StringVector& patterns = entry.second->getScriptPatterns();
        if (std::find(patterns.begin(), patterns.end(), pattern) != patterns.end())
            return entry.second;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Notifications

void ResourceGroupManager::_notifyResourceCreated(ResourcePtr& res)
{
    ResourceGroup* grp =
        (mCurrentGroup && res->getGroup() == mCurrentGroup->name) ? mCurrentGroup : getResourceGroup(res->getGroup());
    if (grp)
        grp->loadResourceOrderMap[res->getCreator()->getLoadingOrder()].push_back(res);
    fireListeners([&](ResourceGroupListener* l) { l->resourceCreated(res); });
}

namespace {

/// Takes the entry of exactly this resource out of the list under the order; the taken entry, or null.
ResourcePtr takeFromLoadList(std::map<Real, std::list<ResourcePtr>>& lists, Real order, const Resource* res)
{
    // The order has to be the one the resource was filed under; under another one it is not found
    // and null comes back.
    std::map<Real, std::list<ResourcePtr>>::iterator oi = lists.find(order);
    if (oi == lists.end())
        return ResourcePtr();
    std::list<ResourcePtr>& list = oi->second;
    for (std::list<ResourcePtr>::iterator it = list.begin(); it != list.end(); ++it) {
        // Compares the object and not its name, so a different resource of the same name is left
        // alone.
        if (it->get() == res) {
            // The pointer is moved out before its node is erased, so the resource stays alive for
            // the caller even if the list held the last reference.
            ResourcePtr taken = std::move(*it);
            list.erase(it);
            // Keeps the rule that no order with an empty list stays in the map. It also means that
            // any removal can end the life of an order's iterator, which is why the walks above
            // search by order again.
            if (list.empty())
                lists.erase(oi);
            return taken;
        }
    }
    return ResourcePtr();
}

} // namespace

void ResourceGroupManager::_notifyResourceRemoved(const ResourcePtr& res)
{
    // The listeners are told first, while the resource is still in its group's load list.
    fireListeners([&](ResourceGroupListener* l) { l->resourceRemove(res); });
    ResourceGroup* grp = getResourceGroup(res->getGroup());
    if (grp && res->getCreator())
        takeFromLoadList(grp->loadResourceOrderMap, res->getCreator()->getLoadingOrder(), res.get());
}

// The resource must already carry its new group when this is called, as the target list is found
// through getGroup, while the old group comes in by name.
void ResourceGroupManager::_notifyResourceGroupChanged(const String& oldGroup, Resource* res)
{
    const Real order = res->getCreator() ? res->getCreator()->getLoadingOrder() : 0;
    ResourcePtr entry;
    if (ResourceGroup* oldGrp = getResourceGroup(oldGroup))
        entry = takeFromLoadList(oldGrp->loadResourceOrderMap, order, res);
    // Without an entry in the old list nothing is added to the new one, so a resource already
    // taken out does not slip back in. If the new group does not exist, the entry is dropped with
    // the local pointer.
    if (entry) {
        if (ResourceGroup* newGrp = getResourceGroup(res->getGroup()))
            newGrp->loadResourceOrderMap[order].push_back(entry);
    }
    // The manager is told last, when the load lists already show the move.
    if (res->getCreator())
        res->getCreator()->_notifyResourceGroupChanged(oldGroup, res);
}

// Takes all resources of one manager out of the load lists of all groups in one sweep. Entries are
// recognised by their manager and not by loading order, since managers can share an order.
void ResourceGroupManager::_notifyAllResourcesRemoved(ResourceManager* manager)
{
    LoadUnloadResourceList removed;
    for (ResourceGroupMap::value_type& entry : mResourceGroupMap) {
        LoadResourceOrderMap& lists = entry.second->loadResourceOrderMap;
        for (LoadResourceOrderMap::iterator oi = lists.begin(); oi != lists.end();) {
            LoadUnloadResourceList& list = oi->second;
            for (LoadUnloadResourceList::iterator it = list.begin(); it != list.end();) {
                // The iterator steps on before the splice, because splicing carries the node into
                // `removed`; stepping on from it afterwards would continue in the wrong list.
                // Splicing moves the node as it is, so no reference count changes, and `removed`
                // keeps the resources alive until the listeners have been told.
                LoadUnloadResourceList::iterator cur = it++;
                if ((*cur)->getCreator() == manager)
                    removed.splice(removed.end(), list, cur);
            }
            if (list.empty())
                oi = lists.erase(oi);
            else
                ++oi;
        }
    }
    // Told once the lists are consistent, so that a listener may look at the groups.
    for (const ResourcePtr& res : removed)
        fireListeners([&](ResourceGroupListener* l) { l->resourceRemove(res); });
}

// Passes a stage of world geometry loading on to the listeners; no state of the manager changes.
void ResourceGroupManager::_notifyWorldGeometryStageStarted(const String& description)
{
    fireListeners([&](ResourceGroupListener* l) { l->worldGeometryStageStarted(description); });
}

void ResourceGroupManager::_notifyWorldGeometryStageEnded()
{
    fireListeners([](ResourceGroupListener* l) { l->worldGeometryStageEnded(); });
}

// ---------------------------------------------------------------------------------------------------------------
// Listeners and world geometry

void ResourceGroupManager::addResourceGroupListener(ResourceGroupListener* l)
{
    // Duplicates are not checked: a listener added twice is told twice and must be removed twice.
    // The listener stays the caller's property and has to be removed before it is destroyed.
    mResourceGroupListenerList.push_back(l);
}

void ResourceGroupManager::removeResourceGroupListener(ResourceGroupListener* l)
{
    // Removes the first entry for this listener; one that was never added is ignored.
    std::vector<ResourceGroupListener*>::iterator it =
        std::find(mResourceGroupListenerList.begin(), mResourceGroupListenerList.end(), l);
    if (it != mResourceGroupListenerList.end())
        mResourceGroupListenerList.erase(it);
}

// Stores the name and the scene manager for prepareOrLoadGroup, which uses them when it is asked
// for world geometry. A group has one such link, and a new one replaces the old. The scene manager
// is a plain pointer, so unlink it before it is destroyed.
void ResourceGroupManager::linkWorldGeometryToResourceGroup(
    const String& group, const String& worldGeometry, SceneManager* sceneManager)
{
    ResourceGroup* grp = requireGroupCalled(group, "ResourceGroupManager::linkWorldGeometryToResourceGroup");
    grp->worldGeometry = worldGeometry;
    grp->worldGeometrySceneManager = sceneManager;
}

void ResourceGroupManager::unlinkWorldGeometryFromResourceGroup(const String& group)
{
    ResourceGroup* grp = requireGroupCalled(group, "ResourceGroupManager::unlinkWorldGeometryFromResourceGroup");
    grp->worldGeometry.clear();
    // With a null scene manager, a later load skips the geometry step even when the caller asks
    // for it. Geometry already set in the scene is not touched here.
    grp->worldGeometrySceneManager = nullptr;
}

} // namespace Vesk
