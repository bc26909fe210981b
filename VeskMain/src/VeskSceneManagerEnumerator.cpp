/*
 * Keeps a registry of scene manager factories and of the live managers they made, keyed by
 * instance name. Creation and destruction both search the factories by type name, so a factory has
 * to stay registered for as long as managers of its type are to be destroyed through here. The
 * current render system is remembered and handed to existing managers as well as to later ones.
 * Factories are held as plain pointers; the default one alone is owned here.
 */
#include "VeskSceneManagerEnumerator.h"

#include "VeskException.h"
#include "VeskLogManager.h"

#include <algorithm>

VESK_DEFINE_SINGLETON(SceneManagerEnumerator)

namespace Vesk {

namespace {
// Drops the message when no LogManager exists, so factories can be registered and managers torn
// down without one.
void logEnumeratorMessage(const String& text, LogMessageLevel level = MSG_NORMAL)
{
    if (LogManager* lm = LogManager::getSingletonPtr())
        lm->logMessage(text, level);
}
} // namespace

SceneManagerEnumerator::SceneManagerEnumerator()
    : mInstanceCreateCount(0), mCurrentRenderSystem(nullptr), mDefaultFactory(new DefaultSceneManagerFactory())
{
    // The list gets a plain pointer while mDefaultFactory keeps ownership. As a member it outlives
    // the destructor's body, so it can still destroy managers there.
    addFactory(mDefaultFactory.get());
}

SceneManagerEnumerator::~SceneManagerEnumerator()
{
    // Each manager still alive goes back to the factory of its type.
    while (!mInstances.empty()) {
        // Taken afresh on each pass, because destroySceneManager erases the entry and would
        // invalidate a kept iterator.
        SceneManager* sm = mInstances.begin()->second;
        try {
            destroySceneManager(sm);
        }
        catch (const std::exception& e) {
            // destroySceneManager took it out of the instances first, so the loop goes on.
            logEnumeratorMessage(String("SceneManagerEnumerator: ") + e.what(), MSG_CRITICAL);
        }
    }
}

void SceneManagerEnumerator::addFactory(SceneManagerFactory* fact)
{
    mFactories.push_back(fact);
    mMetaDataList.push_back(&fact->getMetaData());
    logEnumeratorMessage("SceneManagerFactory for type '" + fact->getMetaData().typeName + "' registered.");
}

// A factory that isn't registered is ignored without an error. Managers it made stay in
// mInstances, but destroying them later ends in the warning of destroySceneManager unless another
// factory serves their type.
void SceneManagerEnumerator::removeFactory(SceneManagerFactory* fact)
{
    if (!fact) {
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "Cannot remove a null SceneManagerFactory.",
            "SceneManagerEnumerator::removeFactory");
    }
    auto it = std::find(mFactories.begin(), mFactories.end(), fact);
    if (it != mFactories.end())
        mFactories.erase(it);
    // Matches by address, not by type name, so another factory's metadata of the same type stays
    // listed.
    auto meta = std::find(mMetaDataList.begin(), mMetaDataList.end(), &fact->getMetaData());
    if (meta != mMetaDataList.end())
        mMetaDataList.erase(meta);
}

const SceneManagerMetaData* SceneManagerEnumerator::getMetaData(const String& typeName) const
{
    for (const SceneManagerMetaData* meta : mMetaDataList) {
        if (meta->typeName == typeName)
            return meta;
    }
    VESK_THROW(Exception::EXC_ITEM_IDENTITY, "No metadata found for scene manager of type '" + typeName + "'",
        "SceneManagerEnumerator::createSceneManager");
}

SceneManager* SceneManagerEnumerator::createSceneManager(const String& typeName, const String& instanceName)
{
    if (mInstances.count(instanceName)) {
        VESK_THROW(Exception::EXC_ITEM_IDENTITY, "SceneManager instance called '" + instanceName + "' already exists",
            "SceneManagerEnumerator::createSceneManager");
    }

    // The first match in registration order wins.
    for (SceneManagerFactory* factory : mFactories) {
        if (factory->getMetaData().typeName != typeName)
            continue;
        // With an empty name and a counter at 0, the loop tries "SceneManagerInstance1"; if that
        // is taken, it moves on to "SceneManagerInstance2".
        String name = instanceName;
        // A generated name never replaces a live manager, whatever names the host chose.
        while (name.empty() || mInstances.count(name))
            name = "SceneManagerInstance" + std::to_string(++mInstanceCreateCount);
        SceneManager* inst = factory->createInstance(name);
        if (mCurrentRenderSystem)
            inst->_setDestinationRenderSystem(mCurrentRenderSystem);
        // Keyed by the manager's own name, since destroySceneManager erases by getName().
        mInstances[inst->getName()] = inst;
        return inst;
    }

    VESK_THROW(Exception::EXC_ITEM_IDENTITY, "No factory found for scene manager of type '" + typeName + "'",
        "SceneManagerEnumerator::createSceneManager");
}

void SceneManagerEnumerator::destroySceneManager(SceneManager* sm)
{
    if (!sm) {
        VESK_THROW(Exception::EXC_INVALID_PARAMETERS, "Cannot destroy a null SceneManager.",
            "SceneManagerEnumerator::destroySceneManager");
    }
    // Must come before destroyInstance, after which sm may no longer be read.
    mInstances.erase(sm->getName());
    for (SceneManagerFactory* factory : mFactories) {
        if (factory->getMetaData().typeName == sm->getTypeName()) {
            factory->destroyInstance(sm);
            return;
        }
    }
    logEnumeratorMessage("SceneManager '" + sm->getName() + "' of type '" + sm->getTypeName() +
            "' is not destroyed: no factory of its type is registered any more.",
        MSG_WARNING);
}

SceneManager* SceneManagerEnumerator::getSceneManager(const String& instanceName) const
{
    auto it = mInstances.find(instanceName);
    if (it == mInstances.end()) {
        VESK_THROW(Exception::EXC_ITEM_IDENTITY, "SceneManager instance with name '" + instanceName + "' not found.",
            "SceneManagerEnumerator::getSceneManager");
    }
    return it->second;
}

void SceneManagerEnumerator::setRenderSystem(RenderSystem* rs)
{
    // Stored so that createSceneManager can pass it to managers made later.
    mCurrentRenderSystem = rs;
    for (auto& entry : mInstances)
        entry.second->_setDestinationRenderSystem(rs);
}

// Empties the scenes but keeps the managers registered; destroying them is left to
// destroySceneManager or the destructor.
void SceneManagerEnumerator::shutdownAll()
{
    for (auto& entry : mInstances)
        entry.second->clearScene();
}

} // namespace Vesk
