// The graph of the current scene: node lifecycle, names, DAG links, connections, dirty
// propagation and the lazy pull.

#include "graph/Graph.h"

#include <host/TypeHierarchy.h>
#include <maya/MDataBlock.h>

#include <algorithm>
#include <cctype>
#include <type_traits>

namespace host {

NodeRecord::NodeRecord(NodeTypePtr t) : Record(Kind::Node), type(std::move(t)) {}

bool isTypeOfNode(const NodeRecord& node, MFn::Type type)
{
    return isTypeOf(node.type->apiType, type);
}

bool NodeRecord::isDag() const
{
    return isTypeOf(type->apiType, MFn::kDagNode);
}

NodeRecord* nodeRecord(const MObject& obj)
{
    Record* r = obj.hostRecord();
    return (r && r->kind() == Record::Kind::Node) ? static_cast<NodeRecord*>(r) : nullptr;
}

// Storage ------------------------------------------------------------------------------------

namespace {

// These two overloads are picked by the type of a null pointer, so element<T> reaches numbers() or
// cells() without a specialization.
SparseArray<double>& arrayOf(Cell& cell, double*)
{
    return cell.numbers();
}
SparseArray<Cell>& arrayOf(Cell& cell, Cell*)
{
    return cell.cells();
}

// The element of an array cell (numbers or cells), made when missing and create is set.
template <class T>
T* element(Cell& cell, uint32_t logical, bool create, T init)
{
    const Cell::Kind kind = std::is_same<T, double>::value ? Cell::Kind::NumberArray : Cell::Kind::CellArray;
    // With create set, a cell of the wrong kind is turned into the array kind that T needs;
    // without create, the lookup fails.
    if (cell.kind() != kind) {
        if (!create)
            return nullptr;
        if (kind == Cell::Kind::NumberArray)
            cell.makeNumberArray();
        else
            cell.makeCellArray();
    }
    SparseArray<T>& array = arrayOf(cell, static_cast<T*>(nullptr));
    uint32_t p = array.find(logical);
    if (p == kNoIndex) {
        if (!create)
            return nullptr;
        // A new element starts from init: the attribute's default number for number arrays, or an
        // empty Cell.
        p = array.insert(logical, std::move(init));
    }
    return &array.value(p);
}

} // namespace

// Walks the attribute chain from its root to attr, descending into compound children and array
// elements and taking one entry of indices per array level. The result holds a number pointer for
// an element of a number-leaf array, otherwise a cell pointer, or nothing on failure.
Slot locate(NodeRecord& node, const AttributeRecord* attr, const unsigned int* indices, bool create,
            BlockPool* pool)
{
    const AttributeRecord* path[kMaxAttributeDepth];
    const int n = attr ? attr->chain(path) : 0;
    // Fails for a destroyed node, whose cells are cleared, and for a root attribute that does not
    // belong to the node's type.
    if (n == 0 || node.cells.empty() || node.type->indexOf(path[0]) < 0)
        return {};
    Cell* cell = &node.cells[path[0]->index];
    int level = 0;
    for (int i = 0; i < n; ++i) {
        const AttributeRecord* a = path[i];
        if (i > 0) {
            // Compound storage is made lazily, sized to the parent's child count, and only when
            // create is set.
            if (cell->kind() != Cell::Kind::Compound) {
                if (!create)
                    return {};
                const uint32_t children = uint32_t(path[i - 1]->children.size());
                if (pool)
                    cell->makeCompound(children, *pool);
                else
                    cell->makeCompound(children);
            }
            cell = &cell->child(a->indexInParent);
        }
        if (!a->array)
            continue;
        // A null indices array means every array level is unset.
        const unsigned int logical = indices ? indices[level++] : kNoIndex;
        if (logical == kNoIndex) {
            // An unset index is accepted only on the last level and yields the array cell itself;
            // an unset index on an outer level fails.
            if (i != n - 1)
                return {};
            Slot s;
            s.cell = cell;
            return s;
        }
        if (a->isNumberLeaf()) {
            Slot s;
            // Number-leaf array elements are plain doubles, so the slot points at the number and
            // not at a cell.
            s.number = element(*cell, logical, create, a->defaultNumber);
            return s;
        }
        cell = element(*cell, logical, create, Cell());
        if (!cell)
            return {};
    }
    Slot s;
    s.cell = cell;
    return s;
}

int attributeIndex(const MPlug& plug)
{
    // Gives -1 for a plug with no node or an attribute not on the node's type.
    return plug.hostNode() ? plug.hostNode()->type->indexOf(plug.hostAttribute()) : -1;
}

bool indicesSet(const MPlug& plug, bool withOwn)
{
    const AttributeRecord* a = plug.hostAttribute();
    if (!a)
        return false;
    // With withOwn false, the attribute's own index is skipped. For example, arrayDepth 2 on an
    // array attribute checks only the first index, so the array plug itself counts as fully
    // indexed.
    const int levels = a->arrayDepth - ((a->array && !withOwn) ? 1 : 0);
    for (int k = 0; k < levels; ++k)
        if (plug.hostIndices()[k] == kNoIndex)
            return false;
    return true;
}

bool isValuePlug(const MPlug& plug)
{
    // A value plug is a non-compound attribute with every index set, its own included.
    return plug.hostNode() && plug.hostAttribute() && !plug.hostAttribute()->isCompound() &&
           indicesSet(plug, true);
}

bool isUnder(const MPlug& q, const MPlug& p)
{
    const AttributeRecord* pa = p.hostAttribute();
    const AttributeRecord* qa = q.hostAttribute();
    // q lies under p when both are on the same node and q's attribute is p's or one of its
    // descendants.
    if (q.hostNode() != p.hostNode() || !pa || !qa || !(qa == pa || pa->isAncestorOf(qa)))
        return false;
    for (int k = 0; k < pa->arrayDepth; ++k)
        if (p.hostIndices()[k] != kNoIndex && p.hostIndices()[k] != q.hostIndices()[k])
            return false;
    return true;
}

// Graph ---------------------------------------------------------------------------------------

Graph& Graph::instance()
{
    static Graph* graph = new Graph(); // never destroyed, like the registry
    return *graph;
}

bool Graph::validName(const std::string& name)
{
    // A valid name starts with a letter or underscore, and every other character is alphanumeric
    // or an underscore.
    if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_'))
        return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    return true;
}

std::string Graph::uniqueName(const std::string& wanted, const NodeRecord* self) const
{
    auto taken = [&](const std::string& n) {
        auto it = names_.find(n);
        // The entry of self does not count as taken, so renaming a node to its own name keeps it.
        return it != names_.end() && it->second != self;
    };
    if (!taken(wanted))
        return wanted;
    size_t digits = wanted.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(wanted[digits - 1])))
        --digits;
    const std::string stem = wanted.substr(0, digits);
    unsigned long long number = 0;
    // Only a trailing digit run shorter than 18 digits is parsed, which keeps stoull within range.
    // Counting resumes from it: if "pCube3" is taken, "pCube4" is tried next; "a007" continues as
    // "a8"; a name without digits tries "name1" first.
    if (digits < wanted.size() && wanted.size() - digits < 18)
        number = std::stoull(wanted.substr(digits));
    for (;;) {
        const std::string candidate = stem + std::to_string(++number);
        if (!taken(candidate))
            return candidate;
    }
}

NodeRecord* Graph::findNode(const std::string& name) const
{
    auto it = names_.find(name);
    // Pending nodes also have names_ entries, but only nodes in the graph are found.
    return it != names_.end() && it->second->inGraph() ? it->second : nullptr;
}

Ref<NodeRecord> Graph::createNode(const NodeTypePtr& type, const std::string& wanted, MStatus* status)
{
    auto fail = [&](MStatus::MStatusCode code) {
        if (status)
            *status = code;
        return Ref<NodeRecord>();
    };
    if (!type || type->abstract)
        return fail(MStatus::kInvalidParameter);
    if (!wanted.empty() && !validName(wanted))
        return fail(MStatus::kInvalidParameter);

    Ref<NodeRecord> node = makeRef<NodeRecord>(type);
    // A node with no wanted name is named after its type plus 1, and the name is made unique
    // against the existing names.
    node->name = uniqueName(wanted.empty() ? type->name + "1" : wanted, nullptr);
    // The name is registered while the node is still Pending, before addToGraph runs.
    names_[node->name] = node.get();
    const int n = type->attributeCount();
    node->cells.resize(n);
    node->dirty.assign(n, 0);
    node->inCount.assign(n, 0);
    node->outCount.assign(n, 0);
    // Outputs start dirty so the first pull computes them; DAG nodes also start with a dirty world
    // matrix.
    for (int i = 0; i < n; ++i)
        node->dirty[i] = type->isOutput(i) ? 1 : 0;
    if (node->isDag())
        node->dirty[builtins().worldMatrix->index] = 1;
    ++type->aliveNodes;
    // all_ holds a Ref that keeps the node alive until destroy removes it.
    all_.push_back(node);
    if (type->onCreate) {
        MStatus created = type->onCreate(*node);
        if (!created) {
            // When onCreate fails, the node is destroyed, which releases its name and aliveNodes
            // count, and null is returned with onCreate's status.
            destroy(*node);
            return fail(created.statusCode());
        }
    }
    if (status)
        *status = MStatus::kSuccess;
    return node;
}

int Graph::childPosition(const NodeRecord& node) const
{
    // DAG roots are kept in world_. The result is -1 when the node is not among its siblings.
    const std::vector<NodeRecord*>& siblings = node.parent ? node.parent->children : world_;
    auto it = std::find(siblings.begin(), siblings.end(), &node);
    return it == siblings.end() ? -1 : int(it - siblings.begin());
}

MStatus Graph::addToGraph(NodeRecord& node, NodeRecord* parent, int position)
{
    // Only Pending or Removed nodes can be added; a node that is InGraph or Destroyed fails.
    if (node.state != NodeState::Pending && node.state != NodeState::Removed)
        return MStatus::kFailure;
    if (parent) {
        if (!node.isDag() || !parent->inGraph() || !parent->isDag() || parent == &node)
            return MStatus::kInvalidParameter;
    }
    if (node.state == NodeState::Removed) {
        // A removed node gave up its name, which may have been taken since, so it is made unique
        // again; a Pending node keeps the name registered at creation.
        node.name = uniqueName(node.name, &node);
        names_[node.name] = &node;
    }
    node.state = NodeState::InGraph;
    if (node.isDag()) {
        node.parent = parent;
        std::vector<NodeRecord*>& siblings = parent ? parent->children : world_;
        // A negative or too-large position appends the node as the last sibling.
        if (position < 0 || position > int(siblings.size()))
            position = int(siblings.size());
        siblings.insert(siblings.begin() + position, &node);
        // Dirtying the world matrix makes everything that depends on the new placement recompute.
        markDirty(node, builtins().worldMatrix->index);
    }
    return MStatus::kSuccess;
}

void Graph::releaseName(NodeRecord& node)
{
    auto it = names_.find(node.name);
    // The entry is erased only if it still maps to this node, since another node may now hold the
    // same name.
    if (it != names_.end() && it->second == &node)
        names_.erase(it);
}

MStatus Graph::removeFromGraph(NodeRecord& node, std::vector<Connection>* broken)
{
    if (node.state != NodeState::InGraph && node.state != NodeState::Pending)
        return MStatus::kFailure;
    // A DAG node with children cannot be removed, so its children must be removed or reparented
    // first.
    if (!node.children.empty())
        return MStatus::kFailure;
    while (!node.in.empty() || !node.out.empty()) {
        // disconnect erases c from both lists, so the loop ends; broken receives each connection's
        // copy before disconnect deletes it.
        Connection* c = !node.in.empty() ? node.in.back() : node.out.back();
        if (broken)
            broken->push_back(*c);
        disconnect(c);
    }
    if (node.state == NodeState::InGraph && node.isDag()) {
        std::vector<NodeRecord*>& siblings = node.parent ? node.parent->children : world_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), &node), siblings.end());
        node.parent = nullptr;
    }
    releaseName(node);
    node.state = NodeState::Removed;
    // A node that still has holders stays Removed and can be added again; release destroys it when
    // the last holder lets go.
    if (node.holders == 0)
        destroy(node);
    return MStatus::kSuccess;
}

void Graph::hold(NodeRecord& node)
{
    ++node.holders;
}

void Graph::release(NodeRecord& node)
{
    if (node.holders > 0)
        --node.holders;
    // Pending and Removed nodes are destroyed once their holder count reaches zero.
    if (node.holders == 0 && node.alive() && !node.inGraph())
        destroy(node);
}

void Graph::destroy(NodeRecord& node)
{
    if (!node.alive())
        return;
    // keep stops the record from being freed when its entry in all_ is erased below, while destroy
    // is still using it.
    Ref<NodeRecord> keep(&node);
    if (node.inGraph()) {
        // Only reset() destroys nodes that are still in the graph; it unlinks them first.
        for (NodeRecord* c : node.children)
            c->parent = nullptr;
        node.children.clear();
    }
    releaseName(node);
    if (node.type->onDestroy)
        node.type->onDestroy(node);
    node.state = NodeState::Destroyed;
    // With cells cleared, locate returns an empty slot for this node.
    node.cells.clear();
    node.cells.shrink_to_fit();
    node.dirty.clear();
    node.extension.reset();
    node.parent = nullptr;
    --node.type->aliveNodes;
    all_.erase(std::remove(all_.begin(), all_.end(), keep), all_.end());
}

void Graph::reset()
{
    // The list is copied because destroy erases from all_ while this loop runs.
    std::vector<Ref<NodeRecord>> nodes = all_;
    // All connections are broken while every node is still alive, and the hierarchy is unlinked
    // before any destroy, so destroy never reaches a child through a stale pointer.
    for (const Ref<NodeRecord>& n : nodes)
        while (!n->in.empty() || !n->out.empty())
            disconnect(!n->in.empty() ? n->in.back() : n->out.back());
    for (const Ref<NodeRecord>& n : nodes) {
        n->parent = nullptr;
        n->children.clear();
    }
    world_.clear();
    for (const Ref<NodeRecord>& n : nodes)
        destroy(*n);
    names_.clear();
    // The hooks run only after the graph is empty and every name is released.
    for (const std::function<void()>& hook : resetHooks_)
        hook();
}

MStatus Graph::rename(NodeRecord& node, const std::string& wanted)
{
    if (!node.alive())
        return MStatus::kFailure;
    if (!validName(wanted))
        return MStatus::kInvalidParameter;
    // A Removed node has no names_ entry, so its name is simply set; addToGraph makes it unique if
    // the node comes back.
    const bool named = node.state == NodeState::Pending || node.inGraph();
    if (named)
        releaseName(node);
    node.name = named ? uniqueName(wanted, &node) : wanted;
    if (named)
        names_[node.name] = &node;
    return MStatus::kSuccess;
}

MStatus Graph::reparent(NodeRecord& child, NodeRecord* parent)
{
    if (!child.inGraph() || !child.isDag())
        return MStatus::kInvalidParameter;
    if (parent) {
        if (!parent->inGraph() || !parent->isDag())
            return MStatus::kInvalidParameter;
        // Walks up from the new parent; finding child there, or parent being child, would create a
        // cycle.
        for (NodeRecord* p = parent; p; p = p->parent)
            if (p == &child)
                return MStatus::kInvalidParameter;
    }
    std::vector<NodeRecord*>& from = child.parent ? child.parent->children : world_;
    from.erase(std::remove(from.begin(), from.end(), &child), from.end());
    child.parent = parent;
    (parent ? parent->children : world_).push_back(&child);
    markDirty(child, builtins().worldMatrix->index);
    return MStatus::kSuccess;
}

// Connections ----------------------------------------------------------------------------------

namespace {

bool compatible(const AttributeRecord& s, const AttributeRecord& d)
{
    auto isMatrix = [](const AttributeRecord& a) {
        // A matrix is either a matrix attribute or a typed attribute holding matrix data.
        return a.kind == AttrKind::Matrix || (a.kind == AttrKind::Typed && a.dataType == MFnData::kMatrix);
    };
    // The checks run in this order: message only with message, matrix with either matrix form,
    // numeric only with numeric. Typed attributes match when either is kAny, or when the data
    // types match (plug-in data also needs the same type id). Every other pairing is refused.
    if (s.kind == AttrKind::Message || d.kind == AttrKind::Message)
        return s.kind == d.kind;
    if (isMatrix(s) || isMatrix(d))
        return isMatrix(s) && isMatrix(d);
    if (s.kind == AttrKind::Numeric || d.kind == AttrKind::Numeric)
        return s.kind == d.kind;
    if (s.kind == AttrKind::Typed && d.kind == AttrKind::Typed) {
        if (s.dataType == MFnData::kAny || d.dataType == MFnData::kAny)
            return true;
        if (s.dataType != d.dataType)
            return false;
        return s.dataType != MFnData::kPlugin || s.pluginTypeId == d.pluginTypeId;
    }
    return false;
}

void insertBySerial(std::vector<Connection*>& list, Connection* c)
{
    // upper_bound keeps the list sorted by serial and places an equal serial after the existing
    // ones.
    auto at = std::upper_bound(list.begin(), list.end(), c,
                               [](const Connection* a, const Connection* b) { return a->serial < b->serial; });
    list.insert(at, c);
}

} // namespace

MStatus Graph::canConnect(const MPlug& source, const MPlug& destination) const
{
    NodeRecord* sn = source.hostNode();
    NodeRecord* dn = destination.hostNode();
    if (!sn || !dn || !sn->inGraph() || !dn->inGraph())
        return MStatus::kInvalidParameter;
    // Both ends must be value plugs (non-compound, all indices set) and differ from each other.
    if (!isValuePlug(source) || !isValuePlug(destination) || source == destination)
        return MStatus::kInvalidParameter;
    const AttributeRecord& s = *source.hostAttribute();
    const AttributeRecord& d = *destination.hostAttribute();
    if (!s.connectable || !d.connectable || !s.readable || !d.writable)
        return MStatus::kInvalidParameter;
    // A destination accepts only one incoming connection.
    if (sourceOf(destination))
        return MStatus::kInvalidParameter;
    if (!compatible(s, d))
        return MStatus::kInvalidParameter;
    return MStatus::kSuccess;
}

Connection* Graph::connect(const MPlug& source, const MPlug& destination, uint64_t serial)
{
    // Storage is created at both ends so the connected elements exist.
    locate(source, true);
    locate(destination, true);
    // A serial of 0 takes the next one from the counter; a nonzero serial is used as given, so it
    // sorts by that value.
    Connection* c = new Connection{source, destination, serial ? serial : nextSerial_++};
    NodeRecord& sn = *source.hostNode();
    NodeRecord& dn = *destination.hostNode();
    insertBySerial(sn.out, c);
    insertBySerial(dn.in, c);
    // These per-attribute counts let sourceOf and markChanged skip the list scans when nothing is
    // connected.
    ++sn.outCount[attributeIndex(source)];
    ++dn.inCount[attributeIndex(destination)];
    // connect does not call canConnect, so callers check first.
    markChanged(dn, attributeIndex(destination));
    return c;
}

void Graph::disconnect(Connection* c)
{
    NodeRecord& sn = *c->source.hostNode();
    NodeRecord& dn = *c->destination.hostNode();
    const MPlug destination = c->destination;
    // Before unlinking, the value flowing in is stored into the destination, but only while both
    // nodes are alive.
    if (dn.alive() && sn.alive())
        copyStored(c->source, destination);
    sn.out.erase(std::remove(sn.out.begin(), sn.out.end(), c), sn.out.end());
    dn.in.erase(std::remove(dn.in.begin(), dn.in.end(), c), dn.in.end());
    --sn.outCount[attributeIndex(c->source)];
    --dn.inCount[attributeIndex(destination)];
    delete c;
    // The destination was copied earlier because c is deleted by now.
    if (dn.alive())
        markChanged(dn, attributeIndex(destination));
}

Connection* Graph::findConnection(const MPlug& source, const MPlug& destination) const
{
    NodeRecord* sn = source.hostNode();
    if (!sn)
        return nullptr;
    for (Connection* c : sn->out)
        if (c->source == source && c->destination == destination)
            return c;
    return nullptr;
}

Connection* Graph::sourceOf(const MPlug& destination) const
{
    NodeRecord* dn = destination.hostNode();
    const int i = attributeIndex(destination);
    // A node with no incoming connection on that attribute returns at once; when i is at least 0,
    // the plug has a node.
    if (i < 0 || dn->inCount.empty() || dn->inCount[i] == 0)
        return nullptr;
    for (Connection* c : dn->in)
        if (c->destination == destination)
            return c;
    return nullptr;
}

bool Graph::exists(const MPlug& plug) const
{
    NodeRecord* n = plug.hostNode();
    // exists passes create as false, so it never makes storage.
    return n && n->alive() && static_cast<bool>(locate(*n, plug.hostAttribute(), plug.hostIndices(), false));
}

void Graph::removeElement(const MPlug& element)
{
    const AttributeRecord* a = element.hostAttribute();
    if (!a || !a->array || !element.hostNode() || !element.hostNode()->alive())
        return;
    unsigned int indices[kMaxArrayDepth];
    std::copy(element.hostIndices(), element.hostIndices() + kMaxArrayDepth, indices);
    // The element's own index is the last one; clearing it makes locate return the array cell that
    // holds the element.
    const unsigned int logical = indices[a->arrayDepth - 1];
    indices[a->arrayDepth - 1] = kNoIndex;
    Slot array = locate(*element.hostNode(), a, indices, false);
    if (!array.cell)
        return;
    // Removing an element that is absent does nothing.
    const uint32_t p = array.cell->arrayFind(logical);
    if (p == kNoIndex)
        return;
    if (array.cell->kind() == Cell::Kind::NumberArray)
        array.cell->numbers().erase(p);
    else
        array.cell->cells().erase(p);
    markChanged(*element.hostNode(), attributeIndex(element));
}

// Copies what is stored at source, following connections upstream without computing.
void Graph::copyStored(const MPlug& source, const MPlug& destination)
{
    MPlug from = source;
    // The guard caps the walk at 1000 hops, so a connection cycle cannot loop forever.
    for (int guard = 0; guard < 1000; ++guard) {
        Connection* c = sourceOf(from);
        if (!c)
            break;
        from = c->source;
    }
    // The source is located without creating storage, and missing values fall back below.
    Slot s = locate(from, false);
    Slot d = locate(destination, true);
    if (!d)
        return;
    const AttributeRecord& sa = *from.hostAttribute();
    const AttributeRecord& da = *destination.hostAttribute();
    if (da.kind == AttrKind::Numeric) {
        // The fallback is the source's default when the source is numeric, otherwise 0. The value
        // is then converted: a source float of 2.7 stored into a kLong destination becomes 2.
        double v = sa.kind == AttrKind::Numeric ? sa.defaultNumber : 0;
        if (s.number)
            v = *s.number;
        else if (s.cell && s.cell->kind() == Cell::Kind::Number)
            v = s.cell->number();
        v = numericToStored(da.numericType, v);
        if (d.number)
            *d.number = v;
        else
            d.cell->setNumber(v);
        return;
    }
    // Non-numeric destinations get a copy of the whole source cell, or are reset when the source
    // holds nothing.
    if (s.cell && s.cell->isSet())
        *d.cell = s.cell->copy();
    else
        d.cell->reset();
}

void Graph::pullInto(const MPlug& plug)
{
    NodeRecord* n = plug.hostNode();
    if (!n || !n->alive())
        return;
    std::vector<Connection*> feeding;
    // The matches are collected first: connections into plug itself or into any child or element
    // under it.
    for (Connection* c : n->in)
        if (isUnder(c->destination, plug))
            feeding.push_back(c);
    for (Connection* c : feeding) {
        // resolveForRead computes the upstream source first, so the copied value is current.
        const MPlug from = resolveForRead(c->source);
        copyStored(from, c->destination);
    }
}

// Dirty propagation and pull -------------------------------------------------------------------

namespace {

// One step of propagation. Changes with dirtySelf false mean the attribute's value changed, for
// example at the destination of a connection, so only what it affects becomes dirty.
struct Change {
    NodeRecord* node;
    int index;
    bool dirtySelf; // the attribute itself becomes dirty (an output), not only what it affects
};

// Marks index dirty with its children and parents; appends the ones that were clean.
void markWithFamily(NodeRecord& n, int index, std::vector<int>& newly)
{
    // Children are marked recursively, but of the ancestors only the parents themselves are
    // marked, not their other children.
    if (!n.dirty[index]) {
        n.dirty[index] = 1;
        newly.push_back(index);
    }
    const AttributeRecord* a = n.type->attribute(index);
    for (const Ref<AttributeRecord>& c : a->children)
        markWithFamily(n, c->index, newly);
    for (const AttributeRecord* p = a->parent; p; p = p->parent)
        if (!n.dirty[p->index]) {
            n.dirty[p->index] = 1;
            newly.push_back(p->index);
        }
}

void cleanWithChildren(NodeRecord& n, int index)
{
    n.dirty[index] = 0;
    for (const Ref<AttributeRecord>& c : n.type->attribute(index)->children)
        cleanWithChildren(n, c->index);
}

} // namespace

// Runs a worklist over nodes and attributes. Changes with dirtySelf true stop as soon as their
// attribute is already dirty. Value changes have no dirty flag to stop on, so visited keeps each
// one from being handled twice in a cycle.
static void propagate(Graph& graph, NodeRecord& start, int startIndex, bool dirtySelf)
{
    // Propagation never calls out of the graph, so these buffers are never used re-entrantly.
    static std::vector<Change> work;
    static std::vector<std::pair<NodeRecord*, int>> visited;
    static std::vector<int> newly;
    (void)graph;
    work.clear();
    visited.clear();
    work.push_back({&start, startIndex, dirtySelf});
    const int worldMatrix = builtins().worldMatrix->index;
    while (!work.empty()) {
        const Change item = work.back();
        work.pop_back();
        NodeRecord& n = *item.node;
        if (!n.alive() || n.dirty.empty() || item.index < 0)
            continue;
        newly.clear();
        if (item.dirtySelf) {
            if (n.dirty[item.index])
                continue; // already dirty: everything downstream is too
            markWithFamily(n, item.index, newly);
        } else {
            const std::pair<NodeRecord*, int> key(&n, item.index);
            if (std::find(visited.begin(), visited.end(), key) != visited.end())
                continue;
            visited.push_back(key);
        }
        // dirtyTargets lists the attributes of this node that the changed one affects.
        for (int t : n.type->dirtyTargets(item.index))
            if (!n.dirty[t]) {
                n.dirty[t] = 1;
                newly.push_back(t);
            }
        // Downstream: connections out of the changed attribute and out of the newly dirty ones.
        bool anyOut = !item.dirtySelf && n.outCount[item.index] > 0;
        // Connections out of any attribute that just became dirty are followed too.
        for (int t : newly)
            anyOut = anyOut || n.outCount[t] > 0;
        if (anyOut)
            for (Connection* c : n.out) {
                const int si = attributeIndex(c->source);
                // A connection is followed when its source is the changed attribute itself (for a
                // value change only) or an attribute that has just become dirty.
                if ((si == item.index && !item.dirtySelf) ||
                    std::find(newly.begin(), newly.end(), si) != newly.end())
                    work.push_back({c->destination.hostNode(), attributeIndex(c->destination), false});
            }
        // A newly dirty world matrix makes each child's world matrix dirty as well, and so on down
        // the hierarchy.
        if (n.isDag() && std::find(newly.begin(), newly.end(), worldMatrix) != newly.end())
            for (NodeRecord* child : n.children)
                work.push_back({child, worldMatrix, true});
    }
}

void Graph::markChanged(NodeRecord& node, int index)
{
    // The common case of repeated writes: nothing leaves the node and what the attribute
    // affects is already dirty.
    if (node.alive() && index >= 0 && node.outCount[index] == 0) {
        bool allDirty = true;
        for (int t : node.type->dirtyTargets(index))
            allDirty = allDirty && node.dirty[t];
        if (allDirty)
            return;
    }
    propagate(*this, node, index, false);
}

void Graph::markDirty(NodeRecord& node, int index)
{
    propagate(*this, node, index, true);
}

void Graph::pull(const MPlug& plug)
{
    NodeRecord* n = plug.hostNode();
    // While a node is computing, pulls on it return at once, which stops compute from recursing
    // into itself.
    if (!n || !n->alive() || n->computing)
        return;
    const int i = attributeIndex(plug);
    // A clean attribute needs no compute.
    if (i < 0 || !n->dirty[i])
        return;
    if (n->type->compute) {
        // keep holds the node in memory in case compute removes it from the graph.
        Ref<NodeRecord> keep(n);
        n->computing = true;
        ++computeCount_;
        MDataBlock block(n);
        n->type->compute(*n, plug, block);
        n->computing = false;
        if (!n->alive())
            return;
    }
    // The attribute and its children are cleaned whether or not compute exists; its parents stay
    // dirty.
    cleanWithChildren(*n, i);
}

MPlug Graph::resolveForRead(const MPlug& plug)
{
    // Walks to the furthest upstream source, pulls only that plug and returns it, so the caller
    // reads storage that is up to date.
    MPlug from = plug;
    for (int guard = 0; guard < 1000; ++guard) {
        Connection* c = sourceOf(from);
        if (!c)
            break;
        from = c->source;
    }
    pull(from);
    return from;
}

} // namespace host
