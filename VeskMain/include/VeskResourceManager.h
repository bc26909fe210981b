#ifndef VESK_RESOURCEMANAGER_H
#define VESK_RESOURCEMANAGER_H

#include "VeskIteratorWrapper.h"
#include "VeskMemoryAllocatorConfig.h"
#include "VeskPrerequisites.h"
#include "VeskResource.h"
#include "VeskResourceGroupManager.h"
#include "VeskScriptLoader.h"

#include <atomic>
#include <list>
#include <unordered_map>
#include <utility>

namespace Vesk {

/// Creates the resources of one kind and keeps them by name and by handle, accounts for the memory of the
/// loaded ones and keeps that within an optional budget.
///
/// Resources of groups in the global pool share one name table, so their names are unique across those
/// groups; every other group has a table of its own, so the same name may live in two such groups.
///
/// Each kind derives a manager (a singleton of its own) that sets the resource type, the loading order and
/// the script patterns, provides createImpl and registers with the resource group manager. The tables are
/// not locked: they are changed from one thread at a time. The memory usage and the next handle are atomic,
/// since resources report their loads from whichever thread loaded them.
class VESK_EXPORT ResourceManager : public ScriptLoader, public AllocatedObject {
public:
    typedef std::pair<ResourcePtr, bool> ResourceCreateOrRetrieveResult;
    typedef std::unordered_map<String, ResourcePtr> ResourceMap;
    typedef std::map<String, ResourceMap> ResourceWithGroupMap;
    typedef std::unordered_map<ResourceHandle, ResourcePtr> ResourceHandleMap;
    typedef MapIterator<ResourceHandleMap> ResourceMapIterator;

    /// A named list of resources kept for reuse. The resources stay registered with their manager while
    /// they are in the pool.
    class VESK_EXPORT ResourcePool : public AllocatedObject {
    public:
        explicit ResourcePool(const String& name);
        ResourcePool(const ResourcePool&) = delete;
        ResourcePool& operator=(const ResourcePool&) = delete;
        ~ResourcePool();

        const String& getName() const { return mName; }
        void addItem(const ResourcePtr& res);
        /// The oldest resource in the pool, taken out of it; null when the pool is empty.
        ResourcePtr removeItem();
        size_t size() const { return mItems.size(); }
        /// Forgets every resource, removing each from its manager when it is still registered there.
        void clear();

    private:
        String mName;
        std::list<ResourcePtr> mItems;
    };

    ResourceManager();
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;
    /// Destroys the pools and removes every resource.
    virtual ~ResourceManager();

    const StringVector& getScriptPatterns() const override { return mScriptPatterns; }
    /// Kinds without scripts parse nothing.
    void parseScript(DataStreamPtr& stream, const String& groupName) override;
    Real getLoadingOrder() const override { return mLoadOrder; }

    /// Creates a resource of this kind in `group` and registers it; the group need not exist yet. Creation
    /// parameters are applied through the resource's text parameters (unknown names are skipped). A name
    /// already taken in the group's table throws ItemIdentityException "Resource with the name " + name +
    /// " already exists.", unless the loading listener resolves the collision; a listener that declines it
    /// makes the result null.
    ResourcePtr createResource(const String& name, const String& group, bool isManual = false,
        ManualResourceLoader* loader = nullptr, const NameValuePairList* createParams = nullptr);
    /// The resource of that name in the group, created when there is none; the flag tells which.
    ResourceCreateOrRetrieveResult createOrRetrieve(const String& name, const String& group, bool isManual = false,
        ManualResourceLoader* loader = nullptr, const NameValuePairList* createParams = nullptr);
    /// createOrRetrieve, then prepare the resource.
    ResourcePtr prepare(const String& name, const String& group, bool isManual = false,
        ManualResourceLoader* loader = nullptr, const NameValuePairList* loadParams = nullptr,
        bool backgroundThread = false);
    /// createOrRetrieve, then load the resource.
    ResourcePtr load(const String& name, const String& group, bool isManual = false,
        ManualResourceLoader* loader = nullptr, const NameValuePairList* loadParams = nullptr,
        bool backgroundThread = false);

    /// Unloads every resource that is reloadable (every one with LOADFLAG_NON_RELOADABLE_TOO), only the
    /// unreferenced ones with LOADFLAG_UNREFERENCED_ONLY.
    virtual void unloadAll(Resource::LoadingFlags flags = Resource::LOADFLAG_DEFAULT);
    /// The same selection as unloadAll, reloading each resource.
    virtual void reloadAll(Resource::LoadingFlags flags = Resource::LOADFLAG_DEFAULT);
    /// Empties every table; the resource group manager forgets them too.
    virtual void removeAll();
    /// Removes every unreferenced resource, only the reloadable ones when `reloadableOnly`.
    virtual void removeUnreferencedResources(bool reloadableOnly = true);
    /// A group in the global pool is searched in the global table, the "VeskAutodetect" group in the global
    /// table and then in every other group's table in group name order, any other group in its own table.
    /// Null when absent.
    virtual ResourcePtr getResourceByName(
        const String& name, const String& groupName = ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME);
    /// Null when absent.
    virtual ResourcePtr getByHandle(ResourceHandle handle);
    bool resourceExists(
        const String& name, const String& groupName = ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME)
    {
        return !getResourceByName(name, groupName).isNull();
    }
    bool resourceExists(ResourceHandle handle) { return !getByHandle(handle).isNull(); }
    size_t getResourceCount() const { return mResourcesByHandle.size(); }
    /// Every resource of the manager, in no particular order. The tables must not change during the walk.
    ResourceMapIterator getResourceIterator() { return ResourceMapIterator(mResourcesByHandle); }

    /// Forgets the resource; it is destroyed when its last holder lets go.
    void remove(const ResourcePtr& res);
    void remove(const String& name, const String& group);
    void remove(ResourceHandle handle);
    void unload(const String& name, const String& group);
    void unload(ResourceHandle handle);

    /// Bytes; the largest value means no budget.
    void setMemoryBudget(size_t bytes);
    size_t getMemoryBudget() const { return mMemoryBudget; }
    /// Bytes taken by the loaded resources.
    size_t getMemoryUsage() const { return mMemoryUsage.load(std::memory_order_relaxed); }

    /// Resources report here on the thread that used them; the base does nothing.
    virtual void _notifyResourceTouched(Resource* res);
    /// Adds the resource's size to the memory usage, then enforces the budget.
    virtual void _notifyResourceLoaded(Resource* res);
    /// Takes back what _notifyResourceLoaded added for the resource.
    virtual void _notifyResourceUnloaded(Resource* res);
    /// Moves the resource's name-table entry to the table of its new group. The resource group manager
    /// calls this when a resource changes group.
    void _notifyResourceGroupChanged(const String& oldGroup, Resource* res);

    /// Created on the first request.
    ResourcePool* getResourcePool(const String& name);
    /// Unknown names are ignored.
    void destroyResourcePool(const String& name);
    void destroyResourcePool(ResourcePool* pool);
    void destroyAllResourcePools();

    void setVerbose(bool v) { mVerbose = v; }
    bool getVerbose() const { return mVerbose; }
    /// The kind's name, used in logs and by the resource group manager.
    const String& getResourceType() const { return mResourceType; }

protected:
    ResourceHandle getNextHandle() { return mNextHandle.fetch_add(1, std::memory_order_relaxed); }

    /// Makes the resource object of this kind.
    virtual Resource* createImpl(const String& name, ResourceHandle handle, const String& group, bool isManual,
        ManualResourceLoader* loader, const NameValuePairList* createParams) = 0;
    /// Enters the resource into the name and handle tables. May make `res` null (see createResource).
    virtual void addImpl(ResourcePtr& res);
    /// Takes the resource out of the tables and tells the resource group manager.
    virtual void removeImpl(const ResourcePtr& res);

    /// Unloads unreferenced reloadable resources until the usage is within the budget.
    void checkUsage();

    ResourceHandleMap mResourcesByHandle;
    /// Resources of groups in the global pool.
    ResourceMap mResources;
    /// Resources of the other groups, by group.
    ResourceWithGroupMap mResourcesWithGroup;
    size_t mMemoryBudget;
    std::atomic<ResourceHandle> mNextHandle;
    std::atomic<size_t> mMemoryUsage;
    bool mVerbose;
    String mResourceType;
    Real mLoadOrder;
    StringVector mScriptPatterns;

    typedef std::map<String, ResourcePool*> ResourcePoolMap;
    ResourcePoolMap mResourcePoolMap;

private:
    /// The name table a resource of `group` belongs in, created when missing.
    ResourceMap& nameTableFor(const String& group);
    /// Takes the entry of exactly this resource out of whichever name table holds it.
    bool eraseFromNameTables(const String& name, const String& group, const Resource* res);
    /// A snapshot of every resource, so that a walk survives changes the resources make to the tables.
    std::vector<ResourcePtr> snapshot() const;
    /// Whether the selection of the bulk operations takes the resource. `extraRefs` are the references the
    /// caller holds on top of the resource system's own.
    static bool selected(const ResourcePtr& res, Resource::LoadingFlags flags, long extraRefs);
};

} // namespace Vesk

#endif
