// Plug values: sparse arrays (logical vs physical index, elements made only by writes),
// compounds, defaults and conversions.

#include "support/GraphFixture.h"

#include "graph/Values.h"

#include <maya/MFnMatrixData.h>
#include <maya/MFnNumericData.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MIntArray.h>

#include <map>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

using PlugTest = GraphTest;

TEST_F(PlugTest, MissingElementReadsDefaultAndWriteCreatesIt)
{
    MObject node = makeFixture();
    MPlug bw = plug(node, attrs.blendWeights);
    ASSERT_TRUE(bw.isArray());
    EXPECT_EQ(bw.numElements(), 0u);

    MStatus s;
    EXPECT_EQ(bw.elementByLogicalIndex(5).asDouble(MDGContext::fsNormal, &s), 0.0);
    EXPECT_TRUE(s);
    EXPECT_EQ(bw.numElements(), 0u) << "a read must not create the element";

    // Elements 0 and 3 exist and become 0.0; element 5 is new and gets 0.4.
    ASSERT_TRUE(bw.elementByLogicalIndex(3).setValue(0.7));
    ASSERT_TRUE(bw.elementByLogicalIndex(0).setValue(0.2));
    EXPECT_EQ(bw.numElements(), 2u);
    ASSERT_TRUE(bw.elementByLogicalIndex(0).setValue(0.0));
    ASSERT_TRUE(bw.elementByLogicalIndex(3).setValue(0.0));
    ASSERT_TRUE(bw.elementByLogicalIndex(5).setValue(0.4));
    EXPECT_EQ(bw.numElements(), 3u);

    const unsigned expectedLogical[] = {0, 3, 5};
    const double expectedValue[] = {0.0, 0.0, 0.4};
    for (unsigned p = 0; p < 3; ++p) {
        MPlug e = bw.elementByPhysicalIndex(p, &s);
        ASSERT_TRUE(s);
        EXPECT_EQ(e.logicalIndex(), expectedLogical[p]);
        EXPECT_DOUBLE_EQ(e.asDouble(), expectedValue[p]);
    }
    MPlug past = bw.elementByPhysicalIndex(3, &s);
    EXPECT_EQ(s, MStatus::kFailure);
    EXPECT_TRUE(past.isNull());

    MIntArray indices;
    EXPECT_EQ(bw.getExistingArrayAttributeIndices(indices), 3u);
    ASSERT_EQ(indices.length(), 3u);
    EXPECT_EQ(indices[0], 0);
    EXPECT_EQ(indices[1], 3);
    EXPECT_EQ(indices[2], 5);
}

// Existing indices of number arrays and of compound arrays, dense from 0 or not; the list given
// replaces what the array held.
TEST_F(PlugTest, ExistingIndicesAreTheElementsInAscendingOrder)
{
    const std::vector<std::vector<unsigned>> cases{{0}, {0, 1, 2}, {0, 1, 3}, {1, 2, 3}, {2}, {0, 2, 4, 5}};
    MIntArray indices(7, 9);
    for (const std::vector<unsigned>& elements : cases) {
        MObject node = makeFixture();
        MPlug bw = plug(node, attrs.blendWeights);
        MPlug wl = plug(node, attrs.weightList);
        for (unsigned e : elements) {
            ASSERT_TRUE(bw.elementByLogicalIndex(e).setValue(0.5));
            ASSERT_TRUE(wl.elementByLogicalIndex(e).child(attrs.weights).elementByLogicalIndex(0).setValue(0.5));
        }
        for (MPlug array : {bw, wl}) {
            ASSERT_EQ(array.getExistingArrayAttributeIndices(indices), elements.size());
            ASSERT_EQ(indices.length(), elements.size());
            for (unsigned i = 0; i < elements.size(); ++i)
                EXPECT_EQ(indices[i], static_cast<int>(elements[i])) << array.name().asChar() << " " << i;
        }
    }
}

TEST_F(PlugTest, NestedRowsThroughSelectAncestorLogicalIndex)
{
    MObject node = makeFixture();
    // The skin cluster writing form: the array plug itself is pointed at a vertex.
    MPlug wl = plug(node, attrs.weightList);
    ASSERT_TRUE(wl.selectAncestorLogicalIndex(2, attrs.weightList));
    EXPECT_TRUE(wl.isElement());
    EXPECT_EQ(wl.logicalIndex(), 2u);
    MPlug row = wl.child(attrs.weights);
    ASSERT_FALSE(row.isNull());
    ASSERT_TRUE(row.elementByLogicalIndex(7).setValue(0.25));
    ASSERT_TRUE(row.elementByLogicalIndex(1).setValue(0.75));

    MPlug all = plug(node, attrs.weightList);
    EXPECT_EQ(all.numElements(), 1u);
    EXPECT_EQ(all.elementByPhysicalIndex(0).child(attrs.weights).numElements(), 2u);
    EXPECT_EQ(host::findPlug("fixtureNode1.wl[2].w[7]").asDouble(), 0.25);
    EXPECT_EQ(host::findPlug("fixtureNode1.weightList[2].weights[1]").asDouble(), 0.75);

    // Reading a row of a vertex that has none creates neither the row nor the vertex.
    MPlug missing = all.elementByLogicalIndex(9).child(attrs.weights).elementByLogicalIndex(1);
    EXPECT_EQ(missing.asDouble(), 0.0);
    EXPECT_EQ(all.numElements(), 1u);

    // Maya's usual form: on a descendant plug, the ancestor array gets the index.
    MPlug moved = row.elementByLogicalIndex(7);
    ASSERT_TRUE(moved.selectAncestorLogicalIndex(9, attrs.weightList));
    ASSERT_TRUE(moved.setValue(0.5));
    EXPECT_EQ(all.numElements(), 2u);
    EXPECT_EQ(host::findPlug("fixtureNode1.wl[9].w[7]").asDouble(), 0.5);
    EXPECT_EQ(host::findPlug("fixtureNode1.wl[2].w[7]").asDouble(), 0.25);

    // An attribute that is neither the plug's own array nor an ancestor array.
    EXPECT_EQ(moved.selectAncestorLogicalIndex(1, attrs.blendWeights), MStatus::kInvalidParameter);
    EXPECT_EQ(plug(node, attrs.count).selectAncestorLogicalIndex(1), MStatus::kInvalidParameter);
}

// The sparse storage against a plain map, over inserts in random order (dense runs, gaps,
// rewrites), checking logical/physical agreement after every step.
TEST_F(PlugTest, SparseArrayAgreesWithAMap)
{
    MObject node = makeFixture();
    MPlug bw = plug(node, attrs.blendWeights);
    std::map<unsigned, double> model;
    std::mt19937 random(7);
    for (int step = 0; step < 600; ++step) {
        unsigned logical = step < 200 ? unsigned(step) : unsigned(random() % 2000);
        double value = double(random() % 1000) / 7.0;
        ASSERT_TRUE(bw.elementByLogicalIndex(logical).setValue(value));
        model[logical] = value;
        if (step % 50 != 0)
            continue;
        ASSERT_EQ(bw.numElements(), model.size());
        unsigned p = 0;
        for (const auto& kv : model) {
            MPlug e = bw.elementByPhysicalIndex(p++);
            ASSERT_EQ(e.logicalIndex(), kv.first);
            ASSERT_EQ(e.asDouble(), kv.second);
            ASSERT_EQ(bw.elementByLogicalIndex(kv.first).asDouble(), kv.second);
        }
    }
    for (unsigned probe = 0; probe < 2100; probe += 13)
        EXPECT_EQ(bw.elementByLogicalIndex(probe).asDouble(), model.count(probe) ? model[probe] : 0.0);
    EXPECT_EQ(bw.numElements(), model.size());
}

// Rows grown one after another from a pool share its allocations; each keeps its values while its
// neighbours are filled, outgrow their room or go, and after the pool itself is gone (the address
// sanitizer build sees a block used after its allocation was freed, or an allocation never freed).
TEST(SparseArrayPoolTest, RowsFromAPoolOutliveItAndEachOther)
{
    using Row = host::SparseArray<double>;
    std::vector<Row> rows(300);
    auto expected = [](size_t row, uint32_t k) { return double(row * 1000 + k); };
    auto sizeOf = [](size_t row) { return uint32_t(row % 7 == 0 ? 600 : 1 + row % 5); }; // some exceed an allocation
    {
        Row::Pool pool(4096);
        for (size_t r = 0; r < rows.size(); ++r) {
            const uint32_t n = sizeOf(r);
            rows[r].reserve(n, pool);
            rows[r].reserve(n, pool); // room it has already: nothing changes
            for (uint32_t k = 0; k < n; ++k)
                rows[r].value(rows[r].insert(10 + k, 0.0)) = expected(r, k);
        }
        rows[3].insert(5000, -1.0); // past its room: moves out of the pool
    }
    for (size_t r = 0; r < rows.size(); r += 2)
        rows[r].clear();
    for (size_t r = 1; r < rows.size(); r += 2) {
        ASSERT_EQ(rows[r].size(), sizeOf(r) + (r == 3 ? 1 : 0)) << "row " << r;
        for (uint32_t k = 0; k < sizeOf(r); ++k) {
            ASSERT_EQ(rows[r].logical(k), 10 + k);
            ASSERT_EQ(rows[r].value(k), expected(r, k)) << "row " << r;
        }
    }
    EXPECT_EQ(rows[3].value(rows[3].find(5000)), -1.0);
}

// Compound elements whose children come from a pool, in an array that grows (its elements move to
// new room as bytes), loses elements from its front and middle, is copied and outlives the pool:
// every child keeps its value, strings and arrays included (the address sanitizer build sees a
// child used after its allocation was freed, destroyed twice, or never freed).
TEST(SparseArrayPoolTest, PooledCompoundElementsMoveAndOutliveThePool)
{
    using host::Cell;
    auto text = [](uint32_t logical) { return "element " + std::to_string(logical) + std::string(40, 'x'); };
    Cell array, copied;
    array.makeCellArray();
    {
        host::BlockPool pool(4096);
        for (uint32_t logical = 0; logical < 400; ++logical) {
            Cell& element = array.cells().value(array.cells().insert(logical * 3, Cell()));
            element.makeCompound(3, pool);
            element.child(0).setString(text(logical));
            element.child(1).setNumber(logical + 0.5);
            element.child(2).makeNumberArray();
            element.child(2).numbers().reserve(4, pool);
            element.child(2).numbers().insert(logical, 2.0 * logical);
        }
        array.cells().value(array.cells().insert(1, Cell())).makeCompound(2, pool); // moves the rest up
        copied = array.copy();
        array.cells().value(array.cells().find(9)).makeCompound(1); // pooled children let go of
    }
    array.cells().erase(0);
    array.cells().erase(array.cells().find(30));
    for (const Cell* cells : {&array, &copied}) {
        const bool isCopy = cells == &copied;
        ASSERT_EQ(cells->cells().size(), isCopy ? 401u : 399u);
        for (uint32_t logical = 0; logical < 400; ++logical) {
            const uint32_t p = cells->cells().find(logical * 3);
            if (!isCopy && (logical == 0 || logical == 10)) {
                EXPECT_EQ(p, host::kNoIndex);
                continue;
            }
            ASSERT_NE(p, host::kNoIndex) << logical;
            const Cell& element = cells->cells().value(p);
            if (!isCopy && logical == 3) {
                EXPECT_EQ(element.childCount(), 1u);
                continue;
            }
            ASSERT_EQ(element.childCount(), 3u) << logical;
            EXPECT_EQ(element.child(0).string(), text(logical));
            EXPECT_EQ(element.child(1).number(), logical + 0.5);
            ASSERT_EQ(element.child(2).numbers().size(), 1u);
            EXPECT_EQ(element.child(2).numbers().value(0), 2.0 * logical);
        }
        EXPECT_EQ(cells->cells().value(cells->cells().find(1)).childCount(), 2u);
    }
}

// Maya 2017 reads a plug with the context first: a status pointer alone does not bind, so code
// written for the later asX(MStatus*) form fails to build here as it would there.
template <class Plug, class = void>
struct ReadsWithStatusAlone : std::false_type {};
template <class Plug>
struct ReadsWithStatusAlone<Plug, std::void_t<decltype(std::declval<const Plug&>().asDouble(
                                      std::declval<MStatus*>()))>> : std::true_type {};
template <class Plug, class = void>
struct ReadsWithContextAndStatus : std::false_type {};
template <class Plug>
struct ReadsWithContextAndStatus<Plug, std::void_t<decltype(std::declval<const Plug&>().asMObject(
                                           MDGContext::fsNormal, std::declval<MStatus*>()))>>
    : std::true_type {};
static_assert(!ReadsWithStatusAlone<MPlug>::value, "asX(MStatus*) is not a Maya 2017 form");
static_assert(ReadsWithContextAndStatus<MPlug>::value, "asX(context, status) is");

// Listing the existing elements is not const in Maya 2017, and a typed attribute takes its
// default data before the status pointer.
template <class Plug, class = void>
struct ListsElementsWhenConst : std::false_type {};
template <class Plug>
struct ListsElementsWhenConst<Plug, std::void_t<decltype(std::declval<const Plug&>()
                                        .getExistingArrayAttributeIndices(std::declval<MIntArray&>()))>>
    : std::true_type {};
template <class Fn, class = void>
struct CreatesTypedWithStatusThird : std::false_type {};
template <class Fn>
struct CreatesTypedWithStatusThird<Fn, std::void_t<decltype(std::declval<Fn&>().create(
                                           MString(), MString(), MFnData::kMesh, std::declval<MStatus*>()))>>
    : std::true_type {};
static_assert(!ListsElementsWhenConst<MPlug>::value, "not const in Maya 2017");
static_assert(!CreatesTypedWithStatusThird<MFnTypedAttribute>::value,
              "the default data comes before the status");

TEST_F(PlugTest, DefaultsAndConversions)
{
    MObject node = makeFixture();
    MStatus s;
    EXPECT_EQ(plug(node, attrs.count).asInt(), 7);
    EXPECT_FLOAT_EQ(plug(node, attrs.ratio).asFloat(), 0.5f);
    EXPECT_EQ(plug(node, attrs.label).asString(), MString());
    EXPECT_FALSE(plug(node, attrs.flag).asBool());

    // Non-zero reads as true; integer reads truncate; float reads narrow.
    ASSERT_TRUE(plug(node, attrs.count).setValue(2));
    EXPECT_TRUE(plug(node, attrs.count).asBool());
    ASSERT_TRUE(plug(node, attrs.input).setValue(2.75));
    EXPECT_EQ(plug(node, attrs.input).asInt(), 2);
    ASSERT_TRUE(plug(node, attrs.input).setValue(-2.75));
    EXPECT_EQ(plug(node, attrs.input).asInt(), -2);
    ASSERT_TRUE(plug(node, attrs.input).setValue(0.1));
    EXPECT_EQ(plug(node, attrs.input).asFloat(), 0.1f);
    EXPECT_EQ(plug(node, attrs.input).asDouble(), 0.1);
    // A value stored in an int attribute is truncated and clamped on the way in.
    ASSERT_TRUE(plug(node, attrs.count).setValue(1e12));
    EXPECT_EQ(plug(node, attrs.count).asInt(), 2147483647);
    ASSERT_TRUE(plug(node, attrs.flag).setValue(5));
    EXPECT_EQ(plug(node, attrs.flag).asInt(), 1);

    // Numeric reads of string and matrix plugs fail and give 0.
    ASSERT_TRUE(plug(node, attrs.label).setValue("Ambient"));
    EXPECT_EQ(plug(node, attrs.label).asString(), MString("Ambient"));
    EXPECT_EQ(plug(node, attrs.label).asDouble(MDGContext::fsNormal, &s), 0.0);
    EXPECT_EQ(s, MStatus::kInvalidParameter);
    EXPECT_EQ(plug(node, attrs.mat).asInt(MDGContext::fsNormal, &s), 0);
    EXPECT_EQ(s, MStatus::kInvalidParameter);
    EXPECT_EQ(plug(node, attrs.count).asString(MDGContext::fsNormal, &s), MString());
    EXPECT_EQ(s, MStatus::kInvalidParameter);

    // A matrix plug gives a new matrix data object; unset reads as identity.
    MObject m;
    ASSERT_TRUE(plug(node, attrs.mat).getValue(m));
    ASSERT_TRUE(m.hasFn(MFn::kMatrixData));
    MFnMatrixData fn(m, &s);
    ASSERT_TRUE(s);
    EXPECT_EQ(fn.matrix(), MMatrix());
    MMatrix t;
    t(3, 0) = 5;
    MObject tData = fn.create(t);
    ASSERT_TRUE(plug(node, attrs.mat).setValue(tData));
    MObject back = plug(node, attrs.mat).asMObject();
    EXPECT_NE(back, m);
    EXPECT_EQ(MFnMatrixData(back).matrix(), t);
    // Changing the returned object does not change the plug.
    MFnMatrixData(back).set(MMatrix());
    EXPECT_EQ(MFnMatrixData(plug(node, attrs.mat).asMObject()).matrix(), t);
}

TEST_F(PlugTest, ColourElementsFromNumericData)
{
    MObject node = makeFixture();
    MPlug colors = plug(node, attrs.colors);
    ASSERT_TRUE(colors.isCompound());
    ASSERT_EQ(colors.numChildren(), 3u);
    MFnNumericData data;
    MObject rgb = data.create(MFnNumericData::k3Float);
    ASSERT_TRUE(data.setData(0.25f, 0.5f, 1.0f));
    ASSERT_TRUE(colors.elementByLogicalIndex(4).setValue(rgb));
    EXPECT_EQ(colors.numElements(), 1u);
    MPlug green = colors.elementByLogicalIndex(4).child(1);
    EXPECT_FLOAT_EQ(green.asFloat(), 0.5f);
    EXPECT_EQ(green.partialName(), MString("colG"));
    EXPECT_EQ(green.name(), MString("fixtureNode1.colors[4].colorsG"));

    MObject read;
    ASSERT_TRUE(colors.elementByLogicalIndex(4).getValue(read));
    float r, g, b;
    ASSERT_TRUE(MFnNumericData(read).getData(r, g, b));
    EXPECT_EQ(r, 0.25f);
    EXPECT_EQ(b, 1.0f);

    // Wrong shapes of data are refused and change nothing.
    MObject two = data.create(MFnNumericData::k2Float);
    EXPECT_EQ(colors.elementByLogicalIndex(4).setValue(two), MStatus::kInvalidParameter);
    EXPECT_EQ(colors.elementByLogicalIndex(5).setValue(two), MStatus::kInvalidParameter);
    EXPECT_EQ(colors.numElements(), 1u);
}

// Plugs that cannot take a value refuse it with kInvalidParameter and change nothing.
TEST_F(PlugTest, WritesToPlugsThatCannotHoldTheValue)
{
    MObject node = makeFixture();
    MFnMatrixData matrices;
    MObject matrix = matrices.create(MMatrix());
    struct Case {
        const char* what;
        MStatus status;
    } cases[] = {
        {"array plug", plug(node, attrs.blendWeights).setValue(1.0)},
        {"compound element", plug(node, attrs.weightList).elementByLogicalIndex(0).setValue(1.0)},
        {"ambiguous row", plug(node, attrs.weightList).child(attrs.weights).elementByLogicalIndex(0).setValue(1.0)},
        {"string into number", plug(node, attrs.count).setValue("3")},
        {"number into string", plug(node, attrs.label).setValue(3.0)},
        {"matrix into number", plug(node, attrs.input).setValue(matrix)},
        {"message", plug(node, attrs.link).setValue(1)},
        {"null object into matrix", plug(node, attrs.mat).setValue(MObject::kNullObj)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.status, MStatus::kInvalidParameter) << c.what;
    EXPECT_EQ(plug(node, attrs.blendWeights).numElements(), 0u);
    EXPECT_EQ(plug(node, attrs.weightList).numElements(), 0u);
    EXPECT_EQ(plug(node, attrs.count).asInt(), 7);

    MStatus s;
    EXPECT_TRUE(plug(node, attrs.count).child(attrs.weights, &s).isNull());
    EXPECT_EQ(s, MStatus::kInvalidParameter);
    EXPECT_TRUE(plug(node, attrs.count).elementByLogicalIndex(0, &s).isNull());
    EXPECT_EQ(s, MStatus::kInvalidParameter);
    EXPECT_EQ(plug(node, attrs.count).numElements(&s), 0u);
    EXPECT_EQ(s, MStatus::kInvalidParameter);
}

TEST_F(PlugTest, PlugIdentityAndNames)
{
    MObject node = makeFixture("weighted");
    MPlug a = plug(node, attrs.blendWeights).elementByLogicalIndex(3);
    MPlug b = host::findPlug("weighted.bw[3]");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, plug(node, attrs.blendWeights).elementByLogicalIndex(4));
    EXPECT_TRUE(a == attrs.blendWeights);
    EXPECT_FALSE(a == attrs.weights);
    EXPECT_EQ(a.array(), plug(node, attrs.blendWeights));
    EXPECT_EQ(a.name(), MString("weighted.blendWeights[3]"));
    EXPECT_EQ(a.partialName(true), MString("weighted.bw[3]"));
    MPlug row = host::findPlug("weighted.wl[2].w[1]");
    EXPECT_EQ(row.parent().name(), MString("weighted.weightList[2]"));
    EXPECT_EQ(row.partialName(false, false, false, false, true), MString("wl[2].w[1]"));
    EXPECT_EQ(a.node(), node);
    EXPECT_EQ(a.attribute(), attrs.blendWeights);

    MStatus s;
    for (const char* bad : {"weighted", "weighted.nope", "nobody.bw[1]", "weighted.bw[x]", "weighted.count[2]",
                            "weighted.bw[1", "weighted.wl[0].nope"}) {
        EXPECT_TRUE(host::findPlug(bad, &s).isNull()) << bad;
        EXPECT_EQ(s, MStatus::kInvalidParameter) << bad;
    }
}
