#ifndef VESK_SCENE_MANAGER_ENUMERATOR_H
#define VESK_SCENE_MANAGER_ENUMERATOR_H

#include "VeskIteratorWrapper.h"
#include "VeskSceneManager.h"
#include "VeskSingleton.h"

#include <map>
#include <memory>

namespace Vesk {

/// The type name of the generic scene manager, which is always available.
constexpr const char SMT_DEFAULT[] = "DefaultSceneManager";

/// Makes scene managers by type name through the registered SceneManagerFactory objects, and keeps every
/// live one by instance name. Root owns it. It registers the generic manager's factory itself.
class VESK_EXPORT SceneManagerEnumerator : public Singleton<SceneManagerEnumerator> {
public:
    typedef std::map<String, SceneManager*> Instances;
    typedef std::vector<const SceneManagerMetaData*> MetaDataList;
    typedef MapIterator<Instances> SceneManagerIterator;
    typedef ConstVectorIterator<MetaDataList> MetaDataIterator;

    SceneManagerEnumerator();
    /// Destroys the scene managers still alive, through their factories.
    ~SceneManagerEnumerator();

    /// Appends a factory; types are matched in registration order. The factory stays the caller's.
    void addFactory(SceneManagerFactory* fact);
    /// Forgets a factory (InvalidParametersException for null); managers it made stay.
    void removeFactory(SceneManagerFactory* fact);
    /// ItemIdentityException when no factory has that type.
    const SceneManagerMetaData* getMetaData(const String& typeName) const;
    MetaDataIterator getMetaDataIterator() const { return MetaDataIterator(mMetaDataList); }

    /// A manager of the first factory of type `typeName`. An empty instance name gets a generated one
    /// ("SceneManagerInstance" + a number) that no live manager has. ItemIdentityException when the name is
    /// taken or no factory has the type.
    SceneManager* createSceneManager(const String& typeName, const String& instanceName = String());
    /// Hands the manager to its factory (InvalidParametersException for null).
    void destroySceneManager(SceneManager* sm);
    /// ItemIdentityException when there is none of that name.
    SceneManager* getSceneManager(const String& instanceName) const;
    bool hasSceneManager(const String& instanceName) const { return mInstances.count(instanceName) != 0; }
    const Instances& getSceneManagers() const { return mInstances; }
    SceneManagerIterator getSceneManagerIterator() { return SceneManagerIterator(mInstances); }

    /// Every manager, present and future, renders through `rs`.
    void setRenderSystem(RenderSystem* rs);
    /// Clears every manager's scene (Root's shutdown).
    void shutdownAll();

private:
    typedef std::vector<SceneManagerFactory*> Factories;

    Factories mFactories;
    MetaDataList mMetaDataList;
    Instances mInstances;
    unsigned long mInstanceCreateCount;
    RenderSystem* mCurrentRenderSystem;
    std::unique_ptr<DefaultSceneManagerFactory> mDefaultFactory;
};

} // namespace Vesk

VESK_DECLARE_SINGLETON(SceneManagerEnumerator)

#endif
