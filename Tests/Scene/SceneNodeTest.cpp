// Scene nodes: attached objects and their errors, world boxes, directions and tracking, visibility and the
// walks used by rendering.
#include <VeskCamera.h>
#include <VeskException.h>
#include <VeskFrameUpdateFlag.h>
#include <VeskSceneManager.h>
#include <VeskSceneNode.h>

#include "SceneTestSupport.h"

#include <algorithm>
#include <cmath>
#include <functional>

using namespace Vesk;
using VeskSceneTest::BoxObject;
using VeskSceneTest::FakeCamera;
using VeskSceneTest::quaternionNear;
using VeskSceneTest::RecordingCollector;
using VeskSceneTest::sameRotation;
using VeskSceneTest::vectorNear;
using VeskTest::expectThrowWith;

namespace VeskSceneNodeTests {

// The fixture adds a shortcut to the root node of the manager that the base fixture sets up. The
// tests build nodes below that root and then call its _update(true, false) themselves, because
// world transforms and boxes are checked after an update walk has brought them up to date.
class SceneNodeTest : public VeskSceneTest::SceneFixture {
protected:
    SceneNode* root() { return mSceneMgr->getRootSceneNode(); }
};

// One infinite or NaN component is enough to fail. It is checked apart from equality so that a
// division by zero in the direction maths shows up as itself and not just as a changed
// orientation.
bool isFiniteQuaternion(const Quaternion& q)
{
    return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}

} // namespace VeskSceneNodeTests

using VeskSceneNodeTests::isFiniteQuaternion;
using VeskSceneNodeTests::SceneNodeTest;

// ---------------------------------------------------------------------------------------------------------
// Attached objects

TEST_F(SceneNodeTest, AttachAndDetachObjects)
{
    SceneNode* node = root()->createChildSceneNode("n");
    BoxObject* first = createBox("first");
    BoxObject* second = createBox("second");
    BoxObject* third = createBox("third");
    node->attachObject(first);
    node->attachObject(second);
    node->attachObject(third);
    EXPECT_TRUE(first->isAttached());
    EXPECT_EQ(first->getParentSceneNode(), node);
    EXPECT_TRUE(first->isInScene());
    EXPECT_EQ(node->numAttachedObjects(), 3);
    EXPECT_EQ(node->getAttachedObject("second"), second);

    // The last object takes the freed place.
    EXPECT_EQ(node->detachObject(static_cast<unsigned short>(0)), first);
    // The list goes from first, second, third to third, second. Indices are therefore not stable
    // across a detach, and a caller holding an index has to look it up again.
    EXPECT_EQ(node->getAttachedObject(0), third);
    EXPECT_FALSE(first->isAttached());
    EXPECT_EQ(node->detachObject("second"), second);
    node->detachObject(third);
    EXPECT_EQ(node->numAttachedObjects(), 0);

    // Detaching an object attached to another node leaves it where it is.
    SceneNode* elsewhere = root()->createChildSceneNode("elsewhere");
    elsewhere->attachObject(first);
    // Detaching by pointer passes quietly over an object that this node does not hold, whereas
    // detaching by name throws, as AttachErrorsLeaveTheObjectUnattached expects.
    node->detachObject(first);
    EXPECT_EQ(first->getParentNode(), elsewhere);
    EXPECT_EQ(elsewhere->numAttachedObjects(), 1);
    // Destroying it later leaves no trace on that node.
    mSceneMgr->destroyMovableObject(first);
    EXPECT_EQ(elsewhere->numAttachedObjects(), 0);
}

// A node keeps its first object beside its own state and the rest out of line: through every change of
// the list, what the updates, the box and the walks reach must be exactly the attached objects.
TEST_F(SceneNodeTest, UpdatesBoxesAndWalksReachExactlyTheAttachedObjects)
{
    for (const bool named : {true, false}) {
        SCOPED_TRACE(named ? "named node" : "unnamed node");
        SceneNode* node = named ? root()->createChildSceneNode("n") : root()->createChildSceneNode();
        // The three boxes lie ten units apart along X, so leaving one out or keeping one too many
        // changes the merged box in nearly every step. They are locals and not made by the
        // manager, so the node has to let go of them before the pass ends.
        BoxObject a("a", AxisAlignedBox(0, 0, 0, 1, 1, 1));
        BoxObject b("b", AxisAlignedBox(10, 0, 0, 11, 1, 1));
        BoxObject c("c", AxisAlignedBox(20, 0, 0, 21, 1, 1));
        const std::vector<BoxObject*> all = {&a, &b, &c};

        // A step is one change to the list together with the objects expected afterwards, in list
        // order. The order counts, since it is compared directly and also decides the order in
        // which the walk delivers renderables.
        struct Step {
            const char* what;
            std::function<void()> change;
            std::vector<MovableObject*> attached;
        };
        // The steps build on each other, so they cannot be reordered alone. Detaching index 0 from
        // a, b, c moves c to the front and gives c, b. The cast there is needed: a plain 0 also
        // converts to a null pointer, which would make the overload ambiguous.
        const std::vector<Step> steps = {
            {"attach a", [&] { node->attachObject(&a); }, {&a}},
            {"attach b", [&] { node->attachObject(&b); }, {&a, &b}},
            {"attach c", [&] { node->attachObject(&c); }, {&a, &b, &c}},
            {"detach the first by index", [&] { node->detachObject(static_cast<unsigned short>(0)); }, {&c, &b}},
            {"detach b by pointer", [&] { node->detachObject(&b); }, {&c}},
            {"detach c by name", [&] { node->detachObject("c"); }, {}},
            {"attach b again", [&] { node->attachObject(&b); }, {&b}},
            {"attach a again", [&] { node->attachObject(&a); }, {&b, &a}},
            {"detach every object", [&] { node->detachAllObjects(); }, {}},
        };
        int frame = 0;
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            step.change();
            // The counts are taken after the change and before the update, so a notification sent
            // by attaching or detaching itself would not be mistaken for one sent by the walk.
            std::vector<int> movedBefore;
            for (BoxObject* obj : all)
                movedBefore.push_back(obj->movedCalls);
            // The position differs in each step, running from x = 1 to x = 9, so the node is out
            // of date each time and the update has to recompute it and tell its objects.
            node->setPosition(Real(++frame), 0, 0);
            root()->_update(true, false);

            EXPECT_EQ(node->getAttachedObjects(), step.attached);
            EXPECT_EQ(node->numAttachedObjects(), step.attached.size());
            // The box starts out null and grows by merging. In the steps that leave the list empty
            // it stays null, which is what the node must then report.
            AxisAlignedBox expected;
            for (MovableObject* obj : step.attached)
                expected.merge(obj->getWorldBoundingBox(true));
            EXPECT_EQ(node->_getWorldAABB(), expected);
            for (size_t i = 0; i < all.size(); ++i) {
                const bool attached =
                    std::find(step.attached.begin(), step.attached.end(), all[i]) != step.attached.end();
                // The difference must be exactly one for an attached object: zero would mean that
                // the walk missed it, two that it was told twice. A detached object must not be
                // told at all.
                EXPECT_EQ(all[i]->movedCalls - movedBefore[i], attached ? 1 : 0) << all[i]->getName();
                EXPECT_EQ(all[i]->getParentSceneNode(), attached ? node : nullptr) << all[i]->getName();
            }

            FakeCamera cam("cam");
            RecordingCollector collector;
            // The walk starts at the node itself, so nothing else below the root can add to what
            // the collector receives.
            node->_findVisibleObjects(&cam, &collector, false);
            std::vector<Renderable*> expectedRenderables;
            // The cast goes down to BoxObject because that is the type which is both a
            // MovableObject and a Renderable. From there the pointer converts to the Renderable
            // base, which may have a different address.
            for (MovableObject* obj : step.attached)
                expectedRenderables.push_back(static_cast<BoxObject*>(obj));
            std::vector<Renderable*> collected;
            for (const RecordingCollector::Entry& entry : collector.entries)
                collected.push_back(entry.renderable);
            EXPECT_EQ(collected, expectedRenderables);
        }
        // The out-of-line state holds everything else a node can be given, beside its objects.
        node->attachObject(&c);
        node->setProbeMask(5);
        node->setFixedYawAxis(true, Vector3::UNIT_Z);
        node->setAutoTracking(true, root(), Vector3::UNIT_X, Vector3(1, 2, 3));
        EXPECT_EQ(node->getProbeMask(), 5u);
        EXPECT_EQ(node->getAutoTrackTarget(), root());
        EXPECT_EQ(node->getAutoTrackOffset(), Vector3(1, 2, 3));
        // The object is read back after the mask, the yaw axis and the tracking have been set, so
        // none of them may have displaced it.
        EXPECT_EQ(node->getAttachedObject(0), &c);
        node->setAutoTracking(false);
        // The node is destroyed with c still attached. It must detach c on the way, or c would
        // keep a pointer to a dead node when it goes out of scope.
        mSceneMgr->destroySceneNode(node);
        EXPECT_FALSE(c.isAttached());
    }
}

TEST_F(SceneNodeTest, AttachErrorsLeaveTheObjectUnattached)
{
    SceneNode* node = root()->createChildSceneNode("n");
    SceneNode* other = root()->createChildSceneNode("other");
    BoxObject* obj = createBox("obj");
    node->attachObject(obj);
    // The refused attach must also leave the first attachment alone, so the parent is checked
    // again after the throw.
    expectThrowWith<InvalidParametersException>([&] { other->attachObject(obj); },
        "Object already attached to a SceneNode or a Bone", "SceneNode::attachObject");
    EXPECT_EQ(obj->getParentNode(), node);

    // Another object of the same name, from a second manager.
    SceneManager* sm2 = mRoot->createSceneManager();
    BoxObject* twin = static_cast<BoxObject*>(sm2->createMovableObject("obj", "BoxObject"));
    expectThrowWith<RuntimeAssertionException>([&] { node->attachObject(twin); },
        "Object was not attached because an object of the same name was already attached to this node.",
        "Vesk::SceneNode::attachObject");
    EXPECT_FALSE(twin->isAttached());

    // The node holds one object at index 0, so 1 is the first index past the end and tests the
    // boundary itself.
    expectThrowWith<InvalidParametersException>(
        [&] { node->getAttachedObject(1); }, "Object index out of bounds.", "SceneNode::getAttachedObject");
    expectThrowWith<ItemIdentityException>(
        [&] { node->getAttachedObject("none"); }, "Attached object none not found.", "SceneNode::getAttachedObject");
    expectThrowWith<InvalidParametersException>([&] { node->detachObject(static_cast<unsigned short>(4)); },
        "Object index out of bounds.", "SceneNode::getAttchedEntity");
    expectThrowWith<ItemIdentityException>(
        [&] { node->detachObject("none"); }, "Object none is not attached to this node.", "SceneNode::detachObject");
}

TEST_F(SceneNodeTest, WorldBoxCoversObjectsAndChildren)
{
    SceneNode* parent = root()->createChildSceneNode("parent", Vector3(10, 0, 0));
    SceneNode* child = parent->createChildSceneNode("child", Vector3(0, 5, 0));
    child->attachObject(createBox("b"));
    parent->setScale(2, 2, 2);
    root()->_update(true, false);

    // The parent's scale of 2 applies to the child's offset as well as to its box. The child sits
    // at (10, 0, 0) + 2 * (0, 5, 0) = (10, 10, 0), and the box of half size 1 grows to half size
    // 2, giving 8 to 12 in X and Y and -2 to 2 in Z.
    EXPECT_EQ(child->_getWorldAABB(), AxisAlignedBox(8, 8, -2, 12, 12, 2));
    EXPECT_EQ(parent->_getWorldAABB(), child->_getWorldAABB()) << "a node without objects covers its children";
    EXPECT_EQ(root()->_getWorldAABB(), child->_getWorldAABB());

    // A node with nothing below it has a null box.
    SceneNode* empty = root()->createChildSceneNode("empty");
    root()->_update(true, false);
    EXPECT_TRUE(empty->_getWorldAABB().isNull());
}

TEST_F(SceneNodeTest, WorldBoxesFollowObjectsAndChildrenComingAndGoing)
{
    SceneNode* parent = root()->createChildSceneNode("parent", Vector3(10, 0, 0));
    SceneNode* leaf = parent->createChildSceneNode("leaf", Vector3(0, 5, 0));
    BoxObject* box = createBox("b");
    leaf->attachObject(box);
    root()->_update(true, false);
    // The leaf sits at (10, 5, 0) and its box reaches one unit each way. The parent has no object
    // of its own, so its box is the same.
    EXPECT_EQ(parent->_getWorldAABB(), AxisAlignedBox(9, 4, -1, 11, 6, 1));

    // No node is moved or marked by hand here. Detaching alone has to make the next update
    // recompute the leaf and the nodes above it, or the old box would live on in them.
    leaf->detachObject(box);
    root()->_update(true, false);
    EXPECT_TRUE(leaf->_getWorldAABB().isNull());
    EXPECT_TRUE(parent->_getWorldAABB().isNull());
    EXPECT_TRUE(root()->_getWorldAABB().isNull());

    parent->attachObject(box);
    leaf->attachObject(createBox("c"));
    root()->_update(true, false);
    // The parent's own object covers (9, -1, -1) to (11, 1, 1) and the leaf's covers (9, 4, -1) to
    // (11, 6, 1). Merged they span Y from -1 to 6.
    EXPECT_EQ(parent->_getWorldAABB(), AxisAlignedBox(9, -1, -1, 11, 6, 1));

    // Without its child the parent keeps only its own object; without that too its box is null. Removing a
    // child does not mark the parent, so it is marked here.
    parent->removeChild(leaf);
    parent->needUpdate();
    root()->_update(true, false);
    EXPECT_EQ(parent->_getWorldAABB(), AxisAlignedBox(9, -1, -1, 11, 1, 1));
    parent->detachAllObjects();
    root()->_update(true, false);
    EXPECT_TRUE(parent->_getWorldAABB().isNull());
    // The leaf was unlinked from its parent, so clearing the tree would no longer reach it. The
    // manager still knows it and destroys it directly.
    mSceneMgr->destroySceneNode(leaf);
}

namespace VeskSceneNodeTests {

/// A tree where node i's children are 3i + 1 to 3i + 3, every node turned about its own axis and scaled
/// unevenly; made depth first, or all nodes first in a scrambled order and linked afterwards, so that the
/// update walk takes both of its ways through the children.
struct TurnedTree {
    // Both ways end in the same tree with the same numbering and differ in the order in which the
    // nodes are made. The local transforms are set last, when every slot of the vector is filled.
    TurnedTree(SceneManager* sceneMgr, SceneNode* root, size_t count, bool scrambled) : nodes(count)
    {
        nodes[0] = root->createChildSceneNode();
        if (scrambled) {
            std::vector<size_t> order;
            // Multiplying by 37 modulo count - 1 visits each index from 1 to count - 1 once, as
            // long as count - 1 is not a multiple of 37. With 35 nodes the order begins 4, 7, 10
            // and ends with 1. A repeated index would leave another slot null.
            for (size_t i = 1; i < count; ++i)
                order.push_back((i * 37) % (count - 1) + 1);
            for (size_t i : order)
                nodes[i] = sceneMgr->createSceneNode();
            // The division undoes the child numbering: node 12 goes below (12 - 1) / 3 = 3.
            // Linking in rising order gives each parent its children in the same order as the
            // depth first build.
            for (size_t i = 1; i < count; ++i)
                nodes[(i - 1) / 3]->addChild(nodes[i]);
        }
        else {
            makeChildren(0);
        }
        for (size_t i = 0; i < count; ++i)
            setLocal(i, 0);
    }
    // Each child's whole branch is made before its next sibling, so with 35 nodes the creation
    // order begins 1, 4, 13, 14, 15, 5. The size check ends the recursion: node 13 would have its
    // first child at 40.
    void makeChildren(size_t i)
    {
        for (size_t c = 3 * i + 1; c <= 3 * i + 3 && c < nodes.size(); ++c) {
            nodes[c] = nodes[i]->createChildSceneNode();
            makeChildren(c);
        }
    }
    // Position and orientation depend on the frame, so each frame puts a node out of date again,
    // while the scale depends on the index alone. The axis has a Y of 1 before normalising and so
    // cannot have zero length, and no scale factor reaches zero. Node 7, for example, gets the
    // scale (1.5, 0.75, 1.25).
    void setLocal(size_t i, int frame)
    {
        const Real f = Real(i) + Real(frame) * 0.5f;
        nodes[i]->setPosition(std::sin(f) * 3, std::cos(f * 1.3f) * 2, Real(i % 5) - 2);
        nodes[i]->setOrientation(
            Quaternion(Radian(f * 0.7f), Vector3(std::cos(f), 1, std::sin(f * 2)).normalisedCopy()));
        nodes[i]->setScale(1 + Real(i % 3) * 0.5f, 1 - Real(i % 2) * 0.25f, 0.5f + Real(i % 4) * 0.25f);
    }
    /// The product of local transforms from the top of the tree, made apart from the walk.
    Affine3 expectedTransform(size_t i) const
    {
        // Whole matrices are multiplied, parent on the left. An uneven scale above a turned node
        // produces shear, which a combined position, orientation and scale could not hold. For
        // node 34 the recursion climbs through 11 and 3 to 0.
        const SceneNode* n = nodes[i];
        const Affine3 local(n->getPosition(), n->getOrientation(), n->getScale());
        return i == 0 ? local : expectedTransform((i - 1) / 3) * local;
    }
    // These are plain pointers to nodes owned by the scene manager. The tree frees nothing, so the
    // test destroys the nodes through the root, after which the entries must not be used.
    std::vector<SceneNode*> nodes;
};

} // namespace VeskSceneNodeTests

using VeskSceneNodeTests::TurnedTree;

TEST_F(SceneNodeTest, EveryFullTransformIsTheProductOfTheLocalOnesAndEmptyBoxesStayNull)
{
    for (const bool scrambled : {false, true}) {
        SCOPED_TRACE(scrambled ? "made scrambled" : "made depth first");
        // 35 nodes: parents of leaves only, parents of parents, and a parent (3) whose last child (12) is a
        // leaf following two with children.
        TurnedTree tree(mSceneMgr, root(), 35, scrambled);
        // The first frame computes the transforms of a new tree. The second moves every node
        // again, so a value kept from the first frame would show.
        for (int frame = 0; frame < 2; ++frame) {
            for (size_t i = 0; i < tree.nodes.size(); ++i)
                tree.setLocal(i, frame);
            root()->_update(true, false);
            for (size_t i = 0; i < tree.nodes.size(); ++i) {
                SCOPED_TRACE(i);
                EXPECT_TRUE(
                    VeskMathTest::matrixNear(tree.nodes[i]->_getFullTransform(), tree.expectedTransform(i), 3, 1e-4f));
                EXPECT_TRUE(tree.nodes[i]->_getWorldAABB().isNull());
            }
        }

        // An object on a deep leaf, and every node moved: every node above the leaf covers it, the others
        // stay null; taken away, all are null again.
        BoxObject* box = createBox(scrambled ? "scrambled" : "depth first");
        tree.nodes[34]->attachObject(box);
        for (size_t i = 0; i < tree.nodes.size(); ++i)
            tree.setLocal(i, 2);
        root()->_update(true, false);
        const AxisAlignedBox leafBox = tree.nodes[34]->_getWorldAABB();
        // Without this assertion the comparisons that follow could pass with null boxes on both
        // sides.
        ASSERT_FALSE(leafBox.isNull());
        for (size_t i : {size_t(11), size_t(3), size_t(0)})
            EXPECT_EQ(tree.nodes[i]->_getWorldAABB(), leafBox) << i;
        // These nodes lie beside the path from 34 up to 0: 10 and 12 are siblings of 11, 33 hangs
        // below 10, and 1 is a sibling of 3. A box passed to the wrong parent during the walk
        // would turn up in one of them.
        for (size_t i : {size_t(33), size_t(12), size_t(10), size_t(1)})
            EXPECT_TRUE(tree.nodes[i]->_getWorldAABB().isNull()) << i;
        tree.nodes[34]->detachObject(box);
        for (size_t i = 0; i < tree.nodes.size(); ++i)
            tree.setLocal(i, 3);
        root()->_update(true, false);
        for (size_t i : {size_t(34), size_t(11), size_t(3), size_t(0)})
            EXPECT_TRUE(tree.nodes[i]->_getWorldAABB().isNull()) << i;
        mSceneMgr->destroyMovableObject(box);
        // The tree is cleared so that the second pass starts below a bare root and its boxes are
        // not mixed with those of the first tree.
        root()->removeAndDestroyAllChildren();
    }
}

namespace VeskSceneNodeTests {

/// Moves a node, and asks for its full transform, when the node it listens to is updated.
class MovingListener : public Node::Listener {
public:
    explicit MovingListener(SceneNode* toMove) : mToMove(toMove) { }
    void nodeUpdated(const Node*) override
    {
        // The pointer is cleared after the first call, so the node is moved once. Later updates of
        // the listened node then leave it where it is.
        if (mToMove) {
            mToMove->setPosition(0, 7, 0);
            // The result is dropped on purpose. Asking for it brings the moved parent up to date
            // while the walk is still among its children, so the walk cannot rely on a transform
            // it read before it began them.
            mToMove->_getFullTransform();
            mToMove = nullptr;
        }
    }

private:
    SceneNode* mToMove;
};

} // namespace VeskSceneNodeTests

TEST_F(SceneNodeTest, ChildrenAfterAListenerMovedTheirParentFollowItsNewTransform)
{
    SceneNode* parent = root()->createChildSceneNode("parent");
    SceneNode* first = parent->createChildSceneNode("first", Vector3(1, 0, 0));
    SceneNode* second = parent->createChildSceneNode("second", Vector3(0, 0, 1));
    VeskSceneNodeTests::MovingListener listener(parent);
    first->setListener(&listener);
    parent->setScale(2, 2, 2);
    root()->_update(true, false);

    // The parent was moved while its first child was updated; its second child is updated after that.
    EXPECT_TRUE(vectorNear(parent->_getFullTransform().getTrans(), Vector3(0, 7, 0), 0));
    // The second child's offset (0, 0, 1) is doubled by the parent's scale and added to the new
    // position (0, 7, 0), giving (0, 7, 2). A transform read before the listener ran would give
    // (0, 0, 2).
    EXPECT_TRUE(vectorNear(second->_getFullTransform().getTrans(), Vector3(0, 7, 2), 1e-6f));
    // The listener is a local and is gone before the node, so the node must not keep pointing to
    // it.
    first->setListener(nullptr);
}

namespace VeskSceneNodeTests {

/// A scene node type of its own: the walk must reach its overrides.
class CountingSceneNode : public SceneNode {
public:
    explicit CountingSceneNode(SceneManager* creator) : SceneNode(creator) { }
    // Counts visits by the walk, whether or not the node itself has changed, and then leaves the
    // work to the base class.
    void _update(bool updateChildren, bool parentHasChanged) override
    {
        ++updates;
        SceneNode::_update(updateChildren, parentHasChanged);
    }
    int updates = 0;
    // Mutable because the override that raises it, updateFromParentImpl, is const.
    mutable int recomputed = 0;

protected:
    void updateFromParentImpl() const override
    {
        ++recomputed;
        SceneNode::updateFromParentImpl();
    }
};

} // namespace VeskSceneNodeTests

using VeskSceneNodeTests::CountingSceneNode;

TEST_F(SceneNodeTest, TheWalkReachesTheOverridesOfDerivedNodeTypes)
{
    SceneNode* parent = root()->createChildSceneNode("parent");
    // The custom node lives on the stack and is unknown to the manager as one of its own, so the
    // test has to unlink it before it goes out of scope.
    CountingSceneNode custom(mSceneMgr);
    parent->addChild(&custom);
    SceneNode* below = custom.createChildSceneNode("below", Vector3(0, 1, 0));
    root()->_update(true, false);
    // The first update computes everything that is new. The counters are reset after it so that
    // they show just the two moves that follow.
    custom.updates = 0;
    custom.recomputed = 0;

    // Every node moved, and then only the custom node's child.
    parent->setPosition(3, 0, 0);
    root()->_update(true, false);
    EXPECT_EQ(custom.updates, 1);
    EXPECT_EQ(custom.recomputed, 1);
    EXPECT_TRUE(vectorNear(below->_getDerivedPosition(), Vector3(3, 1, 0), 1e-6f));
    below->setPosition(0, 2, 0);
    root()->_update(true, false);
    // The walk has to pass through the custom node to reach its child, so the visits rise to 2.
    // Its own transform is still valid, so the recompute count stays at 1.
    EXPECT_EQ(custom.updates, 2);
    EXPECT_EQ(custom.recomputed, 1);
    EXPECT_TRUE(vectorNear(below->_getFullTransform().getTrans(), Vector3(3, 2, 0), 1e-6f));

    // The custom node is cut loose on both sides before it dies: its parent must not keep it as a
    // child, and the child below it belongs to the manager and is destroyed there.
    parent->removeChild(&custom);
    custom.removeChild(below);
    mSceneMgr->destroySceneNode(below);
}

TEST_F(SceneNodeTest, MovingANodeTellsItsObjects)
{
    SceneNode* node = root()->createChildSceneNode("n");
    BoxObject* obj = createBox("obj");
    node->attachObject(obj);
    // This update settles the new node and its object, so the count taken next is a clean starting
    // point for the single move.
    root()->_update(true, false);
    const int before = obj->movedCalls;
    node->translate(Vector3(1, 0, 0));
    root()->_update(true, false);
    EXPECT_EQ(obj->movedCalls, before + 1);
}

TEST_F(SceneNodeTest, InSceneGraphFollowsTheRoot)
{
    SceneNode* loose = mSceneMgr->createSceneNode("loose");
    SceneNode* below = loose->createChildSceneNode("below");
    EXPECT_FALSE(loose->isInSceneGraph());
    EXPECT_TRUE(root()->isInSceneGraph());
    root()->addChild(loose);
    EXPECT_TRUE(loose->isInSceneGraph());
    EXPECT_TRUE(below->isInSceneGraph());
    root()->removeChild(loose);
    // Only the upper node was removed. The node below it was not touched, so the change has to be
    // passed down the branch.
    EXPECT_FALSE(below->isInSceneGraph());
}

TEST_F(SceneNodeTest, ProbeMaskPassesToUnnamedChildrenOnly)
{
    SceneNode* parent = root()->createChildSceneNode("parent");
    SceneNode* early = parent->createChildSceneNode("early");
    parent->setProbeMask(5);
    EXPECT_EQ(early->getProbeMask(), 5u) << "set on every descendant";
    // Children made after the mask was set differ by name: an unnamed one takes the parent's 5, a
    // named one starts at 0. Giving a node a name therefore also changes which probes find it.
    EXPECT_EQ(parent->createChildSceneNode()->getProbeMask(), 5u);
    EXPECT_EQ(parent->createChildSceneNode("named")->getProbeMask(), 0u);
}

TEST_F(SceneNodeTest, RemoveAndDestroyChildren)
{
    SceneNode* parent = root()->createChildSceneNode("parent");
    SceneNode* a = parent->createChildSceneNode("a");
    a->createChildSceneNode("a1")->createChildSceneNode("a11");
    parent->createChildSceneNode("b");
    SceneNode* c = parent->createChildSceneNode("c");
    EXPECT_TRUE(parent->isChildNode(mSceneMgr->getSceneNode("a11")));
    // With false the search stops at direct children, and a11 lies three levels down.
    EXPECT_FALSE(parent->isChildNode(mSceneMgr->getSceneNode("a11"), false));

    parent->removeAndDestroyChild("a");
    EXPECT_FALSE(mSceneMgr->hasSceneNode("a"));
    EXPECT_FALSE(mSceneMgr->hasSceneNode("a1"));
    EXPECT_FALSE(mSceneMgr->hasSceneNode("a11"));
    parent->removeAndDestroyChild(c);
    EXPECT_FALSE(mSceneMgr->hasSceneNode("c"));

    // The stranger is a sibling of the parent, so the call must refuse it and leave it alive. The
    // node count at the end relies on that.
    SceneNode* stranger = root()->createChildSceneNode("stranger");
    expectThrowWith<InvalidParametersException>([&] { parent->removeAndDestroyChild(stranger); },
        "Node 'stranger' is not a child of 'parent'.", "SceneNode::removeAndDestroyChild");

    parent->removeAndDestroyAllChildren();
    EXPECT_EQ(parent->numChildren(), 0);
    EXPECT_FALSE(mSceneMgr->hasSceneNode("b"));
    // The two nodes left are the parent, which lost its children but not itself, and the stranger.
    // The root is not counted in this list.
    EXPECT_EQ(mSceneMgr->getSceneNodes().size(), 2u);
}

TEST_F(SceneNodeTest, VisibilityCascades)
{
    SceneNode* parent = root()->createChildSceneNode("parent");
    SceneNode* child = parent->createChildSceneNode("child");
    BoxObject* top = createBox("top");
    BoxObject* low = createBox("low");
    parent->attachObject(top);
    child->attachObject(low);

    parent->setVisible(false, false);
    EXPECT_FALSE(top->getVisible());
    EXPECT_TRUE(low->getVisible());
    // Flipping inverts each object's own state instead of giving them one common value. The
    // objects differ at this point, so they swap: top becomes visible and low becomes hidden.
    parent->flipVisibility(true);
    EXPECT_TRUE(top->getVisible());
    EXPECT_FALSE(low->getVisible());
    parent->setVisible(true);
    EXPECT_TRUE(low->getVisible());
    parent->setDebugDisplayEnabled(true);
    EXPECT_TRUE(top->isDebugDisplayEnabled());
    EXPECT_TRUE(low->isDebugDisplayEnabled());
}

// ---------------------------------------------------------------------------------------------------------
// Direction

namespace {
struct DirectionCase {
    const char* what;
    bool fixedYaw;
    Vector3 start; // the node starts facing along this (world, from identity along −Z)
    Vector3 direction;
    // The node's local axis that has to end up along the direction.
    Vector3 facing;
};
} // namespace

TEST_F(SceneNodeTest, SetDirectionPointsTheFacingAlongTheDirection)
{
    // In the free half turn rows the direction is exactly opposite to the facing, so the shortest
    // turn has no unique axis and one has to be chosen. The choice depends on the facing: a half
    // turn about Y serves for -Z but would leave +Y where it is.
    const DirectionCase cases[] = {
        {"free, sideways", false, Vector3::NEGATIVE_UNIT_Z, Vector3(1, 0, 0), Vector3::NEGATIVE_UNIT_Z},
        {"free, up", false, Vector3::NEGATIVE_UNIT_Z, Vector3(0, 1, 0), Vector3::NEGATIVE_UNIT_Z},
        {"free, half turn", false, Vector3::NEGATIVE_UNIT_Z, Vector3(0, 0, 1), Vector3::NEGATIVE_UNIT_Z},
        {"free, half turn facing +Y", false, Vector3::NEGATIVE_UNIT_Z, Vector3(0, -1, 0), Vector3::UNIT_Y},
        {"free, half turn facing +X", false, Vector3::NEGATIVE_UNIT_Z, Vector3(-1, 0, 0), Vector3::UNIT_X},
        {"fixed yaw, sideways", true, Vector3::NEGATIVE_UNIT_Z, Vector3(1, 0, 0), Vector3::NEGATIVE_UNIT_Z},
        {"fixed yaw, behind", true, Vector3::NEGATIVE_UNIT_Z, Vector3(0, 0, 5), Vector3::NEGATIVE_UNIT_Z},
        {"fixed yaw, diagonal", true, Vector3::NEGATIVE_UNIT_Z, Vector3(1, 1, 1), Vector3::NEGATIVE_UNIT_Z},
        {"fixed yaw, facing +X", true, Vector3::NEGATIVE_UNIT_Z, Vector3(0, 0, -1), Vector3::UNIT_X},
    };
    for (const DirectionCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The node has no parent, so its local and world orientations agree and the world
        // direction can be checked directly.
        SceneNode* node = mSceneMgr->createSceneNode();
        node->setFixedYawAxis(c.fixedYaw);
        node->setDirection(c.direction, Node::TS_WORLD, c.facing);
        const Quaternion& q = node->_getDerivedOrientation();
        // Some directions, such as (0, 0, 5) and (1, 1, 1), are not of unit length. They are
        // normalised here because rotating a unit facing yields a unit vector.
        EXPECT_TRUE(vectorNear(q * c.facing, c.direction.normalisedCopy(), 1e-5f)) << q;
        if (c.fixedYaw) {
            // The node's local X stays level: no roll about the direction.
            EXPECT_NEAR((q * Vector3::UNIT_X).y, 0, 1e-5f);
        }
    }
}

TEST_F(SceneNodeTest, SetDirectionDegenerateCases)
{
    SceneNode* node = root()->createChildSceneNode("n");
    // The start is a turn of 30 degrees and not the identity, so that an orientation left alone
    // can be told from one that was reset.
    node->setOrientation(Quaternion(Degree(30), Vector3::UNIT_Y));
    const Quaternion start = node->getOrientation();

    // A zero vector changes nothing.
    node->setDirection(Vector3::ZERO);
    EXPECT_EQ(node->getOrientation(), start);

    // Straight along a fixed yaw axis: the roll is undefined, so nothing changes (and nothing is NaN).
    node->setFixedYawAxis(true, Vector3::UNIT_Y);
    node->setDirection(Vector3(0, -3, 0), Node::TS_WORLD);
    EXPECT_EQ(node->getOrientation(), start);
    node->lookAt(Vector3(0, 10, 0), Node::TS_WORLD);
    EXPECT_TRUE(isFiniteQuaternion(node->getOrientation()));
    EXPECT_EQ(node->getOrientation(), start);

    // The free half turn facing −Z is the current orientation turned half about local Y: (−y, −z, w, x).
    node->setFixedYawAxis(false);
    // Kept by value, because the expected result is built from the orientation as it was before
    // the turn.
    const Quaternion q = node->_getDerivedOrientation();
    node->setDirection(q * Vector3::UNIT_Z, Node::TS_WORLD);
    // A half turn about local Y multiplies on the right by (0, 0, 1, 0), written w, x, y, z. The
    // 30 degrees about Y, about (0.966, 0, 0.259, 0), become (-0.259, 0, 0.966, 0), which is 210
    // degrees about Y.
    EXPECT_TRUE(quaternionNear(node->getOrientation(), Quaternion(-q.y, -q.z, q.w, q.x), 1e-6f));
}

TEST_F(SceneNodeTest, SetDirectionInLocalAndParentSpace)
{
    SceneNode* parent = root()->createChildSceneNode("parent");
    parent->setOrientation(Quaternion(Degree(90), Vector3::UNIT_Y));
    SceneNode* child = parent->createChildSceneNode("child");
    // −X in the parent's frame is +Z in the world.
    child->setDirection(Vector3(-1, 0, 0), Node::TS_PARENT);
    EXPECT_TRUE(vectorNear(child->_getDerivedOrientation() * Vector3::NEGATIVE_UNIT_Z, Vector3(0, 0, 1), 1e-5f));
    // Local: relative to the node's own orientation.
    child->setDirection(Vector3(1, 0, 0), Node::TS_LOCAL);
    // The step before left the child turned half about the world's Y, so its own +X points along
    // the world's -X.
    EXPECT_TRUE(vectorNear(child->_getDerivedOrientation() * Vector3::NEGATIVE_UNIT_Z, Vector3(-1, 0, 0), 1e-5f));
    // A target point in world space.
    child->setPosition(0, 0, 0);
    child->lookAt(Vector3(0, 0, -7), Node::TS_WORLD);
    EXPECT_TRUE(vectorNear(child->_getDerivedOrientation() * Vector3::NEGATIVE_UNIT_Z, Vector3(0, 0, -1), 1e-5f));
}

TEST_F(SceneNodeTest, YawUsesTheFixedAxis)
{
    SceneNode* node = root()->createChildSceneNode("n");
    node->setOrientation(Quaternion(Degree(90), Vector3::UNIT_X));
    node->setFixedYawAxis(true, Vector3::UNIT_Z);
    node->yaw(Degree(90));
    // The fixed axis replaces local Y as the axis of the yaw, but the turn still multiplies on the
    // right, that is, in the node's own frame. With the factors swapped it would be a turn about
    // the parent's Z.
    EXPECT_TRUE(sameRotation(node->getOrientation(),
        Quaternion(Degree(90), Vector3::UNIT_X) * Quaternion(Degree(90), Vector3::UNIT_Z), 1e-6f));
}

TEST_F(SceneNodeTest, AutoTrackingFacesTheTargetAndStopsWhenItGoes)
{
    SceneNode* target = root()->createChildSceneNode("target", Vector3(10, 0, 0));
    SceneNode* tracker = root()->createChildSceneNode("tracker");
    // The offset moves the point looked at from the target's position (10, 0, 0) to (10, 0, 10).
    // The tracker stands at the origin, so that point is also its direction.
    tracker->setAutoTracking(true, target, Vector3::NEGATIVE_UNIT_Z, Vector3(0, 0, 10));
    EXPECT_EQ(mSceneMgr->getAutoTrackingSceneNodes().count(tracker), 1u);
    root()->_update(true, false);
    tracker->_autoTrack();
    EXPECT_TRUE(vectorNear(
        tracker->_getDerivedOrientation() * Vector3::NEGATIVE_UNIT_Z, Vector3(10, 0, 10).normalisedCopy(), 1e-5f));

    // A camera tracks the same target.
    Camera* cam = mSceneMgr->createCamera("cam");
    cam->setAutoTracking(true, target);

    // The target goes while a node and a camera still track it. Both must drop their pointers, and
    // the manager must drop the tracker from its set, or the next tracking pass would read a
    // destroyed node.
    mSceneMgr->destroySceneNode(target);
    EXPECT_EQ(tracker->getAutoTrackTarget(), nullptr);
    EXPECT_EQ(mSceneMgr->getAutoTrackingSceneNodes().count(tracker), 0u);
    EXPECT_EQ(cam->getAutoTrackTarget(), nullptr);
    // Tracking nothing, nothing happens.
    tracker->_autoTrack();
    cam->_autoTrack();
}

// ---------------------------------------------------------------------------------------------------------
// Walks

TEST_F(SceneNodeTest, CollectorWalkCullsWholeSubtreesAndSkipsInvisibleObjects)
{
    SceneNode* shown = root()->createChildSceneNode("shown");
    SceneNode* hidden = root()->createChildSceneNode("hidden", Vector3(100, 0, 0));
    SceneNode* belowHidden = hidden->createChildSceneNode("belowHidden");
    BoxObject* a = createBox("a");
    BoxObject* b = createBox("b");
    BoxObject* off = createBox("off");
    BoxObject* c = createBox("c");
    shown->attachObject(a);
    shown->attachObject(off);
    // The middle place goes to the object made invisible below, so the walk must skip it and carry
    // on to the next one.
    shown->attachObject(b);
    belowHidden->attachObject(c);
    off->setVisible(false);
    b->setCastShadows(false);
    root()->_update(true, false);

    FakeCamera cam("cam");
    // Taken after the update, since the fake camera recognises the hidden branch by comparing
    // boxes. The node has no object itself, so its box comes from the object of its child.
    const AxisAlignedBox hiddenBox = hidden->_getWorldAABB();
    cam.boxVisible = [&](const AxisAlignedBox& box) { return !box.isNull() && !(box == hiddenBox); };

    RecordingCollector collector;
    root()->_findVisibleObjects(&cam, &collector, false);
    // An assertion, because the entries are indexed right after it.
    ASSERT_EQ(collector.entries.size(), 2u);
    EXPECT_EQ(collector.entries[0].renderable, static_cast<Renderable*>(a));
    EXPECT_EQ(collector.entries[1].renderable, static_cast<Renderable*>(b));
    EXPECT_EQ(c->updateRenderQueueCalls, 0) << "the subtree below a culled box is not walked";
    EXPECT_TRUE(collector.nodes.empty()) << "only the ray probe begins nodes";

    // Shadow casters only.
    RecordingCollector casters;
    root()->_findVisibleObjects(&cam, &casters, true);
    // With shadow casters asked for, b drops out because its shadows were turned off, which leaves
    // a.
    ASSERT_EQ(casters.entries.size(), 1u);
    EXPECT_EQ(casters.entries[0].renderable, static_cast<Renderable*>(a));
}

TEST_F(SceneNodeTest, CollectorWalkRaisesSomethingMovedForNodesUpdatedThisFrame)
{
    SceneNode* node = root()->createChildSceneNode("n");
    node->attachObject(createBox("a"));
    FrameUpdateFlag& flag = FrameUpdateFlag::getSingleton();
    root()->_update(true, false);
    // This closes the frame in which the node was first updated. Without it that update would
    // still count for the current frame and the flag would be raised with nothing moved.
    flag.frameEnded(FrameEvent());

    FakeCamera cam("cam");
    RecordingCollector collector;
    flag.setSomethingMoved(false);
    root()->_update(true, false);
    root()->_findVisibleObjects(&cam, &collector, false);
    EXPECT_FALSE(flag.getSomethingMoved()) << "nothing moved since the last frame";

    node->translate(Vector3(1, 0, 0));
    root()->_update(true, false);
    root()->_findVisibleObjects(&cam, &collector, false);
    EXPECT_TRUE(flag.getSomethingMoved());
    // The flag belongs to a singleton shared with other tests, so it is put back.
    flag.setSomethingMoved(false);
}

TEST_F(SceneNodeTest, RayProbeWalkListsMatchingNodesWithObjects)
{
    SceneNode* withObject = root()->createChildSceneNode("withObject");
    SceneNode* empty = root()->createChildSceneNode("empty");
    SceneNode* unmasked = root()->createChildSceneNode("unmasked");
    // The ray runs down the Z axis through the origin. This branch sits 50 units above it, so its
    // nodes must stay out of the result although their masks match.
    SceneNode* missed = root()->createChildSceneNode("missed", Vector3(0, 50, 0));
    SceneNode* belowMissed = missed->createChildSceneNode("belowMissed");
    withObject->attachObject(createBox("a"));
    empty->attachObject(createBox("e"));
    unmasked->attachObject(createBox("u"));
    belowMissed->attachObject(createBox("m"));
    withObject->setProbeMask(1);
    empty->setProbeMask(1);
    empty->detachAllObjects();
    // The empty node still needs a box for the ray to hit: give it a child that is not in the mask.
    empty->createChildSceneNode("emptyChild")->attachObject(createBox("ec"));
    missed->setProbeMask(1);
    belowMissed->setProbeMask(1);
    root()->_update(true, false);

    const Ray ray(Vector3(0, 0, 10), Vector3(0, 0, -1));
    SceneNode::SceneNodeList nodes;
    RecordingCollector collector;
    root()->_findVisibleByRayProbe(ray, 1, nodes, &collector);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0], withObject);
    // Both matching nodes were begun, objects only from the one with objects.
    ASSERT_EQ(collector.nodes.size(), 2u);
    // The child that gives the empty node its box is named, so it did not take over its parent's
    // mask. Its object lies on the ray but must not be collected.
    EXPECT_EQ(collector.entries.size(), 1u);
}

TEST_F(SceneNodeTest, FindLightsAsksTheCreator)
{
    SceneNode* node = root()->createChildSceneNode("n");
    LightList lights;
    // The null entry stands for a result left from an earlier call. The list has to be cleared and
    // not appended to.
    lights.push_back(nullptr);
    node->findLights(lights, 10);
    EXPECT_TRUE(lights.empty()) << "no light is in view yet";

    // This node has no creator to ask for lights, so it must empty the list by itself and must not
    // follow the null pointer.
    SceneNode loose(nullptr, "loose");
    lights.push_back(nullptr);
    loose.findLights(lights, 10);
    EXPECT_TRUE(lights.empty());
}

TEST_F(SceneNodeTest, DebugRenderableScalesWithTheSmallestHalfSize)
{
    SceneNode* node = root()->createChildSceneNode("n");
    BoxObject* obj = createBox("big");
    obj->setBox(AxisAlignedBox(-3, -8, -5, 3, 8, 5));
    node->attachObject(obj);
    root()->_update(true, false);
    // The half sizes are 3, 8 and 5, and the smallest one sets the scale.
    EXPECT_FLOAT_EQ(node->getDebugRenderable()->getScaling(), 3);
    SceneNode* empty = root()->createChildSceneNode("empty");
    root()->_update(true, false);
    // A node with no objects has a null box and so no half size to use. The scale is then 1.
    EXPECT_FLOAT_EQ(empty->getDebugRenderable()->getScaling(), 1);
}
