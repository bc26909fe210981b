// The transform hierarchy: the lazy update protocol, derived values, the full transform, the hierarchy
// operations and their errors.
#include <VeskCamera.h>
#include <VeskException.h>
#include <VeskFrameUpdateFlag.h>
#include <VeskNode.h>

#include "SceneTestSupport.h"

#include <map>

using namespace Vesk;
using VeskSceneTest::CountingNodeListener;
using VeskSceneTest::quaternionNear;
using VeskSceneTest::vectorNear;
using VeskTest::expectThrowWith;

namespace VeskNodeTests {

/// A plain node whose children are made into a pool the test owns.
class PoolNode : public Node {
public:
    // The pool pointer is kept, not owned. It must stay valid for as long as the node may be asked
    // to create children.
    PoolNode(std::deque<std::unique_ptr<PoolNode>>* pool, const String& name) : Node(name), mPool(pool) { }

    using Node::getLastUpdateFrame;

protected:
    // Node::createChild ends up here. The new node is stored in the shared pool and handed back as
    // a raw pointer, so the pool alone deletes it. No listener is set on such a node, unlike those
    // from NodeTest::make.
    Node* createChildImpl(const String& name) override
    {
        // The pool pointer is passed on, so grandchildren land in the same pool as their
        // ancestors.
        mPool->emplace_back(new PoolNode(mPool, name));
        return mPool->back().get();
    }
    Node* createChildImpl() override { return createChildImpl(String()); }

private:
    // Not owned; in these tests it points at the fixture's mPool.
    std::deque<std::unique_ptr<PoolNode>>* mPool;
};

class NodeTest : public ::testing::Test {
protected:
    // Makes a parentless node that the fixture owns and the shared listener watches. The returned
    // pointer stays valid until its pool slot is reset or the fixture ends.
    PoolNode* make(const String& name)
    {
        mPool.emplace_back(new PoolNode(&mPool, name));
        mPool.back()->setListener(&mListener);
        return mPool.back().get();
    }
    // Linking to the parent does not move ownership: the child stays in mPool and outlives a
    // parent that is destroyed first.
    PoolNode* makeChild(PoolNode* parent, const String& name)
    {
        PoolNode* n = make(name);
        parent->addChild(n);
        return n;
    }

    /// A root with two children, each with two children:
    ///   root - a - a1, a2
    ///        - b - b1, b2
    void buildTree()
    {
        root = make("root");
        a = makeChild(root, "a");
        b = makeChild(root, "b");
        a1 = makeChild(a, "a1");
        a2 = makeChild(a, "a2");
        b1 = makeChild(b, "b1");
        b2 = makeChild(b, "b2");
        // Brings all seven nodes up to date, so that whatever a test counts later comes from its
        // own changes.
        root->_update(true, false);
        // The first update has recorded nodes of its own; without clearing them, a count such as
        // totalUpdates() == 1 could not hold.
        mListener.updated.clear();
    }

    // The listener outlives the nodes, which tell it of their destruction.
    CountingNodeListener mListener;
    // Declared after mListener and therefore destroyed before it, as members go in reverse order.
    // A slot may hold null once a test has reset it, which the search loops tolerate because they
    // only compare pointers.
    std::deque<std::unique_ptr<PoolNode>> mPool;
    PoolNode *root = nullptr, *a = nullptr, *b = nullptr, *a1 = nullptr, *a2 = nullptr, *b1 = nullptr, *b2 = nullptr;
};

} // namespace VeskNodeTests

using VeskNodeTests::NodeTest;
using VeskNodeTests::PoolNode;

// ---------------------------------------------------------------------------------------------------------
// The lazy update protocol

TEST_F(NodeTest, UpdateVisitsOnlyTheMovedBranch)
{
    buildTree();
    a1->setPosition(1, 0, 0);
    root->_update(true, false);
    // a1 alone is recomputed: its parent and grandparent are only walked through.
    EXPECT_EQ(mListener.updates(a1), 1);
    // The total rules out root and a, which lie on the path to a1, as well as the whole b branch.
    EXPECT_EQ(mListener.totalUpdates(), 1);

    // Nothing moved: nothing is recomputed.
    mListener.updated.clear();
    // The earlier update has used up the request of a1, so a second walk finds no work.
    root->_update(true, false);
    EXPECT_EQ(mListener.totalUpdates(), 0);
}

// Three changes are made in one subtree before a single update. Each affected node must be
// recomputed once, however many changes reached it.
TEST_F(NodeTest, MovingANodeRecomputesItsWholeSubtreeOnce)
{
    buildTree();
    a->setPosition(0, 2, 0);
    a1->setPosition(1, 0, 0);
    // Adds to the position set above: a ends at (0, 2, 0) + (0, 1, 0) = (0, 3, 0).
    a->translate(Vector3(0, 1, 0));
    root->_update(true, false);
    EXPECT_EQ(mListener.updates(a), 1);
    EXPECT_EQ(mListener.updates(a1), 1);
    // a2 was never touched, but its derived values depend on a, so it has to follow.
    EXPECT_EQ(mListener.updates(a2), 1);
    EXPECT_EQ(mListener.totalUpdates(), 3);
    // The local (1, 0, 0) of a1 plus the (0, 3, 0) of a gives (1, 3, 0); neither node is turned or
    // scaled.
    EXPECT_TRUE(vectorNear(a1->_getDerivedPosition(), Vector3(1, 3, 0), 1e-6f));
}

TEST_F(NodeTest, SeveralRequestsInOneParentUpdateOnlyThoseChildren)
{
    buildTree();
    a1->setPosition(1, 0, 0);
    a2->setPosition(2, 0, 0);
    a2->setPosition(3, 0, 0); // asking twice is remembered once
    // A request in the other branch, so that root has two children to visit, and b has one child
    // that asked and one that did not.
    b2->setScale(2, 2, 2);
    root->_update(true, false);
    EXPECT_EQ(mListener.updates(a1), 1);
    EXPECT_EQ(mListener.updates(a2), 1);
    EXPECT_EQ(mListener.updates(b2), 1);
    // b1 shares its parent with b2, yet b itself did not change, so a sibling's request must not
    // drag it in.
    EXPECT_EQ(mListener.updates(b1), 0);
    EXPECT_EQ(mListener.totalUpdates(), 3);
}

// A request that a child has passed up to its ancestors must be withdrawn when the child leaves
// before the update. Otherwise the ancestors would go on expecting work from a node they no longer
// hold.
TEST_F(NodeTest, RemovingARequestingChildCancelsTheRequestUpTheTree)
{
    buildTree();
    a1->setPosition(5, 0, 0);
    a->removeChild(a1);
    // a1 had been the only reason to visit a and root: no node is recomputed.
    root->_update(true, false);
    EXPECT_EQ(mListener.totalUpdates(), 0);
    // a1 is a root of its own now, updated when asked.
    a1->_update(true, false);
    // Without a parent the derived position equals the local one, hence the zero tolerance.
    EXPECT_TRUE(vectorNear(a1->_getDerivedPosition(), Vector3(5, 0, 0), 0));
}

TEST_F(NodeTest, QueuedUpdatesAreForcedAtProcessing)
{
    buildTree();
    Node::queueNeedUpdate(b1);
    // Queued a second time on purpose: the count of 1 below shows that the duplicate causes no
    // second recomputation.
    Node::queueNeedUpdate(b1);
    root->_update(true, false);
    EXPECT_EQ(mListener.totalUpdates(), 0) << "a queued node waits for processQueuedUpdates";

    // Processing turns the queue entry into an ordinary update request, which the walk from root
    // then serves. A host therefore has to process the queue before updating the tree.
    Node::processQueuedUpdates();
    root->_update(true, false);
    EXPECT_EQ(mListener.updates(b1), 1);
    EXPECT_EQ(mListener.totalUpdates(), 1);

    // Processed once: the queue is empty now.
    mListener.updated.clear();
    // The walk after this call would recompute b1 again if its entry had stayed in the queue.
    Node::processQueuedUpdates();
    root->_update(true, false);
    EXPECT_EQ(mListener.totalUpdates(), 0);
}

// The queue holds plain node pointers, so a node has to take itself out when it is destroyed. A
// second queued node shows that the rest of the queue is still served.
TEST_F(NodeTest, DestroyingAQueuedNodeTakesItOutOfTheQueue)
{
    buildTree();
    Node::queueNeedUpdate(b1);
    Node::queueNeedUpdate(a2);
    // b's subtree goes away while b1 is still queued: processing must not touch it.
    for (auto& n : mPool) {
        // Resetting the slot destroys b1 alone and leaves a null in the deque, so the loop can go
        // on without its iterators being invalidated. The nodes b and b2 live on.
        if (n.get() == b1)
            n.reset();
    }
    Node::processQueuedUpdates();
    root->_update(true, false);
    EXPECT_EQ(mListener.updates(a2), 1);
    EXPECT_EQ(mListener.totalUpdates(), 1);
    // The destructor of b1 also unlinked it from b, which leaves b2.
    EXPECT_EQ(b->numChildren(), 1);
}

// Destruction has to cut links in both directions: root must drop its pointer to a, and a1 and a2
// must drop theirs to the parent that is going.
TEST_F(NodeTest, DestroyingANodeOrphansItsChildrenAndLeavesItsParent)
{
    buildTree();
    for (auto& n : mPool) {
        // The node is found by address because the pool slots carry no names.
        if (n.get() == a)
            n.reset();
    }
    EXPECT_EQ(root->numChildren(), 1);
    EXPECT_EQ(root->getChild(0), b);
    EXPECT_EQ(a1->getParent(), nullptr);
    EXPECT_EQ(a2->getParent(), nullptr);
    // One record means that a alone was destroyed; its children belong to the pool and were merely
    // orphaned.
    ASSERT_EQ(mListener.destroyed.size(), 1u);
    // The orphans still update as roots.
    a1->setPosition(1, 1, 1);
    // With no parent left, a1 is the top of its own tree, and its local (1, 1, 1) comes out
    // unchanged as the derived position.
    a1->_update(true, false);
    EXPECT_TRUE(vectorNear(a1->_getDerivedPosition(), Vector3(1, 1, 1), 0));
}

TEST_F(NodeTest, ListenerHearsNothingAfterNodeDestroyed)
{
    // A listener that deletes itself when its node goes must not be called again by the detaching that
    // follows.
    struct SelfDeleting : Node::Listener {
        // The counter lives in the test, since the listener no longer exists when the result is
        // read.
        explicit SelfDeleting(int* calls) : mCalls(calls) { }
        void nodeDestroyed(const Node*) override
        {
            // The count goes up before the object deletes itself; no member may be touched after
            // that.
            ++*mCalls;
            delete this;
        }
        // A detach notice after the destruction would reach a deleted object. Counting here makes
        // an extra notice visible as a total above 1.
        void nodeDetached(const Node*) override { ++*mCalls; }
        int* mCalls;
    };
    int calls = 0;
    PoolNode* parent = make("parent");
    PoolNode* child = makeChild(parent, "child");
    // Replaces the shared listener for this node. Ownership rests with the listener itself, which
    // is why it needs the heap.
    child->setListener(new SelfDeleting(&calls));
    for (auto& n : mPool) {
        if (n.get() == child)
            n.reset();
    }
    // The one call is nodeDestroyed. The child was still unlinked from its parent, as the next
    // check shows, but without a notice.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(parent->numChildren(), 0);
}

// A node is stamped with the current frame number when it or something below it is recomputed, so
// a caller can tell from an ancestor's stamp that its subtree changed.
TEST_F(NodeTest, LastUpdateFrameStampsRecomputedNodesAndTheirAncestors)
{
    buildTree();
    FrameUpdateFlag& flag = FrameUpdateFlag::getSingleton();
    // Moves the frame counter on, so that stamps made from here on differ from those left by
    // buildTree.
    flag.frameEnded(FrameEvent());
    const uint32 frame = flag.getFrameCounter();
    // Read before the update, to be compared with the stamp after it.
    const uint32 beforeB = b->getLastUpdateFrame();

    a1->setPosition(1, 0, 0);
    root->_update(true, false);
    EXPECT_EQ(a1->getLastUpdateFrame(), frame);
    EXPECT_EQ(a->getLastUpdateFrame(), frame) << "a updated one of its children";
    EXPECT_EQ(root->getLastUpdateFrame(), frame);
    EXPECT_EQ(b->getLastUpdateFrame(), beforeB) << "an untouched branch keeps its stamp";
    // Guards the check before it: if both frames had the same number, b would seem untouched even
    // if it had been stamped again.
    EXPECT_NE(beforeB, frame);
}

TEST_F(NodeTest, DerivedValuesAreBroughtUpToDateOnDemand)
{
    buildTree();
    a->setPosition(10, 0, 0);
    // Asked directly, without a tree update.
    EXPECT_TRUE(vectorNear(a->_getDerivedPosition(), Vector3(10, 0, 0), 0));
    // The getter carried out the pending recomputation itself and told the listener, with no walk
    // from root.
    EXPECT_EQ(mListener.updates(a), 1);
}

// ---------------------------------------------------------------------------------------------------------
// Derived values and the full transform

TEST_F(NodeTest, DerivedValuesCombineWithTheParent)
{
    PoolNode* parent = make("parent");
    PoolNode* child = makeChild(parent, "child");
    parent->setPosition(1, 2, 3);
    parent->setOrientation(Quaternion(Degree(90), Vector3::UNIT_Z));
    parent->setScale(2, 2, 2);
    child->setPosition(1, 0, 0);
    child->setScale(1, 3, 1);
    parent->_update(true, false);

    // The position is scaled, turned, then moved by the parent: (1, 0, 0) becomes (2, 0, 0), then
    // (0, 2, 0), then (1, 4, 3).
    EXPECT_TRUE(vectorNear(child->_getDerivedPosition(), Vector3(1, 4, 3), 1e-5f));
    // Scales multiply per component: (2, 2, 2) times (1, 3, 1).
    EXPECT_TRUE(vectorNear(child->_getDerivedScale(), Vector3(2, 6, 2), 1e-6f));
    // The child has no turn of its own, so the parent's passes through. For the point (0, 1, 0)
    // below, the child gives (1, 3, 0); the parent scales that to (2, 6, 0), turns it to (-6, 2,
    // 0) and moves it to (-5, 4, 3).
    EXPECT_TRUE(quaternionNear(child->_getDerivedOrientation(), Quaternion(Degree(90), Vector3::UNIT_Z), 1e-6f));
    // With both inherit flags on the full transform is the parent's times the local one.
    EXPECT_TRUE(vectorNear(child->_getFullTransform() * Vector3(0, 1, 0), Vector3(-5, 4, 3), 1e-5f));
}

// The inherit flags govern the child's own scale and orientation, not where it sits. Its offset
// (1, 0, 0) is still doubled and turned by the parent into (0, 2, 0).
TEST_F(NodeTest, InheritFlagsOffKeepOwnValuesButThePositionStillScales)
{
    PoolNode* parent = make("parent");
    PoolNode* child = makeChild(parent, "child");
    parent->setScale(2, 2, 2);
    parent->setOrientation(Quaternion(Degree(90), Vector3::UNIT_Z));
    child->setPosition(1, 0, 0);
    child->setScale(3, 3, 3);
    child->setInheritScale(false);
    child->setInheritOrientation(false);
    parent->_update(true, false);

    // The parent's scale and rotation still move the position.
    EXPECT_TRUE(vectorNear(child->_getDerivedPosition(), Vector3(0, 2, 0), 1e-6f));
    // The child's own 3, not 2 * 3 = 6; the value is passed on unchanged, so no tolerance is
    // needed.
    EXPECT_TRUE(vectorNear(child->_getDerivedScale(), Vector3(3, 3, 3), 0));
    EXPECT_TRUE(quaternionNear(child->_getDerivedOrientation(), Quaternion::IDENTITY, 0));

    // The full transform says the same as the derived values: unrotated, scale 3, at (0, 2, 0).
    const Affine3& full = child->_getFullTransform();
    // Built from the derived values rather than as parent times local, which would bring in the
    // scale and turn the child refuses.
    const Affine3 expected(Vector3(0, 2, 0), Quaternion::IDENTITY, Vector3(3, 3, 3));
    EXPECT_TRUE(VeskMathTest::matrixNear(full, expected, 4, 1e-6f));
    // (1, 0, 0) times 3, plus (0, 2, 0), gives (3, 2, 0). The next check runs the same numbers
    // backwards.
    EXPECT_TRUE(vectorNear(child->convertLocalToWorldPosition(Vector3(1, 0, 0)), Vector3(3, 2, 0), 1e-6f));
    EXPECT_TRUE(vectorNear(child->convertWorldToLocalPosition(Vector3(3, 2, 0)), Vector3(1, 0, 0), 1e-6f));

    // A grandchild inheriting everything follows what the child shows.
    PoolNode* grandchild = makeChild(child, "grandchild");
    grandchild->setPosition(0, 1, 0);
    parent->_update(true, false);
    // The child scales (0, 1, 0) to (0, 3, 0) and adds its own (0, 2, 0). Had the turn of the
    // topmost node leaked through, the result would not lie on the Y axis.
    EXPECT_TRUE(vectorNear(grandchild->_getDerivedPosition(), Vector3(0, 5, 0), 1e-6f));
    EXPECT_TRUE(vectorNear(grandchild->_getFullTransform().getTrans(), Vector3(0, 5, 0), 1e-6f));
}

namespace VeskNodeTests {

/// Records, in nodeUpdated, what the node's getters say at that moment.
class RecordingNodeListener : public Node::Listener {
public:
    // Calls the getters from inside the notice, so the node must already hold its new values when
    // it tells the listener. A later notice for the same node overwrites the earlier record.
    void nodeUpdated(const Node* n) override
    {
        positions[n] = n->_getDerivedPosition();
        translations[n] = n->_getFullTransform().getTrans();
        orientations[n] = n->_getDerivedOrientation();
    }
    std::map<const Node*, Vector3> positions, translations;
    std::map<const Node*, Quaternion> orientations;
};

} // namespace VeskNodeTests

using VeskNodeTests::RecordingNodeListener;

// Derived values and the full transform are compared as two routes to the same result, and both
// with products the test builds itself from the root down.
TEST_F(NodeTest, DerivedValuesMadeOnRequestAgreeWithTheFullTransform)
{
    // A chain of turned, uniformly scaled nodes; asked from the leaf up, so that each request has to make
    // its ancestors' values first.
    std::vector<PoolNode*> chain{make("n0")};
    for (int i = 1; i < 5; ++i)
        chain.push_back(makeChild(chain.back(), "n" + std::to_string(i)));
    Quaternion expectedOrientation = Quaternion::IDENTITY;
    Real expectedScale = 1;
    std::vector<Quaternion> orientations;
    std::vector<Real> scales;
    for (int i = 0; i < 5; ++i) {
        chain[i]->setPosition(Real(i + 1), Real(2 - i), Real(i) * 0.5f);
        // The axis has length 1, as 0.2304 + 0.36 + 0.4096 = 1. The angles run 10, 30, 50, 70, 90
        // degrees about this one axis, so the combined turns are 10, 40, 90, 160 and 250.
        chain[i]->setOrientation(Quaternion(Degree(Real(20 * i + 10)), Vector3(0.48f, 0.6f, 0.64f)));
        // The same factor on all three axes: an uneven scale under a turned parent would shear,
        // and position, turn and scale could no longer describe the transform. The factors 1 to 2
        // multiply up to 6.5625 at the leaf.
        chain[i]->setScale(Vector3(1 + Real(i) * 0.25f));
        // The parent's turn stands on the left, the order in which a node combines its own with
        // what it inherits.
        expectedOrientation = expectedOrientation * chain[i]->getOrientation();
        expectedScale *= 1 + Real(i) * 0.25f;
        orientations.push_back(expectedOrientation);
        scales.push_back(expectedScale);
    }
    chain[0]->_update(true, false);
    // The tree is up to date at this point, so a count above zero at the end could come only from
    // the getters in the loop.
    mListener.updated.clear();

    for (int i = 4; i >= 0; --i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(vectorNear(chain[i]->_getDerivedPosition(), chain[i]->_getFullTransform().getTrans(), 1e-4f));
        EXPECT_TRUE(quaternionNear(chain[i]->_getDerivedOrientation(), orientations[i], 1e-5f));
        EXPECT_TRUE(vectorNear(chain[i]->_getDerivedScale(), Vector3(scales[i]), 1e-5f));
    }
    EXPECT_EQ(mListener.totalUpdates(), 0) << "making the derived values is not an update";
}

// Derived values made under one parent must not survive a move to another, nor a change of the
// inherit flags. The same child is followed through each of these changes.
TEST_F(NodeTest, DerivedValuesFollowReparentingAndInheritChanges)
{
    PoolNode* p1 = make("p1");
    PoolNode* p2 = make("p2");
    PoolNode* child = makeChild(p1, "child");
    p1->setPosition(10, 0, 0);
    p1->setOrientation(Quaternion(Degree(90), Vector3::UNIT_Z));
    p1->setScale(2, 2, 2);
    p2->setPosition(0, 0, 5);
    child->setPosition(1, 0, 0);
    p1->_update(true, false);
    p2->_update(true, false);
    // (1, 0, 0) is doubled, turned to (0, 2, 0) and moved by p1's (10, 0, 0).
    EXPECT_TRUE(vectorNear(child->_getDerivedPosition(), Vector3(10, 2, 0), 1e-5f));

    // Moved under p2 and asked before any update, then after one.
    p1->removeChild(child);
    p2->addChild(child);
    // p2 neither turns nor scales, so (1, 0, 0) + (0, 0, 5) is the answer; (10, 2, 0) here would
    // be the value left over from p1.
    EXPECT_TRUE(vectorNear(child->_getDerivedPosition(), Vector3(1, 0, 5), 1e-6f));
    EXPECT_TRUE(quaternionNear(child->_getDerivedOrientation(), Quaternion::IDENTITY, 1e-6f));
    p2->_update(true, false);
    EXPECT_TRUE(vectorNear(child->_getFullTransform().getTrans(), Vector3(1, 0, 5), 1e-6f));
    EXPECT_TRUE(vectorNear(child->_getDerivedScale(), Vector3::UNIT_SCALE, 1e-6f));

    // Back under p1, refusing and then taking its orientation again.
    p2->removeChild(child);
    p1->addChild(child);
    // Set after the child is attached again, so one update has to deal with both the new parent
    // and the flag.
    child->setInheritOrientation(false);
    p1->_update(true, false);
    EXPECT_TRUE(quaternionNear(child->_getDerivedOrientation(), Quaternion::IDENTITY, 1e-6f));
    EXPECT_TRUE(vectorNear(child->_getDerivedPosition(), Vector3(10, 2, 0), 1e-5f));
    // The child is unturned but still doubled: (2, 0, 0) + (10, 2, 0). Once the orientation is
    // inherited again, the same point turns to (0, 2, 0) and lands at (10, 4, 0).
    EXPECT_TRUE(vectorNear(child->_getFullTransform() * Vector3(1, 0, 0), Vector3(12, 2, 0), 1e-5f));
    child->setInheritOrientation(true);
    p1->_update(true, false);
    EXPECT_TRUE(quaternionNear(child->_getDerivedOrientation(), p1->getOrientation(), 1e-6f));
    EXPECT_TRUE(vectorNear(child->_getFullTransform() * Vector3(1, 0, 0), Vector3(10, 4, 0), 1e-5f));
    EXPECT_TRUE(vectorNear(child->_getDerivedScale(), Vector3(2, 2, 2), 1e-6f));
}

TEST_F(NodeTest, ListenerSeesTheNewValuesDuringTheWalk)
{
    buildTree();
    RecordingNodeListener recorder;
    for (PoolNode* n : {root, a, b, a1, a2, b1, b2})
        n->setListener(&recorder);
    // Moving root makes all seven nodes due, including the b branch, which is not changed itself.
    root->setPosition(1, 0, 0);
    a->setOrientation(Quaternion(Degree(90), Vector3::UNIT_Z));
    a->setPosition(0, 2, 0);
    a1->setPosition(3, 0, 0);
    root->_update(true, false);

    EXPECT_EQ(recorder.positions.size(), 7u);
    // a stands at (1, 2, 0), and its quarter turn sends (3, 0, 0) to (0, 3, 0), which makes (1, 5,
    // 0).
    EXPECT_TRUE(vectorNear(recorder.positions[a1], Vector3(1, 5, 0), 1e-5f));
    EXPECT_TRUE(quaternionNear(recorder.orientations[a2], a->getOrientation(), 1e-6f));
    for (PoolNode* n : {root, a, b, a1, a2, b1, b2}) {
        SCOPED_TRACE(n->getName());
        // The zero tolerance demands that the value seen during the walk is the final one.
        EXPECT_TRUE(vectorNear(recorder.positions[n], n->_getDerivedPosition(), 0));
        EXPECT_TRUE(vectorNear(recorder.translations[n], n->_getDerivedPosition(), 1e-5f));
    }
    // The recorder is a local and dies before the fixture's nodes, which would otherwise report
    // their destruction to it.
    for (PoolNode* n : {root, a, b, a1, a2, b1, b2})
        n->setListener(nullptr);
}

// A parent's pending move has to be noticed by a child that has no request of its own, for the
// derived position and the full transform alike.
TEST_F(NodeTest, AChildAskedAfterItsParentMovedAgreesWithItsTransform)
{
    buildTree();
    a->setPosition(5, 0, 0);
    a1->setPosition(0, 1, 0);
    root->_update(true, false);
    // a moves again; a1, never asked since the update, is asked before the next one.
    a->setPosition(7, 0, 0);
    EXPECT_TRUE(vectorNear(a1->_getDerivedPosition(), Vector3(7, 1, 0), 1e-6f));
    EXPECT_TRUE(vectorNear(a1->_getFullTransform().getTrans(), Vector3(7, 1, 0), 1e-6f));
    root->_update(true, false);
    // The walk must confirm what the early request worked out: (7, 0, 0) + (0, 1, 0).
    EXPECT_TRUE(vectorNear(a1->_getDerivedPosition(), Vector3(7, 1, 0), 1e-6f));
}

TEST_F(NodeTest, FullTransformIsCachedUntilTheNodeMoves)
{
    PoolNode* n = make("n");
    n->setPosition(1, 0, 0);
    // Points at the transform the node itself holds, so it is read before the next move.
    const Affine3* first = &n->_getFullTransform();
    EXPECT_TRUE(vectorNear(first->getTrans(), Vector3(1, 0, 0), 0));
    n->setPosition(2, 0, 0);
    // Fetched anew instead of read through first, because the getter is what rebuilds the
    // transform after a move.
    EXPECT_TRUE(vectorNear(n->_getFullTransform().getTrans(), Vector3(2, 0, 0), 0));
}

// The setters take world values and store local ones. They are called while the parent's own
// changes are still waiting for an update, so they have to work with its new values.
TEST_F(NodeTest, SettingDerivedValues)
{
    PoolNode* parent = make("parent");
    PoolNode* child = makeChild(parent, "child");
    parent->setPosition(10, 0, 0);
    parent->setOrientation(Quaternion(Degree(90), Vector3::UNIT_Y));
    parent->setScale(2, 2, 2);
    // Undoing the parent: minus (10, 0, 0) leaves (0, 0, -4), turning back by 90° about Y gives
    // (4, 0, 0), and halving gives a local position of (2, 0, 0).
    child->_setDerivedPosition(Vector3(10, 0, -4));
    child->_setDerivedOrientation(Quaternion::IDENTITY);
    parent->_update(true, false);
    EXPECT_TRUE(vectorNear(child->_getDerivedPosition(), Vector3(10, 0, -4), 1e-5f));
    EXPECT_TRUE(quaternionNear(child->_getDerivedOrientation(), Quaternion::IDENTITY, 1e-6f));

    // A root's derived values are its local ones.
    PoolNode* lone = make("lone");
    lone->_setDerivedPosition(Vector3(1, 2, 3));
    lone->_setDerivedOrientation(Quaternion(Degree(30), Vector3::UNIT_X));
    // The setter stores the vector as it is, so exact equality holds.
    EXPECT_EQ(lone->getPosition(), Vector3(1, 2, 3));
    EXPECT_TRUE(vectorNear(lone->_getDerivedPosition(), Vector3(1, 2, 3), 0));
    EXPECT_TRUE(quaternionNear(lone->_getDerivedOrientation(), Quaternion(Degree(30), Vector3::UNIT_X), 1e-6f));
}

TEST_F(NodeTest, TranslateAndRotateInEachSpace)
{
    PoolNode* parent = make("parent");
    PoolNode* child = makeChild(parent, "child");
    parent->setOrientation(Quaternion(Degree(90), Vector3::UNIT_Y));
    parent->setScale(2, 2, 2);
    child->setOrientation(Quaternion(Degree(90), Vector3::UNIT_Z));

    child->translate(Vector3(1, 0, 0), Node::TS_LOCAL);
    // In local space the offset is first turned by the child's own 90° about Z, which makes X into
    // Y.
    EXPECT_TRUE(vectorNear(child->getPosition(), Vector3(0, 1, 0), 1e-6f));
    child->translate(Vector3(1, 0, 0), Node::TS_PARENT);
    // In parent space the offset is added as given; the child's turn plays no part.
    EXPECT_TRUE(vectorNear(child->getPosition(), Vector3(1, 1, 0), 1e-6f));
    // One world unit along −Z is half a parent unit along the parent's X (turned by 90° about Y).
    child->translate(Vector3(0, 0, -1), Node::TS_WORLD);
    EXPECT_TRUE(vectorNear(child->getPosition(), Vector3(1.5f, 1, 0), 1e-6f));
    // Any other space: no move, but the node is still marked.
    parent->_update(true, false);
    // Clears the requests and counts of the moves above, so the 1 counted below can come only from
    // the translate that moves nothing.
    mListener.updated.clear();
    child->translate(Vector3(5, 5, 5), static_cast<Node::TransformSpace>(3));
    EXPECT_TRUE(vectorNear(child->getPosition(), Vector3(1.5f, 1, 0), 1e-6f));
    parent->_update(true, false);
    EXPECT_EQ(mListener.updates(child), 1);

    const Quaternion q(Degree(90), Vector3::UNIT_X);
    // Kept so that each of the three rotations starts from the same orientation.
    const Quaternion start = child->getOrientation();
    child->rotate(q, Node::TS_LOCAL);
    // A local turn is multiplied on the right, a parent-space turn on the left.
    EXPECT_TRUE(quaternionNear(child->getOrientation(), start * q, 1e-6f));
    child->setOrientation(start);
    child->rotate(q, Node::TS_PARENT);
    EXPECT_TRUE(quaternionNear(child->getOrientation(), q * start, 1e-6f));
    child->setOrientation(start);
    child->rotate(q, Node::TS_WORLD);
    parent->_update(true, false);
    // A world-space turn acts after the parent's, so q must end up leftmost in the derived
    // orientation, although only the child's local value is changed.
    EXPECT_TRUE(quaternionNear(child->_getDerivedOrientation(), q * parent->getOrientation() * start, 1e-6f));
}

TEST_F(NodeTest, InitialStateAndLocalAxes)
{
    PoolNode* n = make("n");
    n->setPosition(1, 2, 3);
    n->setOrientation(Quaternion(Degree(90), Vector3::UNIT_Z));
    n->setScale(2, 2, 2);
    const Matrix3 axes = n->getLocalAxes();
    // The columns are the node's axes after its quarter turn: X has become Y, and Y has become -X.
    // They have length 1, so the scale of 2 is not part of them.
    EXPECT_TRUE(vectorNear(axes.GetColumn(0), Vector3(0, 1, 0), 1e-6f));
    EXPECT_TRUE(vectorNear(axes.GetColumn(1), Vector3(-1, 0, 0), 1e-6f));
    // Takes the snapshot that resetToInitialState brings back. The position and orientation are
    // then changed, to show that both are restored.
    n->setInitialState();
    n->setPosition(9, 9, 9);
    n->resetOrientation();
    n->resetToInitialState();
    EXPECT_EQ(n->getPosition(), Vector3(1, 2, 3));
    EXPECT_EQ(n->getScale(), Vector3(2, 2, 2));
    EXPECT_TRUE(quaternionNear(n->getOrientation(), Quaternion(Degree(90), Vector3::UNIT_Z), 1e-6f));
}

// ---------------------------------------------------------------------------------------------------------
// Hierarchy

TEST_F(NodeTest, RemovingAChildMovesTheLastIntoItsPlace)
{
    PoolNode* parent = make("parent");
    PoolNode* c1 = makeChild(parent, "c1");
    PoolNode* c2 = makeChild(parent, "c2");
    PoolNode* c3 = makeChild(parent, "c3");
    // The cast selects the overload that takes an index; a bare 0 could just as well be a null
    // pointer.
    EXPECT_EQ(parent->removeChild(static_cast<unsigned short>(0)), c1);
    ASSERT_EQ(parent->numChildren(), 2);
    // The last child, c3, fills the gap and c2 keeps its index. Code that removes children while
    // counting up would therefore skip the one that moved.
    EXPECT_EQ(parent->getChild(0), c3);
    EXPECT_EQ(parent->getChild(1), c2);
    // An index past the end gives null here, whereas removeChild throws for one.
    EXPECT_EQ(parent->getChild(7), nullptr);
    EXPECT_EQ(parent->removeChild("c2"), c2);
    EXPECT_EQ(parent->removeChild(c3), c3);
    EXPECT_EQ(parent->numChildren(), 0);
    EXPECT_EQ(mListener.detached[c1], 1);

    // Not a child: returned unchanged, nothing removed.
    PoolNode* other = make("other");
    makeChild(parent, "c4");
    EXPECT_EQ(parent->removeChild(other), other);
    // The cast picks the pointer overload. Null comes back as null without an error.
    EXPECT_EQ(parent->removeChild(static_cast<Node*>(nullptr)), nullptr);
    EXPECT_EQ(parent->numChildren(), 1);
}

TEST_F(NodeTest, CreateChildPlacesTheNewNode)
{
    PoolNode* parent = make("parent");
    // The quaternion is the identity with length 2, so the check below can tell whether
    // createChild normalises its argument.
    Node* child = parent->createChild("made", Vector3(1, 2, 3), Quaternion(2, 0, 0, 0));
    EXPECT_EQ(child->getParent(), parent);
    EXPECT_EQ(child->getName(), "made");
    EXPECT_EQ(child->getPosition(), Vector3(1, 2, 3));
    EXPECT_TRUE(quaternionNear(child->getOrientation(), Quaternion::IDENTITY, 0)) << "normalised";
    EXPECT_EQ(parent->getChild("made"), child);
    Node* unnamed = parent->createChild();
    EXPECT_EQ(unnamed->getName(), "");
}

TEST_F(NodeTest, HierarchyErrors)
{
    PoolNode* parent = make("parent");
    PoolNode* child = makeChild(parent, "child");
    PoolNode* other = make("other");
    // A node has one parent at a time, so it must be removed from the old one before it can be
    // added elsewhere. The message names the present parent.
    expectThrowWith<InvalidParametersException>(
        [&] { other->addChild(child); }, "Node 'child' already was a child of 'parent'.", "Node::addChild");
    expectThrowWith<RuntimeAssertionException>(
        [&] { parent->createChild(""); }, "name must not be empty", "Vesk::Node::createChild");
    expectThrowWith<ItemIdentityException>(
        [&] { parent->getChild("nobody"); }, "Child node named nobody does not exist.", "Node::getChild");
    expectThrowWith<RuntimeAssertionException>(
        [&] { parent->removeChild(""); }, "name must not be empty", "Vesk::Node::removeChild");
    expectThrowWith<ItemIdentityException>(
        [&] { parent->removeChild("nobody"); }, "Child node named nobody does not exist.", "Node::removeChild");
    // With one child, 1 is the first index out of range. The error names Node::getChild as its
    // source although removeChild was called.
    expectThrowWith<InvalidParametersException>(
        [&] { parent->removeChild(static_cast<unsigned short>(1)); }, "Child index out of bounds.", "Node::getChild");
}

// A node below itself would make walks up or down the tree endless. The check covers a distant
// ancestor as well as the node itself.
TEST_F(NodeTest, CyclesAreRefused)
{
    PoolNode* top = make("top");
    PoolNode* middle = makeChild(top, "middle");
    PoolNode* bottom = makeChild(middle, "bottom");
    expectThrowWith<InvalidParametersException>([&] { bottom->addChild(top); },
        "Node 'top' cannot become a child of 'bottom': it is that node or one of its ancestors.", "Node::addChild");
    PoolNode* lone = make("lone");
    expectThrowWith<InvalidParametersException>([&] { lone->addChild(lone); },
        "Node 'lone' cannot become a child of 'lone': it is that node or one of its ancestors.", "Node::addChild");
    // The refusal comes before any link is changed, so both trees are as they were.
    EXPECT_EQ(top->getParent(), nullptr);
    EXPECT_EQ(lone->numChildren(), 0);
    // The tree still updates.
    top->_update(true, false);
    EXPECT_EQ(bottom->getParent(), middle);
}

TEST_F(NodeTest, SquaredViewDepthAndDebugRenderable)
{
    PoolNode* n = make("n");
    n->setPosition(3, 4, 0);
    Camera cam("cam", nullptr);
    // The camera is at the origin, so this is 3 * 3 + 4 * 4.
    EXPECT_FLOAT_EQ(n->getSquaredViewDepth(&cam), 25);

    Node::DebugRenderable* axes = n->getDebugRenderable(2);
    // The different argument does not lead to a second object; the scaling is then set explicitly,
    // so the result below does not depend on either call.
    EXPECT_EQ(axes, n->getDebugRenderable(1)) << "made once";
    axes->setScaling(2);
    Matrix4 world;
    axes->getWorldTransforms(&world);
    // The scaled point (2, 0, 0) plus the node's (3, 4, 0). The depth checked next is still 25, as
    // it belongs to the node's position and not to the size of the axes.
    EXPECT_TRUE(vectorNear(world * Vector3(1, 0, 0), Vector3(5, 4, 0), 1e-6f));
    EXPECT_FLOAT_EQ(axes->getSquaredViewDepth(&cam), 25);
}
