// Selection lists: name, path and component resolution, bad names, identical items and merging,
// the active selection, components and the rich selection.

#include "support/GraphFixture.h"

#include <host/Selection.h>

#include <maya/MDagPath.h>
#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MGlobal.h>
#include <maya/MItSelectionList.h>
#include <maya/MRichSelection.h>
#include <maya/MStringArray.h>
#include <maya/MWeight.h>

#include <vector>

namespace {

class SelectionTest : public GraphTest {
protected:
    void SetUp() override
    {
        GraphTest::SetUp();
        root = host::createTransform("root");
        joint = host::createJoint("j1", root);
        cube = host::createTransform("pCube1");
        orig = host::createNode("mesh", "pCubeShape1Orig", cube);
        // Marking the Orig shape intermediate before pCubeShape1 exists leaves pCubeShape1 as the
        // only non-intermediate mesh under pCube1, even though Orig is its first child, so
        // component names on pCube1 resolve to pCubeShape1.
        MPlug(orig, MFnDependencyNode(orig).attribute("intermediateObject")).setValue(true);
        shape = host::createNode("mesh", "pCubeShape1", cube);
        // other is a node without a DAG path: the first test shows getDagPath failing on it while
        // getDependNode returns it.
        other = makeFixture("other");
    }

    // Copies the component's indices into a vector, in stored order, so a whole list can be
    // compared with one EXPECT_EQ.
    static std::vector<int> elements(const MObject& component)
    {
        MIntArray values;
        MFnSingleIndexedComponent(component).getElements(values);
        return std::vector<int>(&values[0], &values[0] + values.length());
    }

    MObject root, joint, cube, orig, shape, other;
};

} // namespace

TEST_F(SelectionTest, NamesPathsAndComponents)
{
    MSelectionList list;
    ASSERT_TRUE(list.add("j1"));
    ASSERT_TRUE(list.add("|root|j1"));
    ASSERT_TRUE(list.add("root|j1"));
    // j1, |root|j1 and root|j1 all resolve to the same path, so the second and third adds change
    // nothing.
    EXPECT_EQ(list.length(), 1u) << "the same item three times is listed once";
    ASSERT_TRUE(list.add("pCube1.vtx[3]"));
    ASSERT_TRUE(list.add("pCube1.vtx[0:10]"));
    ASSERT_TRUE(list.add("pCubeShape1.e[2]"));
    // A reversed range is still accepted: f[4:1] yields the faces 1, 2, 3 and 4, as checked below.
    ASSERT_TRUE(list.add("|pCube1|pCubeShape1.f[4:1]"));
    ASSERT_TRUE(list.add("other"));
    // The two vertex adds stay separate items (vtx[3] and vtx[0:10]), so the six are j1, the two
    // vertex sets, the edge, the face set and other.
    ASSERT_EQ(list.length(), 6u);

    MDagPath path;
    MObject component;
    ASSERT_TRUE(list.getDagPath(0, path, component));
    EXPECT_EQ(path.fullPathName(), MString("|root|j1"));
    EXPECT_TRUE(component.isNull());

    ASSERT_TRUE(list.getDagPath(1, path, component));
    EXPECT_EQ(path.node(), shape) << "a transform resolves to its first non-intermediate shape";
    EXPECT_TRUE(component.hasFn(MFn::kMeshVertComponent));
    EXPECT_EQ(elements(component), std::vector<int>{3});
    ASSERT_TRUE(list.getDagPath(2, path, component));
    // An inclusive range counts both ends: 0 through 10 gives 11 vertices.
    EXPECT_EQ(MFnSingleIndexedComponent(component).elementCount(), 11);
    ASSERT_TRUE(list.getDagPath(3, path, component));
    EXPECT_TRUE(component.hasFn(MFn::kMeshEdgeComponent));
    ASSERT_TRUE(list.getDagPath(4, path, component));
    EXPECT_TRUE(component.hasFn(MFn::kMeshPolygonComponent));
    EXPECT_EQ(elements(component), (std::vector<int>{1, 2, 3, 4}));

    // A dependency node is an item without a path.
    MStatus s = list.getDagPath(5, path, component);
    // The item is still in the list: getDependNode reaches it, while index 6, one past the last
    // item, gives kInvalidParameter.
    EXPECT_EQ(s, MStatus::kFailure);
    EXPECT_FALSE(path.isValid());
    MObject node;
    ASSERT_TRUE(list.getDependNode(5, node));
    EXPECT_EQ(node, other);
    EXPECT_EQ(list.getDependNode(6, node), MStatus::kInvalidParameter);

    MStringArray strings;
    // Strings name the resolved shape, not the transform that was typed: pCube1.vtx[0:10] comes
    // back as pCubeShape1.vtx[0:10].
    list.getSelectionStrings(strings);
    ASSERT_EQ(strings.length(), 6u);
    EXPECT_EQ(strings[2], MString("pCubeShape1.vtx[0:10]"));
    EXPECT_EQ(strings[5], MString("other"));
}

TEST_F(SelectionTest, BadNamesGiveInvalidParameterAndAddNothing)
{
    MSelectionList list;
    ASSERT_TRUE(list.add("j1"));
    // The names cover an empty string, unknown nodes, paths that don't match the hierarchy, a
    // wildcard, malformed, negative and out-of-range indices, an unsupported component kind,
    // components on nodes with no mesh, and an attribute.
    for (const char* bad : {"", "nothing", "|j1", "root|nothing", "other|j1", "|root|", "j1*", "pCube1.vtx[",
                            "pCube1.vtx[a]", "pCube1.vtx[-1]", "pCube1.vtx[1:]", "pCube1.vtx[]", "pCube1.uv[0]",
                            "pCube1.vtx[99999999999]", "j1.vtx[0]", "other.vtx[0]", "root.vtx[0]",
                            "pCube1.vtx[0:2000000000]", "pCube1.translate"}) {
        EXPECT_EQ(list.add(bad), MStatus::kInvalidParameter) << bad;
    }
    // Every failed add left the list as it was, holding only j1.
    EXPECT_EQ(list.length(), 1u);
    MSelectionList byName;
    // The MGlobal name lookups report the same status for an unknown name.
    EXPECT_EQ(MGlobal::getSelectionListByName("nothing", byName), MStatus::kInvalidParameter);
    EXPECT_EQ(MGlobal::selectByName("nothing"), MStatus::kInvalidParameter);
}

TEST_F(SelectionTest, ItemsAndMerging)
{
    MDagPath shapePath;
    ASSERT_TRUE(MDagPath::getAPathTo(shape, shapePath));
    MFnSingleIndexedComponent fn;
    // fn is rebound by each create, so its addElement calls go to the newest component: first
    // holds {5, 1}, second holds {1, 7}.
    MObject first = fn.create(MFn::kMeshVertComponent);
    fn.addElement(5);
    fn.addElement(1);
    MObject second = fn.create(MFn::kMeshVertComponent);
    fn.addElement(1);
    fn.addElement(7);

    MSelectionList separate;
    separate.add(shapePath, first);
    separate.add(shapePath, second);
    separate.add(shapePath, second);
    // Without the merge flag first and second stay two items; adding second a second time is not
    // added again.
    EXPECT_EQ(separate.length(), 2u) << "components are merged only when asked; identical ones once";

    MSelectionList merged;
    merged.add(shapePath, first, true);
    merged.add(shapePath, second, true);
    ASSERT_EQ(merged.length(), 1u);
    MDagPath path;
    MObject component;
    merged.getDagPath(0, path, component);
    // Merging appends second's new indices after first's: {5, 1} plus {1, 7} gives {5, 1, 7}, the
    // repeated 1 dropped.
    EXPECT_EQ(elements(component), (std::vector<int>{5, 1, 7})) << "insertion order, no duplicates";
    EXPECT_EQ(elements(first), (std::vector<int>{5, 1})) << "the caller's component is not changed";

    EXPECT_TRUE(merged.hasItem(shapePath, second));
    // Asking for the shape itself fails when only components of it are in the list.
    EXPECT_FALSE(merged.hasItem(shapePath)) << "only components of it are listed";
    MSelectionList names;
    names.add("j1");
    MDagPath jointPath;
    MDagPath::getAPathTo(joint, jointPath);
    // A node added by name matches both its DAG path and its MObject; its parent root does not
    // match.
    EXPECT_TRUE(names.hasItem(jointPath));
    EXPECT_TRUE(names.hasItem(joint));
    EXPECT_FALSE(names.hasItem(root));

    // Filtering by vertex component yields both items of separate, each carrying its component.
    MItSelectionList vertices(separate, MFn::kMeshVertComponent);
    int count = 0;
    for (; !vertices.isDone(); vertices.next()) {
        EXPECT_TRUE(vertices.hasComponents());
        ++count;
    }
    EXPECT_EQ(count, 2);
    names.add("other");
    names.add("pCube1");
    // The joint counts as a transform, and pCube1 added by name with no component stays the
    // transform itself, unlike component names. The iterator yields them in list order and skips
    // other.
    MItSelectionList transforms(names, MFn::kTransform);
    ASSERT_FALSE(transforms.isDone());
    MObject node;
    transforms.getDependNode(node);
    EXPECT_EQ(node, joint);
    transforms.next();
    transforms.getDependNode(node);
    EXPECT_EQ(node, cube);
    transforms.next();
    EXPECT_TRUE(transforms.isDone());
}

TEST_F(SelectionTest, ActiveSelection)
{
    MStringArray names;
    names.append("j1");
    names.append("pCube1.vtx[2:4]");
    names.append("other");
    // Replaces the active selection with three items: a node, a vertex range and a node without a
    // path.
    ASSERT_TRUE(host::setActiveSelection(names));
    MSelectionList active;
    ASSERT_TRUE(MGlobal::getActiveSelectionList(active));
    EXPECT_EQ(active.length(), 3u);

    // A copy: changing it leaves the active selection alone.
    active.clear();
    // Re-reading after clear() shows the cleared list was a copy.
    MGlobal::getActiveSelectionList(active);
    EXPECT_EQ(active.length(), 3u);

    names.append("nobody");
    // One unknown name among four rejects the whole set, so the active selection keeps its earlier
    // three items.
    EXPECT_EQ(host::setActiveSelection(names), MStatus::kInvalidParameter);
    MGlobal::getActiveSelectionList(active);
    EXPECT_EQ(active.length(), 3u) << "a bad name changes nothing";

    // kAddToList puts root at the end and kRemoveFromList drops j1, giving the order vertices,
    // other, root.
    ASSERT_TRUE(MGlobal::selectByName("root", MGlobal::kAddToList));
    ASSERT_TRUE(MGlobal::selectByName("j1", MGlobal::kRemoveFromList));
    MGlobal::getActiveSelectionList(active);
    MStringArray strings;
    active.getSelectionStrings(strings);
    ASSERT_EQ(strings.length(), 3u);
    EXPECT_EQ(strings[0], MString("pCubeShape1.vtx[2:4]"));
    EXPECT_EQ(strings[2], MString("root"));

    // Deleted nodes leave the selection; a new scene clears it.
    ASSERT_TRUE(host::deleteNode(other));
    MGlobal::getActiveSelectionList(active);
    EXPECT_EQ(active.length(), 2u);
    host::newScene();
    MGlobal::getActiveSelectionList(active);
    EXPECT_EQ(active.length(), 0u);
}

TEST_F(SelectionTest, ComponentsKeepOrderAndWeights)
{
    MFnSingleIndexedComponent fn;
    MStatus s;
    // The status is checked because a type that isn't a component makes create return a null
    // object, as the end of this test shows.
    MObject c = fn.create(MFn::kMeshVertComponent, &s);
    ASSERT_TRUE(s);
    EXPECT_TRUE(c.hasFn(MFn::kComponent));
    EXPECT_TRUE(fn.isEmpty());
    MIntArray list;
    list.append(9);
    list.append(2);
    list.append(9);
    // addElements keeps order and duplicates: 9, 2, 9 gives three elements.
    ASSERT_TRUE(fn.addElements(list));
    EXPECT_EQ(fn.elementCount(), 3);
    EXPECT_EQ(fn.element(0), 9);
    EXPECT_EQ(fn.element(1), 2);
    // Index 3 is one past the last of three elements, so element returns -1 and sets
    // kInvalidParameter.
    EXPECT_EQ(fn.element(3, &s), -1);
    EXPECT_EQ(s, MStatus::kInvalidParameter);
    EXPECT_FALSE(fn.hasWeights());
    // Before any weight is set, every element reads an influence of 1; setting one weight turns
    // weights on for the component while the others keep 1.
    EXPECT_EQ(fn.weight(1).influence(), 1.0f);
    ASSERT_TRUE(fn.setWeight(1, MWeight(0.25f)));
    EXPECT_TRUE(fn.hasWeights());
    EXPECT_EQ(fn.weight(0).influence(), 1.0f);
    EXPECT_EQ(fn.weight(1).influence(), 0.25f);
    // A negative index is refused, and kMesh is not a component type, so create returns a null
    // object.
    EXPECT_EQ(fn.addElement(-1), MStatus::kInvalidParameter);
    EXPECT_TRUE(fn.create(MFn::kMesh, &s).isNull());
    EXPECT_EQ(s, MStatus::kInvalidParameter);

    MFnSingleIndexedComponent all;
    MObject complete = all.create(MFn::kMeshVertComponent);
    // setCompleteData(4) makes a complete component whose elements read 0 through 3, so element(3)
    // is 3.
    all.setCompleteData(4);
    EXPECT_TRUE(all.isComplete());
    EXPECT_EQ(all.elementCount(), 4);
    EXPECT_EQ(all.element(3), 3);
}

// A list added at once: each element after those there, in list order, duplicates kept; once
// weights were given, each new element weighs 1 (seam 0) and can be given its own weight; a list
// with a negative element adds none.
TEST_F(SelectionTest, ElementListsAddInOrderWithDefaultWeightsOrNotAtAll)
{
    struct Case {
        const char* name;
        std::vector<int> list;
        bool weighted;
        std::vector<int> elements;
    };
    // Each case starts from a component holding 7. Expected elements of only {7} with a non-empty
    // input mark a refused list: {5, -2, 6} adds nothing and returns kInvalidParameter, while the
    // empty list also stays {7} but succeeds.
    const Case cases[] = {
        {"plain", {4, 1, 4}, false, {7, 4, 1, 4}},
        {"after weights", {3, 0}, true, {7, 3, 0}},
        {"empty", {}, true, {7}},
        {"negative", {5, -2, 6}, true, {7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MFnSingleIndexedComponent fn;
        fn.create(MFn::kMeshVertComponent);
        ASSERT_TRUE(fn.addElement(7));
        if (c.weighted) {
            // Weighting element 0 with influence 0.5 and seam 0.25 turns weights on before the
            // list is added.
            ASSERT_TRUE(fn.setWeight(0, MWeight(0.5f, 0.25f)));
        }
        MIntArray list;
        for (int element : c.list)
            list.append(element);
        const bool refused = c.elements.size() == 1 && !c.list.empty();
        EXPECT_EQ(fn.addElements(list), refused ? MStatus::kInvalidParameter : MStatus::kSuccess);
        ASSERT_EQ(fn.elementCount(), int(c.elements.size()));
        for (int k = 0; k < fn.elementCount(); ++k) {
            EXPECT_EQ(fn.element(k), c.elements[size_t(k)]) << k;
            const MWeight weight = fn.weight(k);
            const bool first = k == 0 && c.weighted;
            // Only element 0 of a weighted case carries 0.5 and 0.25; every other element, and
            // element 0 of the plain case, reads influence 1 and seam 0.
            EXPECT_EQ(weight.influence(), first ? 0.5f : 1.0f) << k;
            EXPECT_EQ(weight.seam(), first ? 0.25f : 0.0f) << k;
        }
        // The last element takes a weight of its own like any other.
        const int last = fn.elementCount() - 1;
        ASSERT_TRUE(fn.setWeight(last, MWeight(0.75f)));
        EXPECT_EQ(fn.weight(last).influence(), 0.75f);
    }
}

TEST_F(SelectionTest, RichSelection)
{
    MRichSelection rich;
    // With nothing selected and no rich selection set, the call fails.
    EXPECT_EQ(MGlobal::getRichSelection(rich), MStatus::kFailure) << "nothing selected at all";

    MStringArray names;
    names.append("pCube1.vtx[0:1]");
    host::setActiveSelection(names);
    ASSERT_TRUE(MGlobal::getRichSelection(rich));
    MSelectionList selection;
    rich.getSelection(selection);
    ASSERT_EQ(selection.length(), 1u);
    MDagPath path;
    MObject component;
    selection.getDagPath(0, path, component);
    // A rich selection read from a plain active selection carries no weights.
    EXPECT_FALSE(MFnComponent(component).hasWeights());
    // Passing false makes the same call fail here, because no rich selection has been set.
    EXPECT_EQ(MGlobal::getRichSelection(rich, false), MStatus::kFailure);

    MDagPath shapePath;
    MDagPath::getAPathTo(shape, shapePath);
    MFnSingleIndexedComponent fn;
    // soft weights vertex 4 at 1.0 and vertex 6 at 0.3; mirrored weights vertex 5 at 0.6.
    MObject soft = fn.create(MFn::kMeshVertComponent);
    fn.addElement(4);
    fn.addElement(6);
    fn.setWeight(0, MWeight(1.0f));
    fn.setWeight(1, MWeight(0.3f));
    MObject mirrored = fn.create(MFn::kMeshVertComponent);
    fn.addElement(5);
    fn.setWeight(0, MWeight(0.6f));
    MSelectionList softList, symmetryList;
    softList.add(shapePath, soft);
    symmetryList.add(shapePath, mirrored);
    // The soft and symmetry lists are stored and soft selection is turned on before
    // getRichSelection reads them back.
    host::setRichSelection(softList, symmetryList);
    host::setSoftSelection(true);
    ASSERT_TRUE(MGlobal::getRichSelection(rich));
    rich.getSelection(selection);
    selection.getDagPath(0, path, component);
    MFnComponent weights(component);
    ASSERT_TRUE(weights.hasWeights());
    // Element index 1 is vertex 6, so its influence is 0.3.
    EXPECT_EQ(weights.weight(1).influence(), 0.3f);
    MSelectionList symmetry;
    rich.getSymmetry(symmetry);
    ASSERT_EQ(symmetry.length(), 1u);
    symmetry.getDagPath(0, path, component);
    EXPECT_EQ(MFnComponent(component).weight(0).influence(), 0.6f);
    // Soft selection is host-wide state, so it is switched off again at the end of the test.
    host::setSoftSelection(false);
}
