#ifndef VESK_SCENE_TEST_SUPPORT_H
#define VESK_SCENE_TEST_SUPPORT_H

// Stand-ins for the parts of the engine the scene graph talks to: a movable object with a box of its own,
// a collector that records what it is given, a camera whose visibility test is chosen by the test, and a
// Root with a quiet log.

#include <VeskCamera.h>
#include <VeskMovableObject.h>
#include <VeskMovableObjectFactory.h>
#include <VeskNode.h>
#include <VeskRenderableCollactor.h>
#include <VeskRoot.h>
#include <VeskSceneManager.h>

#include "VeskTestSupport.h"

#include "../Math/MathTestHelpers.h"

#include <deque>
#include <functional>
#include <memory>
#include <set>

namespace VeskSceneTest {

using VeskMathTest::quaternionNear;
using VeskMathTest::sameRotation;
using VeskMathTest::vectorNear;

/// A movable object with a fixed local box and bounding radius; it hands itself over as a renderable and
/// counts the calls it gets.
class BoxObject : public Vesk::MovableObject, public Vesk::Renderable {
public:
    explicit BoxObject(const Vesk::String& name,
        const Vesk::AxisAlignedBox& box = Vesk::AxisAlignedBox(-1, -1, -1, 1, 1, 1), Vesk::Real radius = 1)
        : Vesk::MovableObject(name), mBox(box), mRadius(radius)
    {
    }

    const Vesk::String& getMovableType() const override
    {
        static const Vesk::String type = "BoxObject";
        return type;
    }
    const Vesk::AxisAlignedBox& getBoundingBox() const override { return mBox; }
    Vesk::Real getBoundingRadius() const override { return mRadius; }
    void _updateRenderQueue(Vesk::RenderableCollactor* collector) override
    {
        ++updateRenderQueueCalls;
        collector->addRenderable(this);
    }
    void visitRenderables(Vesk::Renderable::Visitor* visitor, bool) override { visitor->visit(this, 0, false); }
    void _notifyMoved() override
    {
        ++movedCalls;
        Vesk::MovableObject::_notifyMoved();
    }

    // As a renderable.
    const Vesk::MaterialPtr& getMaterial() const override { return mMaterial; }
    void getRenderOperation(Vesk::RenderOperation&) override { }
    void getWorldTransforms(Vesk::Matrix4* xform) const override { *xform = _getParentNodeFullTransform(); }
    Vesk::Real getSquaredViewDepth(const Vesk::Camera*) const override { return 0; }
    const Vesk::LightList& getLights() const override { return queryLights(); }

    void setBox(const Vesk::AxisAlignedBox& box) { mBox = box; }

    int updateRenderQueueCalls = 0;
    int movedCalls = 0;

private:
    Vesk::AxisAlignedBox mBox;
    Vesk::Real mRadius;
    Vesk::MaterialPtr mMaterial;
};

/// Makes BoxObjects for scene managers under the type "BoxObject".
class BoxObjectFactory : public Vesk::MovableObjectFactory {
public:
    const Vesk::String& getType() const override
    {
        static const Vesk::String type = "BoxObject";
        return type;
    }
    Vesk::MovableObject* createInstanceImpl(const Vesk::String& name, const Vesk::NameValuePairList*) override
    {
        ++created;
        return new BoxObject(name);
    }
    void destroyInstance(Vesk::MovableObject* obj) override
    {
        ++destroyed;
        delete obj;
    }
    int created = 0;
    int destroyed = 0;
};

/// Records every renderable and every node it is handed, in order.
class RecordingCollector : public Vesk::RenderableCollactor {
public:
    struct Entry {
        Vesk::Renderable* renderable;
        int group;
        int priority;
    };
    void addRenderable(Vesk::Renderable* rend) override { entries.push_back({rend, -1, -1}); }
    void addRenderable(Vesk::Renderable* rend, Vesk::uint8 groupId) override { entries.push_back({rend, groupId, -1}); }
    void addRenderable(Vesk::Renderable* rend, Vesk::uint8 groupId, Vesk::uint16 priority) override
    {
        entries.push_back({rend, groupId, priority});
    }
    Vesk::uint8 getDefaultQueueGroup() const override { return 50; }
    Vesk::uint16 getDefaultRenderablePriority() const override { return 100; }
    void beginCollectNode(Vesk::SceneNode* node) override { nodes.push_back(node); }

    std::vector<Entry> entries;
    std::vector<Vesk::SceneNode*> nodes;
};

/// A camera whose box test is the test's: by default it sees every box except those listed as hidden.
class FakeCamera : public Vesk::Camera {
public:
    explicit FakeCamera(const Vesk::String& name, Vesk::SceneManager* sm = nullptr) : Vesk::Camera(name, sm) { }

    using Vesk::Camera::isVisible;
    bool isVisible(const Vesk::AxisAlignedBox& bound, Vesk::FrustumPlane* culledBy = nullptr) const override
    {
        ++boxTests;
        if (boxVisible)
            return boxVisible(bound);
        (void)culledBy;
        return !bound.isNull();
    }
    /// Sets the ratio a render into a viewport would have computed.
    void setPixelDisplayRatio(Vesk::Real ratio) { mPixelDisplayRatio = ratio; }

    std::function<bool(const Vesk::AxisAlignedBox&)> boxVisible;
    mutable int boxTests = 0;
};

/// Counts every notification a node gives.
class CountingNodeListener : public Vesk::Node::Listener {
public:
    void nodeUpdated(const Vesk::Node* n) override { ++updated[n]; }
    void nodeDestroyed(const Vesk::Node* n) override { destroyed.push_back(n); }
    void nodeAttached(const Vesk::Node* n) override { ++attached[n]; }
    void nodeDetached(const Vesk::Node* n) override { ++detached[n]; }
    int updates(const Vesk::Node* n) const
    {
        auto it = updated.find(n);
        return it == updated.end() ? 0 : it->second;
    }
    int totalUpdates() const
    {
        int total = 0;
        for (const auto& entry : updated)
            total += entry.second;
        return total;
    }
    std::map<const Vesk::Node*, int> updated;
    std::map<const Vesk::Node*, int> attached;
    std::map<const Vesk::Node*, int> detached;
    std::vector<const Vesk::Node*> destroyed;
};

/// A perspective frustum at the origin looking down −Z: near 1, far 100, a 90° field of view.
inline void setUpSquareCamera(Vesk::Frustum& f, Vesk::Real aspect = 1)
{
    f.setNearClipDistance(1);
    f.setFarClipDistance(100);
    f.setFOVy(Vesk::Degree(90));
    f.setAspectRatio(aspect);
}

/// A Root (with the test's quiet log manager) and a generic scene manager.
class SceneFixture : public VeskTest::QuietLogFixture {
protected:
    void SetUp() override
    {
        VeskTest::QuietLogFixture::SetUp();
        mRoot.reset(new Vesk::Root("", "", ""));
        mRoot->addMovableObjectFactory(&mBoxFactory);
        mSceneMgr = mRoot->createSceneManager();
    }
    void TearDown() override
    {
        mRoot.reset();
        VeskTest::QuietLogFixture::TearDown();
    }

    BoxObject* createBox(const Vesk::String& name)
    {
        return static_cast<BoxObject*>(mSceneMgr->createMovableObject(name, "BoxObject"));
    }

    BoxObjectFactory mBoxFactory;
    std::unique_ptr<Vesk::Root> mRoot;
    Vesk::SceneManager* mSceneMgr = nullptr;
};

} // namespace VeskSceneTest

#endif
