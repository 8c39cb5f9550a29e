#pragma once
// The dependency graph's internal API, for the host units that build on it (mesh geometry, skin
// cluster, commands, plug-in nodes and data, files). host/README.md gives the rationale.
//
//   AttributeRecord  one attribute definition; shared by every node of the types that have it.
//   NodeType         a registered node type: attributes (inherited ones first, at the same
//                    indices), the affects table, an optional compute and lifecycle hooks.
//   TypeRegistry     built-in and plug-in node types, by name and by id.
//   NodeRecord       one node: values (one Cell per attribute index), output dirty flags,
//                    connections, DAG links, room for a plug-in instance or built-in payload.
//   Graph            every alive node, unique names, connections, dirty propagation and the
//                    lazy pull, the active selection. Main thread only.
//
// Plugs are MPlug values: node + attribute + one logical index per array level on the path.

#include "graph/Values.h"

#include <maya/MPlug.h>
#include <maya/MStatus.h>
#include <maya/MTypeId.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class MDataBlock;
class MPxNode;

namespace host {

class NodeType;
class NodeRecord;

constexpr int kMaxArrayDepth = 4;      // array levels on one attribute path
constexpr int kMaxAttributeDepth = 8;  // compound nesting

// ---------------------------------------------------------------------------------------------
// Attributes

enum class AttrKind : uint8_t { Numeric, Typed, Compound, Message, Matrix };

class AttributeRecord : public Record {
public:
    AttributeRecord(AttrKind kind, std::string name, std::string shortName);
    ~AttributeRecord() override;
    MFn::Type apiType() const override;

    AttrKind kind;
    std::string name;
    std::string shortName;
    MFnNumericData::Type numericType = MFnNumericData::kInvalid; // Numeric (compound ones too)
    MFnData::Type dataType = MFnData::kInvalid;                  // Typed
    unsigned int pluginTypeId = 0;                               // Typed plug-in data
    bool floatMatrix = false;                                    // Matrix
    double defaultNumber = 0;       // numeric leaf
    std::string defaultString;      // typed kString
    Ref<DataRecord> defaultData;    // typed; null reads give this (cloned) or a null object

    bool array = false;
    bool storable = true;
    bool connectable = true;
    bool readable = true;
    bool writable = true;
    bool keyable = false;
    bool hidden = false;
    bool cached = true;
    bool indexMatters = true;
    bool arrayDataBuilder = false;
    bool usedAsColor = false;
    bool internal = false; // new values go to the node's setInternalValueInContext first

    // Compound structure. The parent link is cleared when the parent record goes away.
    AttributeRecord* parent = nullptr;
    uint32_t indexInParent = 0;
    std::vector<Ref<AttributeRecord>> children;

    // Set when added to a node type; the index holds in every type derived from the owner.
    const NodeType* owner = nullptr;
    int index = -1;
    int arrayDepth = 0; // array attributes from the top-level ancestor down to this one

    bool isCompound() const { return kind == AttrKind::Compound || !children.empty(); }
    // A numeric leaf: array elements of it are stored as bare doubles.
    bool isNumberLeaf() const { return kind == AttrKind::Numeric && children.empty(); }
    // Fills out[] with the path from the top-level ancestor to this attribute; returns its length.
    int chain(const AttributeRecord** out) const;
    bool isAncestorOf(const AttributeRecord* other) const;
};

AttributeRecord* attributeRecord(const MObject& obj);

// ---------------------------------------------------------------------------------------------
// Node types

// Computes one requested output of a node (the plug), reading inputs through the block.
using ComputeFunction = std::function<MStatus(NodeRecord& node, const MPlug& plug, MDataBlock& block)>;

class NodeType {
public:
    // A derived type starts with every attribute and affects entry of its base.
    NodeType(std::string name, MTypeId id, MFn::Type apiType, std::shared_ptr<NodeType> base);

    const std::string name;
    const MTypeId id;
    const MFn::Type apiType;
    const std::shared_ptr<NodeType> base;
    bool abstract = false;  // a base type only; createNode refuses it

    // Adds attr and its children. Fails with kInvalidParameter when the attribute already belongs
    // to a type, a name (long or short) is taken, the nesting is too deep, or the type already has
    // nodes or derived types (their storage layout follows this type's).
    MStatus addAttribute(const Ref<AttributeRecord>& attr);
    // Marks: a change of `when` makes `affected` dirty. Both must be attributes of this type.
    MStatus attributeAffects(const AttributeRecord* when, const AttributeRecord* affected);

    int attributeCount() const { return int(attributes_.size()); }
    AttributeRecord* attribute(int index) const { return attributes_[index].get(); }
    // By long or short name; null when missing.
    AttributeRecord* findAttribute(const std::string& name) const;
    // The attribute's index in this type, or -1 when nodes of this type do not have it.
    int indexOf(const AttributeRecord* attr) const;
    bool isA(const NodeType* other) const;

    // Indices to mark dirty when the attribute at index changes (outputs it affects, directly or
    // through other outputs, with their children and parents).
    const std::vector<int>& dirtyTargets(int index) const;
    // Whether some attribute affects this one: only such outputs carry dirty flags.
    bool isOutput(int index) const;
    // Whether `from` (or its parent chain) affects `to` (or its parent chain), used by graph walks.
    bool affects(int from, int to) const;

    ComputeFunction compute;                               // built-in compute, or plug-in dispatch
    // After the record and its values exist; a failure takes the new node back (createNode fails).
    std::function<MStatus(NodeRecord&)> onCreate;
    std::function<void(NodeRecord&)> onDestroy;            // before the values are released
    // Number of components of that kind (vertices, ...) for name resolution; -1 = unknown.
    std::function<int(const NodeRecord&, MFn::Type componentType)> componentCount;
    std::shared_ptr<void> extension;                       // owner-defined type data (plug-ins)

    int aliveNodes = 0;   // alive nodes of exactly this type
    int derivedTypes = 0; // registered types whose base chain contains this one

private:
    void buildTables() const;

    std::vector<Ref<AttributeRecord>> attributes_;
    std::unordered_map<std::string, AttributeRecord*> byName_;
    std::vector<std::vector<int>> affects_;
    mutable bool tablesValid_ = false;
    mutable std::vector<std::vector<int>> targets_;
    mutable std::vector<char> output_;
};

using NodeTypePtr = std::shared_ptr<NodeType>;

class TypeRegistry {
public:
    // Built on first use: registers the host's own types, then nothing else runs implicitly.
    static TypeRegistry& instance();

    NodeTypePtr find(const std::string& name) const;
    NodeTypePtr find(MTypeId id) const;
    // Fails (kInvalidParameter) on a duplicate name or id.
    MStatus add(const NodeTypePtr& type);
    // Fails while nodes of the type are alive or other types derive from it.
    MStatus remove(MTypeId id);
    const std::vector<NodeTypePtr>& types() const { return types_; }

    // A new type derived from the registered type `baseName`, added to the registry.
    NodeTypePtr addType(const std::string& name, MTypeId id, MFn::Type apiType,
                        const std::string& baseName, MStatus* status = nullptr);

private:
    TypeRegistry();
    std::vector<NodeTypePtr> types_;
};

// Registers built-in types of another unit: `static host::BuiltinTypes reg(&registerMine);` at
// namespace scope. The function runs once against the registry (the host's own types exist).
struct BuiltinTypes {
    explicit BuiltinTypes(void (*registerTypes)(TypeRegistry&));
};

// The well-known attributes of the host's own types, valid from the first registry use.
struct Builtins {
    AttributeRecord* message;            // every node
    AttributeRecord* worldMatrix;        // dagNode "worldMatrix" (array output)
    AttributeRecord* intermediateObject; // dagNode
    AttributeRecord* matrix;             // transform: the local matrix
    AttributeRecord* inMesh;             // mesh
    AttributeRecord* outMesh;
    AttributeRecord* worldMesh;
};
const Builtins& builtins();

// Attribute constructors used by the built-in type registrations (and the attribute function
// sets): a numeric leaf, a typed attribute, a matrix, a message, an empty compound.
Ref<AttributeRecord> makeNumeric(const std::string& name, const std::string& shortName,
                                 MFnNumericData::Type type, double defaultValue = 0);
Ref<AttributeRecord> makeTyped(const std::string& name, const std::string& shortName,
                               MFnData::Type type);
Ref<AttributeRecord> makeMatrix(const std::string& name, const std::string& shortName);
Ref<AttributeRecord> makeMessage(const std::string& name, const std::string& shortName);
Ref<AttributeRecord> makeCompound(const std::string& name, const std::string& shortName);
// Adds child to compound; fails when compound is already owned by a type or names clash.
MStatus addChild(AttributeRecord& compound, const Ref<AttributeRecord>& child);

// ---------------------------------------------------------------------------------------------
// Nodes

// Pending: made by a modifier, not yet in the graph. Removed: deleted but kept by an undo record.
// Destroyed: gone; every use fails. Valid = Pending or InGraph; alive = not Destroyed.
enum class NodeState : uint8_t { Pending, InGraph, Removed, Destroyed };

// Per-node payload of a built-in type (mesh geometry, ...); destroyed with the node's values.
struct NodeExtension {
    virtual ~NodeExtension() = default;
};

struct Connection {
    MPlug source;
    MPlug destination;
    uint64_t serial; // creation order; kept when an undo puts the connection back
};

class NodeRecord : public Record {
public:
    explicit NodeRecord(NodeTypePtr type);
    MFn::Type apiType() const override { return type->apiType; }

    bool alive() const { return state != NodeState::Destroyed; }
    bool valid() const { return state == NodeState::Pending || state == NodeState::InGraph; }
    bool inGraph() const { return state == NodeState::InGraph; }
    bool isDag() const;

    const NodeTypePtr type;
    std::string name;
    NodeState state = NodeState::Pending;
    int holders = 0; // modifier operations keeping this node out of the graph but alive

    std::vector<Cell> cells;       // by attribute index; only top-level attributes use theirs
    std::vector<uint8_t> dirty;    // by attribute index; outputs waiting to be computed
    std::vector<Connection*> in;   // connections into this node, by serial
    std::vector<Connection*> out;  // connections out of this node, by serial
    std::vector<uint16_t> inCount; // by attribute index of the destination plug
    std::vector<uint16_t> outCount;
    bool computing = false;

    NodeRecord* parent = nullptr;        // DAG parent (null: under the world)
    std::vector<NodeRecord*> children;   // DAG children in order

    MPxNode* userNode = nullptr;              // plug-in instance (owned by the plug-in host unit)
    std::unique_ptr<NodeExtension> extension; // built-in payload
};

NodeRecord* nodeRecord(const MObject& obj); // null when obj is not a node
bool isTypeOfNode(const NodeRecord& node, MFn::Type type); // hasFn on the node's type

// ---------------------------------------------------------------------------------------------
// Storage access

// Where one plug's value lives: a cell, or a bare number inside a numeric array.
struct Slot {
    Cell* cell = nullptr;
    double* number = nullptr;
    explicit operator bool() const { return cell || number; }
};

// Finds the storage of (attr, indices) in node. With create, missing compounds and elements are
// made (elements start as the attribute's default); without it a missing one gives an empty slot.
// Indices must be set for every array level above attr; attr's own level may be unset (the slot
// is then the array itself). Returns an empty slot for an invalid path. The children of the
// compounds it makes take their room from pool when one is given.
Slot locate(NodeRecord& node, const AttributeRecord* attr, const unsigned int* indices, bool create,
            BlockPool* pool = nullptr);
inline Slot locate(const MPlug& plug, bool create, BlockPool* pool = nullptr)
{
    return locate(*plug.hostNode(), plug.hostAttribute(), plug.hostIndices(), create, pool);
}

// ---------------------------------------------------------------------------------------------
// The graph of the current scene

class Graph {
public:
    static Graph& instance();

    // A new node of that type, Pending, with a unique name (wanted, else "<type>1" incremented).
    // Fails for an unknown or abstract type or a bad name.
    Ref<NodeRecord> createNode(const NodeTypePtr& type, const std::string& wanted, MStatus* status);
    // Pending or Removed → InGraph, under a DAG parent for DAG nodes (null: the world). The name
    // is made unique again when taken meanwhile.
    // position: the place among the parent's children (-1: last), for undo.
    MStatus addToGraph(NodeRecord& node, NodeRecord* parent = nullptr, int position = -1);
    // Breaks the node's connections (appending them to broken when given) and takes it out of
    // the graph; DAG children must have been removed first.
    MStatus removeFromGraph(NodeRecord& node, std::vector<Connection>* broken = nullptr);
    // Holders keep a node that is out of the graph alive; the last release destroys it.
    void hold(NodeRecord& node);
    void release(NodeRecord& node);
    // Destroys every node: a new, empty scene.
    void reset();

    NodeRecord* findNode(const std::string& name) const;
    // A name that no other node has: wanted itself, else its trailing number incremented (or
    // "1" appended) until free. wanted must be a valid name.
    std::string uniqueName(const std::string& wanted, const NodeRecord* self) const;
    static bool validName(const std::string& name);
    // Renames; a clash increments the trailing number. Fails for an invalid name.
    MStatus rename(NodeRecord& node, const std::string& wanted);

    // DAG: the nodes directly under the world, in order.
    const std::vector<NodeRecord*>& worldChildren() const { return world_; }
    // The DAG node's place among its parent's children (or the world's).
    int childPosition(const NodeRecord& node) const;
    // Moves a DAG node under parent (null: the world). Fails when it would make a cycle.
    MStatus reparent(NodeRecord& child, NodeRecord* parent);

    // Checks a new connection (P5): both plugs usable, a destination without a source,
    // connectable attributes, compatible types.
    MStatus canConnect(const MPlug& source, const MPlug& destination) const;
    // Makes the connection without checks (creating the elements), marks the destination changed.
    Connection* connect(const MPlug& source, const MPlug& destination, uint64_t serial = 0);
    // Breaks it: the destination keeps the source's current stored value.
    void disconnect(Connection* connection);
    Connection* findConnection(const MPlug& source, const MPlug& destination) const;
    // The connection feeding exactly this plug, or null.
    Connection* sourceOf(const MPlug& destination) const;

    // The attribute at index of node changed: mark what it affects dirty, here and downstream.
    // Cheap when those outputs are already dirty.
    void markChanged(NodeRecord& node, int index);
    // Marks an output dirty (and everything downstream of it).
    void markDirty(NodeRecord& node, int index);
    // Makes a dirty output clean by running the node's compute for plug (once; not while the
    // node is computing). Reads of outputs call this.
    void pull(const MPlug& plug);
    // Follows connections from plug to the plug that holds its value and pulls that one.
    MPlug resolveForRead(const MPlug& plug);
    // Number of compute calls so far (observable by tests).
    uint64_t computeCount() const { return computeCount_; }

    // Called by reset() after the nodes are gone (selection state and the like).
    void onReset(std::function<void()> hook) { resetHooks_.push_back(std::move(hook)); }

    // Every alive node (Pending, InGraph, Removed).
    const std::vector<Ref<NodeRecord>>& nodes() const { return all_; }

    // Removes an array element (and whatever hangs below it); its connections must be gone.
    void removeElement(const MPlug& element);
    // Whether the element of an element plug (or every array element on its path) exists.
    bool exists(const MPlug& plug) const;
    // Copies the value stored at source (no compute) into destination's storage, creating it.
    void copyStored(const MPlug& source, const MPlug& destination);
    // Copies a connected destination's value from its source (pulling it) into its own storage,
    // for every connection into plug or below it (the data block's view of the inputs).
    void pullInto(const MPlug& plug);

private:
    Graph() = default;
    void destroy(NodeRecord& node);
    void releaseName(NodeRecord& node);

    std::vector<Ref<NodeRecord>> all_;
    std::unordered_map<std::string, NodeRecord*> names_;
    std::vector<NodeRecord*> world_;
    uint64_t nextSerial_ = 1;
    uint64_t computeCount_ = 0;
    std::vector<std::function<void()>> resetHooks_;
};

// Whether a plug can hold a value: not a compound, and an index on every array level.
bool isValuePlug(const MPlug& plug);
// Whether every array level of the plug has an index (its own level too when withOwn).
bool indicesSet(const MPlug& plug, bool withOwn);
// Whether q is p or lies below it (same node; p's indices match where p has them).
bool isUnder(const MPlug& q, const MPlug& p);
int attributeIndex(const MPlug& plug); // index of the plug's attribute in its node's type

} // namespace host
