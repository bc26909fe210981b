/*
 * Keeps every resource of one manager findable by name and by handle, and keeps the memory they
 * use near a budget. A resource is entered in one name table, either the global one or that of its
 * group, and in the handle table, and the two are changed together. Creation, lookup, preparing
 * and loading build on each other, while removal ends in one shared routine that also tells the
 * group manager. Loading and unloading report sizes to a shared atomic counter, and a load or a
 * new budget may trigger unloading of unreferenced resources. Pools hold further references and
 * remove their resources from the creating manager when cleared.
 */
#include "VeskResourceManager.h"

#include "VeskException.h"
#include "VeskLogManager.h"
#include "VeskStringConverter.h"

#include <limits>

namespace Vesk {

namespace {

// Null when no group manager exists. Callers test the result, so a resource manager also works,
// and can be destroyed, without one.
ResourceGroupManager* resourceGroupManagerIfAny()
{
    return ResourceGroupManager::getSingletonPtr();
}

// Without a group manager the answer is false, so resources then go into the tables of their
// groups.
bool groupInGlobalPool(const String& group)
{
    const ResourceGroupManager* rgm = resourceGroupManagerIfAny();
    return rgm && rgm->_isResourceGroupInGlobalPool(group);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// ResourcePool

ResourceManager::ResourcePool::ResourcePool(const String& name) : mName(name)
{
}

ResourceManager::ResourcePool::~ResourcePool()
{
    clear();
}

void ResourceManager::ResourcePool::addItem(const ResourcePtr& res)
{
    mItems.push_back(res);
}

// Takes from the front while addItem appends at the back, so the oldest item comes out first. An
// empty pool gives a null pointer. The resource stays registered with its manager.
ResourcePtr ResourceManager::ResourcePool::removeItem()
{
    if (mItems.empty())
        return ResourcePtr();
    ResourcePtr res = std::move(mItems.front());
    mItems.pop_front();
    return res;
}

void ResourceManager::ResourcePool::clear()
{
    // Removing a resource notifies listeners, which may use this pool again. Working on a
    // swapped-out list keeps the loop valid, and the pool is already empty for them.
    std::list<ResourcePtr> items;
    items.swap(mItems);
    for (const ResourcePtr& res : items) {
        // Only a resource still registered is removed: the host may have removed it already, and a second
        // removal would tell the group listeners twice.
        ResourceManager* creator = res ? res->getCreator() : nullptr;
        if (creator && creator->getByHandle(res->getHandle()) == res)
            creator->remove(res);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// ResourceManager

ResourceManager::ResourceManager()
    : mMemoryBudget(std::numeric_limits<size_t>::max()), mNextHandle(1), mMemoryUsage(0), mVerbose(true), mLoadOrder(0)
{
}

ResourceManager::~ResourceManager()
{
    // Pools go first: clearing one looks up its resources by handle and removes them, which needs
    // the tables still filled.
    destroyAllResourcePools();
    removeAll();
}

void ResourceManager::parseScript(DataStreamPtr&, const String&)
{
}

ResourcePtr ResourceManager::createResource(const String& name, const String& group, bool isManual,
    ManualResourceLoader* loader, const NameValuePairList* createParams)
{
    const ResourceHandle handle = getNextHandle();
    ResourcePtr ret(createImpl(name, handle, group, isManual, loader, createParams));
    // Set before registration, so the collision listener and the creation notice see the resource
    // with its parameters.
    if (createParams)
        ret->setParameterList(*createParams);

    // addImpl takes the pointer by reference and resets it when the listener turns the new
    // resource down. The caller then gets null and no creation is announced.
    addImpl(ret);
    if (ret) {
        if (ResourceGroupManager* rgm = resourceGroupManagerIfAny())
            rgm->_notifyResourceCreated(ret);
    }
    return ret;
}

// The second value is false for a resource that was found and true when creation was tried, even
// if a refused collision left the first value null.
ResourceManager::ResourceCreateOrRetrieveResult ResourceManager::createOrRetrieve(const String& name,
    const String& group, bool isManual, ManualResourceLoader* loader, const NameValuePairList* createParams)
{
    ResourcePtr res = getResourceByName(name, group);
    if (res)
        return ResourceCreateOrRetrieveResult(res, false);
    return ResourceCreateOrRetrieveResult(createResource(name, group, isManual, loader, createParams), true);
}

ResourcePtr ResourceManager::prepare(const String& name, const String& group, bool isManual,
    ManualResourceLoader* loader, const NameValuePairList* loadParams, bool backgroundThread)
{
    // The manual flag, loader and parameters matter only if the resource is created here; one that
    // exists already is prepared with what it has.
    ResourcePtr res = createOrRetrieve(name, group, isManual, loader, loadParams).first;
    if (res)
        res->prepare(backgroundThread);
    return res;
}

ResourcePtr ResourceManager::load(const String& name, const String& group, bool isManual, ManualResourceLoader* loader,
    const NameValuePairList* loadParams, bool backgroundThread)
{
    ResourcePtr res = createOrRetrieve(name, group, isManual, loader, loadParams).first;
    if (res)
        res->load(backgroundThread);
    return res;
}

ResourceManager::ResourceMap& ResourceManager::nameTableFor(const String& group)
{
    if (groupInGlobalPool(group))
        return mResources;
    // Creates the group's table on first use, so this is for entering resources. Plain lookups use
    // find instead and leave no empty tables behind.
    return mResourcesWithGroup[group];
}

// Enters the resource in both tables or in neither. On return the pointer is either registered or
// null; a collision that stays unresolved throws.
void ResourceManager::addImpl(ResourcePtr& res)
{
    std::pair<ResourceMap::iterator, bool> inserted = nameTableFor(res->getGroup()).emplace(res->getName(), res);
    if (!inserted.second) {
        ResourceGroupManager* rgm = resourceGroupManagerIfAny();
        ResourceLoadingListener* listener = rgm ? rgm->getLoadingListener() : nullptr;
        if (listener) {
            if (!listener->resolveResourceCollision(res.get(), this)) {
                res.reset();
                return;
            }
            // The listener may have made room, or given the new resource another name or group.
            inserted = nameTableFor(res->getGroup()).emplace(res->getName(), res);
        }
        // Reached with the name still taken, either because there is no listener or because it
        // accepted the resource without freeing a place.
        if (!inserted.second) {
            const String msg = "Resource with the name " + res->getName() + " already exists.";
            if (LogManager* lm = LogManager::getSingletonPtr())
                if (lm->getDefaultLog())
                    lm->logError(msg);
            VESK_THROW(Exception::EXC_ITEM_IDENTITY, msg, "ResourceManager::add");
        }
    }

    if (!mResourcesByHandle.emplace(res->getHandle(), res).second) {
        // Leave no half-registered resource behind.
        eraseFromNameTables(res->getName(), res->getGroup(), res.get());
        VESK_THROW(Exception::EXC_ITEM_IDENTITY,
            "Resource with the handle " + StringConverter::toString(static_cast<unsigned long>(res->getHandle())) +
                " already exists.",
            "ResourceManager::add");
    }
}

// Returns whether an entry was erased. The pointer comparison matters when two resources share a
// name: removing one that was never entered must not take out the other. A group table that
// becomes empty is dropped.
bool ResourceManager::eraseFromNameTables(const String& name, const String& group, const Resource* res)
{
    // A group may have joined or left the global pool since the resource was entered, so look in both
    // places, and take only an entry of this very resource.
    ResourceWithGroupMap::iterator gi = mResourcesWithGroup.find(group);
    if (gi != mResourcesWithGroup.end()) {
        ResourceMap::iterator ri = gi->second.find(name);
        if (ri != gi->second.end() && ri->second.get() == res) {
            gi->second.erase(ri);
            if (gi->second.empty())
                mResourcesWithGroup.erase(gi);
            return true;
        }
    }
    ResourceMap::iterator ri = mResources.find(name);
    if (ri != mResources.end() && ri->second.get() == res) {
        mResources.erase(ri);
        return true;
    }
    return false;
}

void ResourceManager::removeImpl(const ResourcePtr& res)
{
    VESK_CHECK(res, "attempting to remove nullptr");

    // Keep the resource alive until the group manager has been told.
    const ResourcePtr keep = res;
    eraseFromNameTables(keep->getName(), keep->getGroup(), keep.get());
    // The handle entry is erased only if it is this resource. The notice below is sent either way,
    // so callers that may meet a resource already removed have to check first, as
    // ResourcePool::clear does.
    ResourceHandleMap::iterator hi = mResourcesByHandle.find(keep->getHandle());
    if (hi != mResourcesByHandle.end() && hi->second == keep)
        mResourcesByHandle.erase(hi);

    if (ResourceGroupManager* rgm = resourceGroupManagerIfAny())
        rgm->_notifyResourceRemoved(keep);
}

// Expects the resource to carry its new group already: the target table comes from the resource,
// the old entry from oldGroup. A resource that is not registered is ignored.
void ResourceManager::_notifyResourceGroupChanged(const String& oldGroup, Resource* res)
{
    ResourcePtr entry;
    ResourceHandleMap::iterator hi = mResourcesByHandle.find(res->getHandle());
    if (hi == mResourcesByHandle.end() || hi->second.get() != res)
        return;
    entry = hi->second;

    ResourceMap& target = nameTableFor(res->getGroup());
    ResourceMap::iterator existing = target.find(res->getName());
    if (existing != target.end()) {
        if (existing->second.get() != res && LogManager::getSingletonPtr())
            LogManager::getSingleton().logMessage("Warning: " + mResourceType + " '" + res->getName() +
                    "' moved to resource group '" + res->getGroup() +
                    "', which already holds a resource of that name; it is still found under group '" + oldGroup + "'.",
                MSG_WARNING);
        // Both groups share the global table, or the name is taken there: the entry stays where it is.
        return;
    }
    // The target table does not hold this name, so erasing the old entry cannot drop the very
    // table that target refers to.
    eraseFromNameTables(res->getName(), oldGroup, res);
    target.emplace(res->getName(), entry);
}

void ResourceManager::remove(const ResourcePtr& res)
{
    removeImpl(res);
}

void ResourceManager::remove(const String& name, const String& group)
{
    ResourcePtr res = getResourceByName(name, group);
    VESK_CHECK(res, "attempting to remove unknown resource: " + name + " in group " + group);
    removeImpl(res);
}

void ResourceManager::remove(ResourceHandle handle)
{
    ResourcePtr res = getByHandle(handle);
    VESK_CHECK(res, "attempting to remove unknown resource");
    removeImpl(res);
}

// Unloading leaves the resource registered, so it can still be found and loaded again; remove
// takes it out of the tables.
void ResourceManager::unload(const String& name, const String& group)
{
    ResourcePtr res = getResourceByName(name, group);
    VESK_CHECK(res, "attempting to unload unknown resource: " + name + " in group " + group);
    res->unload();
}

void ResourceManager::unload(ResourceHandle handle)
{
    ResourcePtr res = getByHandle(handle);
    VESK_CHECK(res, "attempting to unload unknown resource");
    res->unload();
}

// Copies the pointers so that callers can walk them while listeners add or remove resources. Each
// copy raises the use count by one, which callers pass to selected as extraRefs.
std::vector<ResourcePtr> ResourceManager::snapshot() const
{
    std::vector<ResourcePtr> all;
    all.reserve(mResourcesByHandle.size());
    for (const ResourceHandleMap::value_type& entry : mResourcesByHandle)
        all.push_back(entry.second);
    return all;
}

// Decides whether a bulk operation applies to a resource. Non-reloadable ones need their flag. For
// unreferenced ones the use count must equal the system's own references plus those of the caller:
// if the system held 3, a resource in a snapshot would count as unreferenced at exactly 4, and 5
// would mean somebody else holds it.
bool ResourceManager::selected(const ResourcePtr& res, Resource::LoadingFlags flags, long extraRefs)
{
    const bool nonReloadableToo = (flags & Resource::LOADFLAG_NON_RELOADABLE_TOO) != 0;
    const bool unreferencedOnly = (flags & Resource::LOADFLAG_UNREFERENCED_ONLY) != 0;
    if (!nonReloadableToo && !res->isReloadable())
        return false;
    return !unreferencedOnly ||
        res.useCount() == ResourceGroupManager::RESOURCE_SYSTEM_NUM_REFERENCE_COUNTS + extraRefs;
}

void ResourceManager::unloadAll(Resource::LoadingFlags flags)
{
    // Each snapshot entry holds one reference of its own.
    for (const ResourcePtr& res : snapshot())
        if (selected(res, flags, 1))
            res->unload();
}

void ResourceManager::reloadAll(Resource::LoadingFlags flags)
{
    for (const ResourcePtr& res : snapshot())
        if (selected(res, flags, 1))
            res->reload(flags);
}

void ResourceManager::removeUnreferencedResources(bool reloadableOnly)
{
    const Resource::LoadingFlags flags =
        reloadableOnly ? Resource::LOADFLAG_UNREFERENCED_ONLY : Resource::LOADFLAG_UNREFERENCED_NON_RELOADABLE_TOO;
    // An earlier removal may have made a listener remove this resource too, hence the handle
    // check. It comes after selected because getByHandle returns another reference, which would
    // spoil the count.
    for (const ResourcePtr& res : snapshot())
        if (selected(res, flags, 1) && getByHandle(res->getHandle()) == res)
            removeImpl(res);
}

void ResourceManager::removeAll()
{
    // The resources may be destroyed while the tables are emptied and unload from their destructors,
    // which comes back here: empty the tables first, then let them go.
    ResourceHandleMap byHandle;
    byHandle.swap(mResourcesByHandle);
    ResourceMap global;
    global.swap(mResources);
    ResourceWithGroupMap withGroup;
    withGroup.swap(mResourcesWithGroup);

    // The swapped-out tables are still alive here, so the group manager is told before the
    // resources are released at the end of the function.
    if (ResourceGroupManager* rgm = resourceGroupManagerIfAny())
        rgm->_notifyAllResourcesRemoved(this);
}

ResourcePtr ResourceManager::getResourceByName(const String& name, const String& groupName)
{
    // Autodetection tries the global table first, then each group table in map order, and the
    // first match wins. If several groups hold the name, the caller cannot tell which one was
    // meant.
    if (groupName == ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME) {
        ResourceMap::iterator it = mResources.find(name);
        if (it != mResources.end())
            return it->second;
        for (ResourceWithGroupMap::value_type& group : mResourcesWithGroup) {
            ResourceMap::iterator ri = group.second.find(name);
            if (ri != group.second.end())
                return ri->second;
        }
        return ResourcePtr();
    }

    if (groupInGlobalPool(groupName)) {
        ResourceMap::iterator it = mResources.find(name);
        return it != mResources.end() ? it->second : ResourcePtr();
    }

    ResourceWithGroupMap::iterator gi = mResourcesWithGroup.find(groupName);
    if (gi == mResourcesWithGroup.end())
        return ResourcePtr();
    ResourceMap::iterator ri = gi->second.find(name);
    return ri != gi->second.end() ? ri->second : ResourcePtr();
}

ResourcePtr ResourceManager::getByHandle(ResourceHandle handle)
{
    ResourceHandleMap::iterator it = mResourcesByHandle.find(handle);
    return it != mResourcesByHandle.end() ? it->second : ResourcePtr();
}

// A lower budget takes effect at once: unreferenced resources may be unloaded before this returns.
void ResourceManager::setMemoryBudget(size_t bytes)
{
    mMemoryBudget = bytes;
    checkUsage();
}

// Touching changes nothing, so checkUsage unloads in the order of the snapshot and not by last
// use.
void ResourceManager::_notifyResourceTouched(Resource*)
{
}

void ResourceManager::_notifyResourceLoaded(Resource* res)
{
    const size_t size = res->getSize();
    // Adds instead of overwriting: if 40 and then 60 bytes are reported without an unload between,
    // the resource accounts for 100, and one unload takes all of it back. Relaxed order is enough
    // because the counters publish no other data.
    res->mAccountedSize.fetch_add(size, std::memory_order_relaxed);
    mMemoryUsage.fetch_add(size, std::memory_order_relaxed);
    checkUsage();
}

void ResourceManager::_notifyResourceUnloaded(Resource* res)
{
    // Take back exactly what was added for this resource, whatever its size says now, and never go below
    // zero: a wrapped counter would look like a huge usage and empty the budget.
    const size_t amount = res->mAccountedSize.exchange(0, std::memory_order_relaxed);
    size_t current = mMemoryUsage.load(std::memory_order_relaxed);
    size_t next;
    // A failed exchange puts the latest usage into current, so next is computed afresh and no
    // concurrent change is lost. With 100 in use, taking back 30 leaves 70; with 20 in use it
    // leaves 0.
    do {
        next = current > amount ? current - amount : 0;
    } while (!mMemoryUsage.compare_exchange_weak(current, next, std::memory_order_relaxed));
}

// Unloads unreferenced, reloadable resources until usage fits the budget. This relies on unload
// reporting back through _notifyResourceUnloaded. If the remaining resources are in use or cannot
// be reloaded, usage stays above the budget.
void ResourceManager::checkUsage()
{
    if (getMemoryUsage() <= mMemoryBudget)
        return;
    // Every resource of the manager takes part, whichever group it lives in; the snapshot keeps the walk
    // valid when unloading makes listeners change the tables.
    for (const ResourcePtr& res : snapshot()) {
        if (getMemoryUsage() <= mMemoryBudget)
            break;
        if (selected(res, Resource::LOADFLAG_UNREFERENCED_ONLY, 1))
            res->unload();
    }
}

// Creates the pool on first request. The manager owns it, and the pointer stays valid until the
// pool is destroyed.
ResourceManager::ResourcePool* ResourceManager::getResourcePool(const String& name)
{
    ResourcePoolMap::iterator it = mResourcePoolMap.find(name);
    if (it == mResourcePoolMap.end())
        it = mResourcePoolMap.emplace(name, new ResourcePool(name)).first;
    return it->second;
}

void ResourceManager::destroyResourcePool(const String& name)
{
    ResourcePoolMap::iterator it = mResourcePoolMap.find(name);
    if (it == mResourcePoolMap.end())
        return;
    ResourcePool* pool = it->second;
    // Taken out of the map before deletion, because deleting the pool removes its resources and so
    // may call listeners that ask for pools.
    mResourcePoolMap.erase(it);
    delete pool;
}

void ResourceManager::destroyResourcePool(ResourcePool* pool)
{
    if (!pool)
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "Cannot destroy a null ResourcePool.",
            "ResourceManager::destroyResourcePool");
    ResourcePoolMap::iterator it = mResourcePoolMap.find(pool->getName());
    // A pool of another manager is not ours to delete.
    VESK_CHECK(it != mResourcePoolMap.end() && it->second == pool,
        "attempting to destroy a ResourcePool of another manager: " + pool->getName());
    mResourcePoolMap.erase(it);
    delete pool;
}

void ResourceManager::destroyAllResourcePools()
{
    ResourcePoolMap pools;
    pools.swap(mResourcePoolMap);
    for (ResourcePoolMap::value_type& entry : pools)
        delete entry.second;
}

} // namespace Vesk
