// MItDependencyGraph: both directions, depth and breadth first, node and plug level, filters
// with and without pruning, cycles.

#include "support/GraphFixture.h"

#include <maya/MItDependencyGraph.h>

#include <string>

namespace {

// a.output -> b.input, a.msg -> d.link, b.output -> c.input, b.output -> e.input
class GraphWalkTest : public GraphTest {
protected:
    // Runs the base GraphTest set-up first, then builds five fixture nodes and wires them. Every
    // walk below starts from this same graph.
    void SetUp() override
    {
        GraphTest::SetUp();
        // The returned objects are dropped because every test finds its nodes again by these
        // one-letter names. Each expected walk string is just those letters in the order they are
        // visited.
        for (const char* n : {"a", "b", "c", "d", "e"})
            makeFixture(n);
        // A fatal assertion here ends SetUp, and gtest then skips the test body. No walk ever runs
        // on a graph that is only partly wired.
        ASSERT_TRUE(host::connect("a.output", "b.input"));
        // This is the message link, a to d. Node-level walks follow it. A plug-level walk starting
        // from a.input does not, because nothing makes "message" depend on "input".
        ASSERT_TRUE(host::connect("a.msg", "d.lk"));
        ASSERT_TRUE(host::connect("b.output", "c.input"));
        ASSERT_TRUE(host::connect("b.output", "e.input"));
    }

    // Concatenates the name of each item, from the current position until isDone. The root itself
    // counts as the first item. The iterator is used up, so each walk needs a new one.
    static std::string walk(MItDependencyGraph& it)
    {
        std::string names;
        for (; !it.isDone(); it.next())
            names += MFnDependencyNode(it.currentItem()).name().asChar();
        return names;
    }
    // Builds a node-level walk from a node found by name. The default kInvalid filter lets every
    // node through, as the unfiltered expected strings show.
    static std::string fromNode(const char* root, MItDependencyGraph::Direction d, MItDependencyGraph::Traversal t,
                                MFn::Type filter = MFn::kInvalid)
    {
        MObject node = host::findNode(root);
        MItDependencyGraph it(node, filter, d, t, MItDependencyGraph::kNodeLevel);
        return walk(it);
    }
    // Builds a plug-level walk from a plug found by name. It moves only across connections and
    // across the attributes that the starting plug affects or is affected by.
    static std::string fromPlug(const char* root, MItDependencyGraph::Direction d, MItDependencyGraph::Traversal t)
    {
        MPlug plug = host::findPlug(root);
        MItDependencyGraph it(plug, MFn::kInvalid, d, t, MItDependencyGraph::kPlugLevel);
        return walk(it);
    }
};

} // namespace

// Worked example, depth first downstream from a. It visits a, then b, then all of b's branch (c,
// e) before going back to a's other edge, d, giving "abced". Breadth first takes a's direct
// neighbours b and d first, then c and e, giving "abdce".
TEST_F(GraphWalkTest, NodeLevelInBothDirectionsAndOrders)
{
    using It = MItDependencyGraph;
    struct Case {
        const char* root;
        It::Direction direction;
        It::Traversal traversal;
        const char* expected;
    } cases[] = {
        {"a", It::kDownstream, It::kDepthFirst, "abced"},
        {"a", It::kDownstream, It::kBreadthFirst, "abdce"},
        {"c", It::kUpstream, It::kDepthFirst, "cba"},
        {"d", It::kUpstream, It::kBreadthFirst, "da"},
        {"e", It::kDownstream, It::kDepthFirst, "e"},
    };
    // Streaming the enum values prints their numbers in a failure message. This is enough to tell
    // which case failed.
    for (const Case& c : cases)
        EXPECT_EQ(fromNode(c.root, c.direction, c.traversal), c.expected)
            << c.root << " " << c.direction << " " << c.traversal;
}

TEST_F(GraphWalkTest, PlugLevelFollowsWhatAttributesAffect)
{
    using It = MItDependencyGraph;
    // From a.input the message connection is not reached: "message" is not affected by "input".
    EXPECT_EQ(fromPlug("a.input", It::kDownstream, It::kDepthFirst), "abce");
    // Breadth first gives the same string here because the walk from a.input is a single chain
    // that forks only at b.
    EXPECT_EQ(fromPlug("a.input", It::kDownstream, It::kBreadthFirst), "abce");
    EXPECT_EQ(fromPlug("a.msg", It::kDownstream, It::kDepthFirst), "ad");
    // The walk goes upstream: c.output depends on c.input, which b.output feeds. b.output depends
    // on b.input, which a.output feeds.
    EXPECT_EQ(fromPlug("c.output", It::kUpstream, It::kDepthFirst), "cba");
    EXPECT_EQ(fromPlug("c.count", It::kUpstream, It::kDepthFirst), "c") << "nothing feeds count";

    // Checks the plug-level bookkeeping. At the root, thisPlug is the root plug itself and there
    // is no previous plug.
    MPlug root = host::findPlug("c.input");
    MItDependencyGraph it(root, MFn::kInvalid, It::kUpstream, It::kDepthFirst, It::kPlugLevel);
    ASSERT_FALSE(it.isDone());
    EXPECT_EQ(it.thisPlug(), root);
    EXPECT_TRUE(it.previousPlug().isNull());
    it.next();
    // After one step upstream, the current node is b. It was reached through b.output, and
    // previousPlug is the plug the step came from (c.input).
    EXPECT_EQ(it.currentItem(), host::findNode("b"));
    EXPECT_EQ(it.thisPlug(), host::findPlug("b.output"));
    EXPECT_EQ(it.previousPlug(), root);
}

TEST_F(GraphWalkTest, FilterWithAndWithoutPruning)
{
    using It = MItDependencyGraph;
    MObject joint = host::createJoint("j");
    // This connection feeds a joint's world matrix into a. That puts a transform upstream of a, b
    // and c.
    ASSERT_TRUE(host::connect("j.wm[0]", "a.mt"));
    // kDependencyNode matches every node, so this filter hides nothing. The walk continues through
    // a to j.
    EXPECT_EQ(fromNode("c", It::kUpstream, It::kDepthFirst, MFn::kDependencyNode), "cbaj");
    // b and a are not transforms: with pruning the walk stops at b.
    MObject c = host::findNode("c");
    // Pruning is on right after construction. The root c and its neighbour b are not transforms,
    // so the branch ends before j and nothing is reported.
    MItDependencyGraph pruned(c, MFn::kTransform, It::kUpstream, It::kBreadthFirst, It::kNodeLevel);
    EXPECT_TRUE(pruned.isPruningOnFilter());
    EXPECT_EQ(walk(pruned), "");
    MItDependencyGraph open(c, MFn::kTransform, It::kUpstream, It::kBreadthFirst, It::kNodeLevel);
    // Without pruning, nodes that fail the filter are still walked through but not listed. So j,
    // the only transform, is the whole result.
    open.disablePruningOnFilter();
    EXPECT_EQ(walk(open), "j");
    // Downstream of j there are only fixture nodes. A root that passes the filter is still listed.
    EXPECT_EQ(fromNode("j", It::kDownstream, It::kDepthFirst, MFn::kTransform), "j");
}

TEST_F(GraphWalkTest, CyclesAndBadRoots)
{
    using It = MItDependencyGraph;
    // Closes the loop a, b, c, a. The walks below show each node is visited once despite the
    // cycle.
    ASSERT_TRUE(host::connect("c.output", "a.input"));
    EXPECT_EQ(fromNode("a", It::kDownstream, It::kDepthFirst), "abced");
    // Breadth first upstream from b: b, then a (which feeds b), then c (which now feeds a).
    EXPECT_EQ(fromNode("b", It::kUpstream, It::kBreadthFirst), "bac");
    // Depth first downstream from b.input: c, then round the cycle to a, whose output leads back
    // to the already visited b. Then b's other branch, e.
    EXPECT_EQ(fromPlug("b.input", It::kDownstream, It::kDepthFirst), "bcae");

    MObject doomed = host::findNode("e");
    // The object stays in hand after the delete, so it can serve as a stale root.
    ASSERT_TRUE(host::deleteNode(doomed));
    MStatus s;
    // A dead root is refused through the status pointer. The iterator is built already done, and
    // currentItem gives a null object with a failed status.
    MItDependencyGraph it(doomed, MFn::kInvalid, It::kDownstream, It::kDepthFirst, It::kNodeLevel, &s);
    EXPECT_EQ(s, MStatus::kInvalidParameter);
    EXPECT_TRUE(it.isDone());
    EXPECT_TRUE(it.currentItem(&s).isNull());
    EXPECT_FALSE(s);
    // A default-constructed, null plug is refused the same way as a deleted node.
    MPlug none;
    MItDependencyGraph fromNull(none, MFn::kInvalid, It::kDownstream, It::kDepthFirst, It::kPlugLevel, &s);
    EXPECT_EQ(s, MStatus::kInvalidParameter);
    EXPECT_TRUE(fromNull.isDone());
}
