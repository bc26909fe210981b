/*
 * Provides a resource whose hooks only count, throw or read on request, a manager that makes such
 * resources, and a test fixture that owns both managers. Tests steer a resource through its public
 * fields, or through string parameters that two static command objects translate into those
 * fields. The manager registers itself with the resource group manager singleton as it is
 * constructed, so the singleton has to exist by then. The fixture keeps that order in SetUp and
 * reverses it in TearDown.
 */
#ifndef VESK_TEST_COUNTING_RESOURCE_H
#define VESK_TEST_COUNTING_RESOURCE_H

// A resource kind for the resource system's tests: it counts every call the resource system makes into it,
// can be told to fail, claims a chosen number of bytes when loaded and can read its file through the
// resource group manager. Its manager registers under a chosen type and loading order.

#include <VeskDataStream.h>
#include <VeskException.h>
#include <VeskResource.h>
#include <VeskResourceGroupManager.h>
#include <VeskResourceManager.h>
#include <VeskStringConverter.h>

#include "VeskTestSupport.h"

#include <atomic>
#include <functional>
#include <string>

namespace VeskTest {

class CountingResource : public Vesk::Resource {
public:
    CountingResource(Vesk::ResourceManager* creator, const Vesk::String& name, Vesk::ResourceHandle handle,
        const Vesk::String& group, bool isManual, Vesk::ManualResourceLoader* loader)
        : Vesk::Resource(creator, name, handle, group, isManual, loader)
    {
        // The dictionary receives the commands by address. They are static members, so these
        // addresses do not depend on the life of a single resource.
        createParamDictionary("CountingResource", [](Vesk::ParamDictionary& dict) {
            dict.addParameter(
                Vesk::ParameterDef("payload", "bytes claimed when loaded", Vesk::PT_UNSIGNED_LONG), &msCmdPayload);
            dict.addParameter(
                Vesk::ParameterDef("read_file", "whether loading reads the file", Vesk::PT_BOOL), &msCmdReadFile);
        });
    }
    // The unload has to start here: once the base destructor runs, a virtual call no longer
    // reaches this class's unloadImpl, and the counters and contents are gone.
    ~CountingResource() override { unload(); }

    // The counters and the two failure switches are atomic, so a test may read or flip them while
    // another thread runs a hook. The payload, readFile and contents fields have no such
    // protection and need outside ordering.
    std::atomic<int> prepareCalls{0};
    std::atomic<int> unprepareCalls{0};
    std::atomic<int> preLoadCalls{0};
    std::atomic<int> loadCalls{0};
    std::atomic<int> postLoadCalls{0};
    std::atomic<int> unloadCalls{0};
    std::atomic<bool> throwInPrepare{false};
    std::atomic<bool> throwInLoad{false};
    size_t payload = 0;
    bool readFile = false;
    /// What loading read from the file (readFile).
    std::string contents;
    /// Runs inside loadImpl, before the file is read and before a requested failure.
    std::function<void(CountingResource&)> onLoad;

protected:
    void prepareImpl() override
    {
        // Counted before the throw, so a failed attempt shows up in the count as well.
        ++prepareCalls;
        if (throwInPrepare)
            VESK_THROW(Vesk::Exception::EXC_INTERNAL_ERROR, "prepare failed", "CountingResource::prepareImpl");
    }
    void unprepareImpl() override { ++unprepareCalls; }
    void preLoadImpl() override { ++preLoadCalls; }
    void loadImpl() override
    {
        ++loadCalls;
        if (onLoad)
            onLoad(*this);
        if (readFile)
            contents = Vesk::ResourceGroupManager::getSingleton().openResource(mName, mGroup, this)->getAsString();
        // The failure comes last, so a load that throws has already been counted, has run onLoad
        // and may have filled contents.
        if (throwInLoad)
            VESK_THROW(Vesk::Exception::EXC_INTERNAL_ERROR, "load failed", "CountingResource::loadImpl");
    }
    void postLoadImpl() override { ++postLoadCalls; }
    void unloadImpl() override
    {
        ++unloadCalls;
        // Without this, a reload with readFile switched off would still show the text of the
        // earlier load.
        contents.clear();
    }

public:
    // Worked out afresh on each call, so changing payload while the resource is loaded also
    // changes the size reported from then on.
    size_t calculateSize() const override { return Vesk::Resource::calculateSize() + payload; }

private:
    class CmdPayload : public Vesk::ParamCommand {
    public:
        Vesk::String doGet(const void* target) const override
        {
            return Vesk::StringConverter::toString(
                static_cast<unsigned long>(ownerOf<CountingResource>(target).payload));
        }
        void doSet(void* target, const Vesk::String& val) override
        {
            ownerOf<CountingResource>(target).payload = Vesk::StringConverter::parseSizeT(val);
        }
    };
    class CmdReadFile : public Vesk::ParamCommand {
    public:
        Vesk::String doGet(const void* target) const override
        {
            return Vesk::StringConverter::toString(ownerOf<CountingResource>(target).readFile);
        }
        void doSet(void* target, const Vesk::String& val) override
        {
            ownerOf<CountingResource>(target).readFile = Vesk::StringConverter::parseBool(val);
        }
    };
    static CmdPayload msCmdPayload;
    static CmdReadFile msCmdReadFile;
};

typedef Vesk::SharedPtr<CountingResource> CountingResourcePtr;

class CountingResourceManager : public Vesk::ResourceManager {
public:
    explicit CountingResourceManager(const Vesk::String& type = "Counting", Vesk::Real loadingOrder = 100)
    {
        // The type must be set before registering, because it is the key the manager is registered
        // under and later unregistered by.
        mResourceType = type;
        mLoadOrder = loadingOrder;
        Vesk::ResourceGroupManager::getSingleton()._registerResourceManager(mResourceType, this);
    }
    ~CountingResourceManager() override
    {
        removeAll();
        // The pointer form allows for a group manager that is already gone; the unregistering is
        // then skipped.
        if (Vesk::ResourceGroupManager* rgm = Vesk::ResourceGroupManager::getSingletonPtr())
            rgm->_unregisterResourceManager(mResourceType);
    }

    CountingResourcePtr create(const Vesk::String& name, const Vesk::String& group, bool isManual = false,
        Vesk::ManualResourceLoader* loader = nullptr, const Vesk::NameValuePairList* params = nullptr)
    {
        // The cast is unchecked. It holds because createImpl makes nothing but CountingResource
        // objects.
        return createResource(name, group, isManual, loader, params).staticCast<CountingResource>();
    }
    CountingResourcePtr byName(const Vesk::String& name,
        const Vesk::String& group = Vesk::ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME)
    {
        return getResourceByName(name, group).staticCast<CountingResource>();
    }

    // Counts createImpl runs. It is a plain int, so resources should not be created from several
    // threads while a test relies on it.
    int created = 0;

protected:
    Vesk::Resource* createImpl(const Vesk::String& name, Vesk::ResourceHandle handle, const Vesk::String& group,
        bool isManual, Vesk::ManualResourceLoader* loader, const Vesk::NameValuePairList*) override
    {
        ++created;
        return new CountingResource(this, name, handle, group, isManual, loader);
    }
};

/// A quiet log, a resource group manager and one counting manager ("Counting", loading order 100).
class ResourceFixture : public QuietLogFixture {
protected:
    void SetUp() override
    {
        QuietLogFixture::SetUp();
        // This must come before the counting manager, whose constructor asks for the singleton.
        mRgm = new Vesk::ResourceGroupManager();
        mMgr = new CountingResourceManager();
    }
    void TearDown() override
    {
        // The counting manager goes first, so that it can still unregister itself from a living
        // group manager.
        delete mMgr;
        mMgr = nullptr;
        delete mRgm;
        mRgm = nullptr;
        QuietLogFixture::TearDown();
    }

    /// The references a caller sees on a resource held by the resource system alone and by one pointer.
    static long heldOnlyByEngineAndOnePointer()
    {
        return Vesk::ResourceGroupManager::RESOURCE_SYSTEM_NUM_REFERENCE_COUNTS + 1;
    }

    Vesk::ResourceGroupManager* mRgm = nullptr;
    CountingResourceManager* mMgr = nullptr;
};

} // namespace VeskTest

#endif
