#pragma once
// Copies of nodes (the duplicate command and host::duplicateNode). A copy of a DAG node copies
// everything below it too. Each new node is made by its type (creator, postConstructor), then
// every value the source has set is copied (plug-in data through the data type's creator and
// copy), the copy joins the graph beside its source, the source's incoming connections are made
// again when asked, and copyInternalData(source) runs last.

#include "graph/Graph.h"

#include <string>
#include <vector>

namespace host {

// What a duplicate made, kept so that it can be taken out of the graph and put back.
class Duplication {
public:
    // Fails (kInvalidParameter) for a node that is not in the graph, or with the status of the
    // first node that could not be made; then nothing was made. name: the root copy's wanted
    // name (empty: the source's name, its trailing number incremented).
    MStatus make(NodeRecord& source, const std::string& name, bool withInputs);
    // Out of the graph and back, for undo and redo. The nodes stay alive while held here.
    MStatus remove();
    MStatus restore();
    ~Duplication();

    NodeRecord* root() const { return nodes_.empty() ? nullptr : nodes_.front().get(); }

private:
    std::vector<Ref<NodeRecord>> nodes_;  // parents before children; nodes_[0] is the root
    std::vector<Ref<NodeRecord>> parents_; // DAG parent of each (null: the world)
    std::vector<Connection> inputs_;       // made with withInputs; kept while removed
    bool held_ = false;
};

} // namespace host
