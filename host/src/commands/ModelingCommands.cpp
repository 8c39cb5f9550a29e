// The host's modelling and skinning commands: polyPlane, polyCylinder, polySphere, joint,
// skinCluster, skinPercent (queries) and refresh.
//
// The builders they call take effect at once. Undo takes the nodes a command made back out of
// the scene with an MDGModifier, which keeps them (values, places, connections) for a redo; the
// active selection is restored too.

#include "commands/BuiltinCommands.h"

#include <host/Geometry.h>
#include <host/Skinning.h>

#include <maya/MArgDatabase.h>
#include <maya/MDGModifier.h>
#include <maya/MDagPath.h>
#include <maya/MDagPathArray.h>
#include <maya/MDoubleArray.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnGeometryFilter.h>
#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MFnSkinCluster.h>
#include <maya/MGlobal.h>
#include <maya/MObjectArray.h>
#include <maya/MPlug.h>
#include <maya/MSelectionList.h>
#include <maya/MString.h>
#include <maya/MStringArray.h>

#include "graph/Graph.h"

#include <set>

namespace host {
namespace {

// A command whose work is done by a harness builder. Around the build it notes which nodes
// are new; undo deletes those (the top-most of them) and puts the selection back.
class BuilderCommand : public MPxCommand {
public:
    // remover_.doIt carries out the queued deletions of the nodes this command made, and the
    // selection from before the build is restored.
    MStatus undoIt() override
    {
        MStatus status = remover_.doIt();
        MGlobal::setActiveSelectionList(before_);
        return status;
    }
    // Reversing the modifier puts the deleted nodes back, and the selection recorded after the
    // build is restored.
    MStatus redoIt() override
    {
        MStatus status = remover_.undoIt();
        MGlobal::setActiveSelectionList(after_);
        return status;
    }
    bool isUndoable() const override { return true; }

protected:
    // Must run before the builder is called, so that the nodes already in the graph are not later
    // counted as made by this command.
    void beginBuild()
    {
        MGlobal::getActiveSelectionList(before_);
        for (const Ref<NodeRecord>& node : Graph::instance().nodes())
            if (node->inGraph())
                existing_.insert(node.get());
    }
    // After a successful build: queues the removal of what is new, keeps the selection.
    void endBuild()
    {
        std::vector<NodeRecord*> made;
        for (const Ref<NodeRecord>& node : Graph::instance().nodes())
            if (node->inGraph() && !existing_.count(node.get()))
                made.push_back(node.get());
        // Only the nodes that topMost keeps are queued; the deletion itself waits until undoIt
        // calls doIt on the modifier.
        for (NodeRecord* node : topMost(made))
            remover_.deleteNode(MObject(node));
        existing_.clear();
        // Callers select the new node before calling endBuild, so after_ holds that node and redo
        // selects it again.
        MGlobal::getActiveSelectionList(after_);
    }
    static void selectOnly(const MObject& node)
    {
        MSelectionList list;
        list.add(node);
        MGlobal::setActiveSelectionList(list);
    }

private:
    // Node records are stored only as identities to compare against, and are never dereferenced.
    std::set<const NodeRecord*> existing_;
    MDGModifier remover_;
    MSelectionList before_;
    MSelectionList after_;
};

// Reads an optional flag argument into value (already validated by the parser).
template <typename Value>
void optionalFlag(const MArgDatabase& parser, const char* flag, Value& value)
{
    // The status of getFlagArgument is not checked. A flag that was not given leaves value at the
    // default from its options struct.
    if (parser.isFlagSet(flag))
        parser.getFlagArgument(flag, 0, value);
}

// For example, "-w 0" is refused with "polyPlane: flag -w needs a number above 0".
MStatus positive(const char* command, const char* flag, double value)
{
    if (value > 0)
        return MStatus::kSuccess;
    return refuse(std::string(command) + ": flag " + flag + " needs a number above 0");
}

MStatus atLeast(const char* command, const char* flag, int value, int minimum)
{
    if (value >= minimum)
        return MStatus::kSuccess;
    return refuse(std::string(command) + ": flag " + flag + " needs an integer of at least " +
                  std::to_string(minimum));
}

// polyPlane / polyCylinder / polySphere with Maya's flags and defaults; the result is the new
// transform's name, and it is selected.
class PolyCmd : public ParsedCommand<MArgDatabase, BuilderCommand> {
public:
    enum class Shape { Plane, Cylinder, Sphere };

    // A plane gets -w and -h, a cylinder gets -h and -r, and a sphere gets only -r; all three
    // share -sx, -sy and -n. For the cylinder and the sphere, -sx and -sy fill the axis and height
    // subdivisions.
    static MSyntax syntaxFor(Shape shape)
    {
        MSyntax syntax;
        if (shape == Shape::Plane)
            syntax.addFlag("-w", "-width", MSyntax::kDouble);
        if (shape != Shape::Sphere)
            syntax.addFlag("-h", "-height", MSyntax::kDouble);
        if (shape != Shape::Plane)
            syntax.addFlag("-r", "-radius", MSyntax::kDouble);
        syntax.addFlag("-sx", "-subdivisionsX", MSyntax::kLong);
        syntax.addFlag("-sy", "-subdivisionsY", MSyntax::kLong);
        syntax.addFlag("-n", "-name", MSyntax::kString);
        return syntax;
    }

protected:
    explicit PolyCmd(Shape shape) : shape_(shape) {}

    MStatus doParsed(const MArgDatabase& parser) override
    {
        const char* command = shape_ == Shape::Plane      ? "polyPlane"
                              : shape_ == Shape::Cylinder ? "polyCylinder"
                                                          : "polySphere";
        MStatus status;
        MeshNodes nodes;
        std::string error;
        beginBuild();
        if (shape_ == Shape::Plane) {
            PlaneOptions options;
            optionalFlag(parser, "-w", options.width);
            optionalFlag(parser, "-h", options.height);
            optionalFlag(parser, "-sx", options.subdivisionsX);
            optionalFlag(parser, "-sy", options.subdivisionsY);
            optionalFlag(parser, "-n", options.name);
            // Checking stops at the first failure, and status holds that refusal. The minimums are
            // 1 by 1 for a plane, 3 around the axis and 1 in height for a cylinder, and 3 and 2
            // for a sphere.
            if (!(status = positive(command, "-w", options.width)) ||
                !(status = positive(command, "-h", options.height)) ||
                !(status = atLeast(command, "-sx", options.subdivisionsX, 1)) ||
                !(status = atLeast(command, "-sy", options.subdivisionsY, 1)))
                return status;
            nodes = polyPlane(options, &status, &error);
        } else if (shape_ == Shape::Cylinder) {
            CylinderOptions options;
            optionalFlag(parser, "-r", options.radius);
            optionalFlag(parser, "-h", options.height);
            optionalFlag(parser, "-sx", options.subdivisionsAxis);
            optionalFlag(parser, "-sy", options.subdivisionsHeight);
            optionalFlag(parser, "-n", options.name);
            if (!(status = positive(command, "-r", options.radius)) ||
                !(status = positive(command, "-h", options.height)) ||
                !(status = atLeast(command, "-sx", options.subdivisionsAxis, 3)) ||
                !(status = atLeast(command, "-sy", options.subdivisionsHeight, 1)))
                return status;
            nodes = polyCylinder(options, &status, &error);
        } else {
            SphereOptions options;
            optionalFlag(parser, "-r", options.radius);
            optionalFlag(parser, "-sx", options.subdivisionsAxis);
            optionalFlag(parser, "-sy", options.subdivisionsHeight);
            optionalFlag(parser, "-n", options.name);
            if (!(status = positive(command, "-r", options.radius)) ||
                !(status = atLeast(command, "-sx", options.subdivisionsAxis, 3)) ||
                !(status = atLeast(command, "-sy", options.subdivisionsHeight, 2)))
                return status;
            nodes = polySphere(options, &status, &error);
        }
        // The builder's own error text follows the command name in the message.
        if (!status)
            return refuse(std::string(command) + ": " + error);
        // Selecting before endBuild makes the recorded after-selection hold the new transform.
        selectOnly(nodes.transform);
        endBuild();
        setResult(MString(nameOf(nodes.transform).c_str()));
        return MStatus::kSuccess;
    }

private:
    Shape shape_;
};

struct PolyPlaneCmd : PolyCmd {
    PolyPlaneCmd() : PolyCmd(Shape::Plane) {}
    static MSyntax newSyntax() { return syntaxFor(Shape::Plane); }
};
struct PolyCylinderCmd : PolyCmd {
    PolyCylinderCmd() : PolyCmd(Shape::Cylinder) {}
    static MSyntax newSyntax() { return syntaxFor(Shape::Cylinder); }
};
struct PolySphereCmd : PolyCmd {
    PolySphereCmd() : PolyCmd(Shape::Sphere) {}
    static MSyntax newSyntax() { return syntaxFor(Shape::Sphere); }
};

// joint [-p X Y Z] [-n NAME]: a joint at that world position, under the selected joint (if the
// first selected item is one), and selected afterwards. The result is its name.
class JointCmd : public ParsedCommand<MArgDatabase, BuilderCommand> {
public:
    static MSyntax newSyntax()
    {
        MSyntax syntax;
        syntax.addFlag("-p", "-position", MSyntax::kDouble, MSyntax::kDouble, MSyntax::kDouble);
        syntax.addFlag("-n", "-name", MSyntax::kString);
        return syntax;
    }
    MStatus doParsed(const MArgDatabase& parser) override
    {
        MStatus status;
        MPoint position;
        // Because -p requires three doubles, each index from 0 to 2 is present when the flag is
        // set; without -p the position stays the MPoint default.
        if (parser.isFlagSet("-p"))
            for (unsigned int k = 0; k < 3; ++k)
                parser.getFlagArgument("-p", k, position[k]);
        MString name = "joint1";
        optionalFlag(parser, "-n", name);
        // The name, whether the default or a given one, is checked before anything is built.
        if (!(status = checkName("joint", name)))
            return status;
        MSelectionList selected;
        MGlobal::getActiveSelectionList(selected);
        MObject parent;
        // Only the first selected item is considered. If it is not a joint, parent stays null and
        // the joint is made without a parent.
        if (selected.length() > 0) {
            MObject first;
            selected.getDependNode(0, first);
            if (first.hasFn(MFn::kJoint))
                parent = first;
        }
        beginBuild();
        MObject joint = createJointAt(name, parent, position, &status);
        if (!status)
            return refuse("joint: the joint could not be made");
        selectOnly(joint);
        endBuild();
        setResult(MString(nameOf(joint).c_str()));
        return MStatus::kSuccess;
    }
};

// skinCluster JOINT... MESH [-n NAME] [-mi N] [-dr RATE]: binds the mesh (the last object) to
// the joints with the default bind's weights. The result is the skin cluster's name.
class SkinClusterCmd : public ParsedCommand<MArgDatabase, BuilderCommand> {
public:
    static MSyntax newSyntax()
    {
        MSyntax syntax;
        syntax.addFlag("-n", "-name", MSyntax::kString);
        syntax.addFlag("-mi", "-maximumInfluences", MSyntax::kLong);
        syntax.addFlag("-dr", "-dropoffRate", MSyntax::kDouble);
        // At least two objects, one joint plus the mesh, with no upper limit. When no objects are
        // named, the parser leaves the count check to the selection.
        syntax.setObjectType(MSyntax::kSelectionList, 2);
        syntax.useSelectionAsDefault(true);
        return syntax;
    }
    MStatus doParsed(const MArgDatabase& parser) override
    {
        MStatus status;
        BindOptions options;
        optionalFlag(parser, "-n", options.name);
        optionalFlag(parser, "-mi", options.maxInfluences);
        optionalFlag(parser, "-dr", options.dropoffRate);
        // The name is checked only when -n is given, so the default name in BindOptions is not
        // checked.
        if (parser.isFlagSet("-n") && !(status = checkName("skinCluster", options.name)))
            return status;
        // These checks also run when the flags are absent, so the defaults in BindOptions must
        // pass them.
        if (!(status = atLeast("skinCluster", "-mi", options.maxInfluences, 1)) ||
            !(status = positive("skinCluster", "-dr", options.dropoffRate)))
            return status;
        MSelectionList objects;
        parser.getObjects(objects);
        std::vector<MObject> joints;
        MObject mesh;
        for (unsigned int i = 0; i < objects.length(); ++i) {
            MObject node;
            MDagPath path;
            MObject component;
            objects.getDependNode(i, node);
            // An object given with a component, such as vertices, is refused, because only whole
            // objects can be bound.
            if (objects.getDagPath(i, path, component) && !component.isNull())
                return refuse("skinCluster: " + nameOf(node) + " is a component; name whole objects");
            // In "skinCluster joint1 joint2 pPlane1", joint1 and joint2 must be joints, and
            // pPlane1, the last object, must have a mesh path.
            bool last = i + 1 == objects.length();
            if (last) {
                if (!path.isValid() || !path.hasFn(MFn::kMesh))
                    return refuse("skinCluster: the last object, " + nameOf(node) + ", is not a mesh");
                mesh = node;
            } else {
                if (!node.hasFn(MFn::kJoint))
                    return refuse("skinCluster: " + nameOf(node) + " is not a joint");
                joints.push_back(node);
            }
        }
        std::string error;
        beginBuild();
        MObject skin = bindSkin(mesh, joints, options, &status, &error);
        if (!status)
            return refuse("skinCluster: " + error);
        endBuild();
        setResult(MString(nameOf(skin).c_str()));
        return MStatus::kSuccess;
    }
};

// skinPercent -q -v SKIN VERTEX: every influence's weight at the vertex, in influence order;
// skinPercent -q -t SKIN VERTEX: the influences' names in the same order.
class SkinPercentCmd : public ParsedCommand<MArgDatabase> {
public:
    static MSyntax newSyntax()
    {
        MSyntax syntax;
        // These flags declare no argument types, so they take no values in any mode.
        syntax.addFlag("-v", "-value");
        syntax.addFlag("-t", "-transform");
        // The single command argument is the skin cluster's name, and the single object is the
        // vertex.
        syntax.addArg(MSyntax::kString);
        syntax.setObjectType(MSyntax::kSelectionList, 1, 1);
        syntax.enableQuery();
        return syntax;
    }
    MStatus doParsed(const MArgDatabase& parser) override
    {
        MStatus status;
        if (!parser.isQuery())
            return refuse("skinPercent: only the queries -q -v and -q -t are supported");
        bool values = parser.isFlagSet("-v"), transforms = parser.isFlagSet("-t");
        // Giving both -v and -t, or neither of them, is refused.
        if (values == transforms)
            return refuse("skinPercent: give one of -v and -t");
        MString skinName;
        parser.getCommandArgument(0, skinName);
        MSelectionList skinList;
        MObject skin;
        // The name is resolved through a selection list; a failed add, or no node behind it, gives
        // the "no object matches" refusal.
        if (!skinList.add(skinName) || !skinList.getDependNode(0, skin))
            return refuse(std::string("skinPercent: no object matches name ") + skinName.asChar());
        MFnSkinCluster fnSkin(skin, &status);
        if (!status)
            return refuse(std::string("skinPercent: ") + skinName.asChar() + " is not a skin cluster");

        MSelectionList objects;
        parser.getObjects(objects);
        MDagPath path;
        MObject component;
        objects.getDagPath(0, path, component);
        MFnSingleIndexedComponent vertices(component, &status);
        // The component must be a mesh vertex component with exactly one element, so both
        // pPlane1.vtx[0:1] and a whole object are refused.
        if (!status || !component.hasFn(MFn::kMeshVertComponent) || vertices.elementCount() != 1)
            return refuse("skinPercent: name one vertex, such as pPlane1.vtx[0]");
        MObjectArray shapes;
        MFnGeometryFilter(skin).getOutputGeometry(shapes);
        bool deformed = false;
        // The vertex's shape must be one of the skin cluster's output geometries.
        for (unsigned int i = 0; i < shapes.length() && !deformed; ++i)
            deformed = shapes[i] == path.node();
        if (!deformed)
            return refuse("skinPercent: " + nameOf(path.node()) + " is not deformed by " +
                          skinName.asChar());

        MDagPathArray influences;
        fnSkin.influenceObjects(influences);
        // Names are partial path names in influenceObjects order, the same order used for the
        // weights, so the -q -t and -q -v results line up entry for entry.
        if (transforms) {
            MStringArray names;
            for (unsigned int i = 0; i < influences.length(); ++i)
                names.append(influences[i].partialPathName());
            setResult(names);
            return MStatus::kSuccess;
        }
        MDoubleArray weights;
        unsigned int count = 0;
        // count receives the number of influences that getWeights reports. The weights array is
        // returned as the result, and count is not used.
        status = fnSkin.getWeights(path, component, weights, count);
        if (!status)
            return refuse("skinPercent: the weights of " + std::string(path.partialPathName().asChar()) +
                          " could not be read");
        setResult(weights);
        return MStatus::kSuccess;
    }
};

} // namespace

void registerModelingCommands()
{
    addBuiltin<PolyPlaneCmd>("polyPlane");
    addBuiltin<PolyCylinderCmd>("polyCylinder");
    addBuiltin<PolySphereCmd>("polySphere");
    addBuiltin<JointCmd>("joint");
    addBuiltin<SkinClusterCmd>("skinCluster");
    addBuiltin<SkinPercentCmd>("skinPercent");
}

} // namespace host
