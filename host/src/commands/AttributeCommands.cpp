// The host's attribute commands: setAttr, getAttr, connectAttr, disconnectAttr.
// Changes go through an MDGModifier, so undo restores exactly what the command changed; a
// refused command changes nothing.

#include "commands/BuiltinCommands.h"

#include <host/Scene.h>

#include <maya/MArgParser.h>
#include <maya/MDoubleArray.h>
#include <maya/MFnMatrixData.h>
#include <maya/MPlugArray.h>
#include <maya/MString.h>
#include <maya/MStringArray.h>

#include "commands/ArgConvert.h"
#include "commands/ArgListAccess.h"
#include "commands/DataValues.h"
#include "commands/ShownText.h"
#include "graph/Graph.h"

#include <climits>
#include <cmath>
#include <optional>

namespace host {
namespace {

// The plug's full name as messages show it.
std::string plugName(const MPlug& plug) { return plug.name().asChar(); }

// Numeric types: how their values convert and show.
bool isIntegerType(MFnNumericData::Type type)
{
    switch (type) {
    case MFnNumericData::kByte:
    case MFnNumericData::kChar:
    case MFnNumericData::kShort:
    // kBoolean is not counted as an integer here; callers treat it as its own case.
    case MFnNumericData::kLong: return true;
    default: return false;
    }
}

// The range an integer attribute holds.
std::pair<long long, long long> integerRange(MFnNumericData::Type type)
{
    switch (type) {
    // kByte is unsigned 0 to 255 while kChar is signed -128 to 127; kLong and any other type
    // reaching the default get the full int range.
    case MFnNumericData::kByte: return {0, 255};
    case MFnNumericData::kChar: return {-128, 127};
    case MFnNumericData::kShort: return {SHRT_MIN, SHRT_MAX};
    default: return {INT_MIN, INT_MAX};
    }
}

const char* typeWord(MFnNumericData::Type type)
{
    if (type == MFnNumericData::kBoolean)
        return "a boolean";
    return isIntegerType(type) ? "an integer" : "a number";
}

// A numeric plug with one value per leaf: itself, or the children of a numeric compound
// ("translate", a colour).
bool numericLeaves(const MPlug& plug, std::vector<MPlug>& leaves)
{
    // A plug with no attribute record holds no number.
    const AttributeRecord* attr = plug.hostAttribute();
    if (!attr)
        return false;
    // A single number leaf is its own only leaf.
    if (attr->isNumberLeaf()) {
        leaves.push_back(plug);
        return true;
    }
    if (attr->kind != AttrKind::Numeric || attr->children.empty())
        return false;
    // Every child must itself be a number leaf; one other child makes the whole compound unusable
    // as numbers.
    for (unsigned int i = 0; i < plug.numChildren(); ++i) {
        MPlug child = plug.child(i);
        if (!child.hostAttribute() || !child.hostAttribute()->isNumberLeaf())
            return false;
        leaves.push_back(child);
    }
    return true;
}

// The -type a compound of n leaves goes by ("double3").
std::string compoundTypeName(const std::vector<MPlug>& leaves)
{
    // The first leaf's type names the compound: kFloat gives "float", kDouble "double", kShort
    // "short", any other "long", so three double children give "double3".
    MFnNumericData::Type type = leaves.front().hostAttribute()->numericType;
    std::string base = type == MFnNumericData::kFloat ? "float"
                       : type == MFnNumericData::kDouble ? "double"
                       : type == MFnNumericData::kShort ? "short"
                                                       : "long";
    return base + std::to_string(leaves.size());
}

// An array plug without an index, or a plug with an array above it and no index there.
bool needsIndex(const MPlug& plug)
{
    // An array plug named without an index needs one, while an element of that array does not.
    return plug.isArray() && !plug.isElement();
}

// setAttr PLUG VALUE... [-type TYPE] [-s SIZE]; the flags may stand before or after the plug, as
// in scene files. After -type "mesh" or a plug-in data type, everything that follows is the
// value's own text (DataValues.h).
class SetAttrCmd : public ModifierCommand {
public:
    // The syntax is empty because doIt reads the raw entries itself: flags may stand on either
    // side of the plug, and data text must reach its reader unparsed.
    static MSyntax newSyntax() { return MSyntax(); }

    MStatus doIt(const MArgList& args) override
    {
        const std::vector<ArgEntry>& entries = ArgListAccess::entries(args);
        std::optional<std::string> type;
        bool sizeGiven = false;
        // The plug is the first entry that is not a flag or a flag's argument; the values follow.
        const ArgEntry* plugEntry = nullptr;
        std::vector<ArgEntry> values;
        values.reserve(entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            const ArgEntry& entry = entries[i];
            // An entry is a flag when its role says so, or when it was tokenized as a flag and
            // given no role; a Flag-kind entry given any other role stays a value.
            bool flag = entry.role == ArgRole::Flag ||
                        (entry.kind == ArgKind::Flag && entry.role == ArgRole::Unknown);
            // Once -type names a data type, later flag-looking entries are taken as values, so a
            // data value's text passes through whole.
            if (!flag || (type && isDataTypeName(*type))) {
                if (plugEntry)
                    values.push_back(entry);
                else
                    plugEntry = &entry;
                // The first non-flag entry is the plug and every later one a value, wherever the
                // flags stand.
                continue;
            }
            bool isType = entry.text == "-type" || entry.text == "-typ";
            bool isSize = entry.text == "-s" || entry.text == "-size";
            if (!isType && !isSize)
                return refuse("setAttr: unknown flag " + shownText(entry.text, false));
            if (i + 1 >= entries.size())
                return refuse("setAttr: flag " + entry.text + " needs an argument");
            // Advancing i consumes the flag's argument so it is not taken as the plug or a value.
            const ArgEntry& value = entries[++i];
            if (isType) {
                if (value.kind == ArgKind::List)
                    return refuse("setAttr: flag " + entry.text + " needs a string, not a list");
                type = value.text;
            } else {
                // The -s number is checked but not kept; only the fact that it was given matters
                // below.
                if (!toUnsigned(value.kind, value.text))
                    return refuse("setAttr: flag " + entry.text + " needs an unsigned integer, not " +
                                  showValue(value));
                sizeGiven = true;
            }
        }
        if (!plugEntry)
            return refuse("setAttr: needs a plug name");
        if (plugEntry->kind == ArgKind::List)
            return refuse("setAttr: needs a plug name, not a list");
        MStatus found;
        MPlug plug = findPlug(MString(plugEntry->text.c_str()), &found);
        if (!found)
            return refuse("setAttr: no plug matches " + shownText(plugEntry->text, false));
        // Sparse arrays need no size: "-s" alone only states how many elements follow.
        if (values.empty() && sizeGiven)
            return MStatus::kSuccess;
        // Every check in queueValues runs before its modifier calls, so a refused value is never
        // queued and apply is not reached.
        MStatus status = queueValues(plug, type, values);
        if (!status)
            return status;
        // The text passed to apply is the message for a change that cannot be made; when the plug
        // is a destination it names the incoming connection.
        return apply("setAttr: " + plugName(plug) + " could not be set" +
                     (plug.isDestination() ? ": it has an incoming connection" : ""));
    }

private:
    // The values are taken: a data value's text goes on to its reader without a copy.
    MStatus queueValues(const MPlug& plug, const std::optional<std::string>& type,
                        std::vector<ArgEntry>& values)
    {
        const std::string name = plugName(plug);
        const AttributeRecord* attr = plug.hostAttribute();
        // An array plug without an index is refused even for data types.
        if (needsIndex(plug))
            return refuse("setAttr: " + name + " is an array; name an element such as " + name + "[0]");
        if (type && isDataTypeName(*type)) {
            std::string error;
            // values is moved into the reader here and must not be read afterwards; the record is
            // wrapped in an MObject for the modifier.
            Ref<DataRecord> value = readDataValue(plug, *type, std::move(values), error);
            if (!value)
                return refuse("setAttr: " + name + ": " + error);
            return modifier_.newPlugValue(plug, MObject(value.get()));
        }
        for (const ArgEntry& value : values)
            if (value.kind == ArgKind::List)
                return refuse("setAttr: " + name + " takes single values, not a list");
        // Refuses any other count with a message such as "needs 3 values, got 2".
        auto count = [&](size_t wanted) {
            return values.size() == wanted
                       ? MStatus(MStatus::kSuccess)
                       : refuse("setAttr: " + name + " needs " + std::to_string(wanted) + " value" +
                                (wanted == 1 ? "" : "s") + ", got " + std::to_string(values.size()));
        };

        if (attr->kind == AttrKind::Typed && attr->dataType == MFnData::kString) {
            // A string attribute needs -type "string" and exactly one value; a bare word is
            // refused.
            if (type != std::string("string"))
                return refuse("setAttr: " + name + " is a string; give -type \"string\"");
            MStatus counted = count(1);
            if (!counted)
                return counted;
            return modifier_.newPlugValueString(plug, MString(values[0].text.c_str()));
        }
        if (attr->kind == AttrKind::Matrix) {
            if (type != std::string("matrix"))
                return refuse("setAttr: " + name + " is a matrix; give -type \"matrix\" and 16 numbers");
            MStatus counted = count(16);
            if (!counted)
                return counted;
            MMatrix matrix;
            // Numbers fill the matrix row by row, so k = 5 lands in row 1, column 1; "nan"
            // converts but is refused as non-finite.
            for (int k = 0; k < 16; ++k) {
                std::optional<double> number = convert<double>(values[k]);
                if (!number || !std::isfinite(*number))
                    return refuse("setAttr: " + name + " needs finite numbers, not " + showValue(values[k]));
                matrix[k / 4][k % 4] = *number;
            }
            MFnMatrixData data;
            MObject object = data.create(matrix);
            return modifier_.newPlugValue(plug, object);
        }
        std::vector<MPlug> leaves;
        if (!numericLeaves(plug, leaves))
            return refuse("setAttr: " + name + " holds no value that a script can set");
        // -type is allowed only on a compound and must match its name: "-type double3" fits three
        // double leaves, while any -type on a single number is refused.
        if (type && !(leaves.size() > 1 && *type == compoundTypeName(leaves)))
            return refuse("setAttr: -type " + shownText(*type) + " does not fit " + name);
        MStatus counted = count(leaves.size());
        if (!counted)
            return counted;
        // Every value is checked before anything is queued.
        std::vector<double> numbers;
        // The first pass converts and range-checks every leaf and the second queues, so a bad
        // third value of three leaves nothing queued.
        for (size_t k = 0; k < leaves.size(); ++k) {
            MFnNumericData::Type leafType = leaves[k].hostAttribute()->numericType;
            std::optional<double> number;
            if (leafType == MFnNumericData::kBoolean) {
                // Booleans take words such as "on" or "no" and are stored as 1 or 0.
                if (std::optional<bool> b = convert<bool>(values[k]))
                    number = *b ? 1 : 0;
            } else if (isIntegerType(leafType)) {
                std::pair<long long, long long> range = integerRange(leafType);
                std::optional<int> i = convert<int>(values[k]);
                // A value must be whole and fit the leaf's range: "300" converts for a kByte leaf
                // but falls outside 0 to 255, and "1.5" fails toInt.
                if (i && *i >= range.first && *i <= range.second)
                    number = *i;
            } else {
                number = convert<double>(values[k]);
                if (number && !std::isfinite(*number))
                    return refuse("setAttr: " + plugName(leaves[k]) + " needs a finite number, not " +
                                  showValue(values[k]));
            }
            if (!number)
                return refuse("setAttr: " + plugName(leaves[k]) + " needs " + typeWord(leafType) +
                              ", not " + showValue(values[k]));
            numbers.push_back(*number);
        }
        for (size_t k = 0; k < leaves.size(); ++k) {
            MFnNumericData::Type leafType = leaves[k].hostAttribute()->numericType;
            if (leafType == MFnNumericData::kBoolean)
                modifier_.newPlugValueBool(leaves[k], numbers[k] != 0);
            else if (isIntegerType(leafType))
                modifier_.newPlugValueInt(leaves[k], static_cast<int>(numbers[k]));
            else
                modifier_.newPlugValueDouble(leaves[k], numbers[k]);
        }
        return MStatus::kSuccess;
    }
};

// getAttr PLUG: numbers as int, double or bool; compounds and numeric arrays as arrays; strings;
// matrices as 16 numbers, row by row.
class GetAttrCmd : public ParsedCommand<MArgParser> {
public:
    static MSyntax newSyntax()
    {
        MSyntax syntax;
        // Exactly one string object: the plug name.
        syntax.setObjectType(MSyntax::kStringObjects, 1, 1);
        return syntax;
    }

    MStatus doParsed(const MArgParser& parser) override
    {
        MStatus status;
        MStringArray names;
        parser.getObjects(names);
        MPlug plug = findPlug(names[0], &status);
        if (!status)
            return refuse("getAttr: no plug matches " + shownText(names[0].asChar(), false));
        const std::string name = plugName(plug);
        const AttributeRecord* attr = plug.hostAttribute();

        // An unindexed numeric array returns its existing elements in physical order; missing
        // logical indices are skipped, not filled with zero.
        if (needsIndex(plug)) {
            // Arrays of anything other than single numbers still need an element named.
            if (!attr->isNumberLeaf())
                return refuse("getAttr: " + name + " is an array; name an element such as " + name + "[0]");
            MDoubleArray values;
            for (unsigned int i = 0; i < plug.numElements(); ++i)
                values.append(plug.elementByPhysicalIndex(i).asDouble());
            setResult(values);
            return MStatus::kSuccess;
        }
        if (attr->kind == AttrKind::Typed && attr->dataType == MFnData::kString) {
            setResult(plug.asString());
            return MStatus::kSuccess;
        }
        if (attr->kind == AttrKind::Matrix) {
            MObject object;
            status = plug.getValue(object);
            MFnMatrixData data(object, &status);
            if (!status)
                return refuse("getAttr: " + name + " could not be read");
            const MMatrix& matrix = data.matrix();
            MDoubleArray values;
            // Row-by-row output matches the order setAttr -type "matrix" reads, so a getAttr
            // result can be given straight back.
            for (int k = 0; k < 16; ++k)
                values.append(matrix[k / 4][k % 4]);
            setResult(values);
            return MStatus::kSuccess;
        }
        std::vector<MPlug> leaves;
        if (!numericLeaves(plug, leaves))
            return refuse("getAttr: " + name + " holds no value that a script can show");
        if (leaves.size() == 1) {
            // A single leaf's result follows its numeric type: bool, int or double.
            MFnNumericData::Type type = attr->numericType;
            if (type == MFnNumericData::kBoolean)
                setResult(plug.asBool());
            else if (isIntegerType(type))
                setResult(plug.asInt());
            else
                setResult(plug.asDouble());
            return MStatus::kSuccess;
        }
        MDoubleArray values;
        // Compound values all come back as doubles, even from integer or boolean children.
        for (const MPlug& leaf : leaves)
            values.append(leaf.asDouble());
        setResult(values);
        return MStatus::kSuccess;
    }
};

// connectAttr SOURCE DESTINATION / disconnectAttr SOURCE DESTINATION.
class ConnectionCmd : public ParsedCommand<MArgParser, ModifierCommand> {
public:
    static MSyntax newSyntax()
    {
        MSyntax syntax;
        // Two positional strings: the source plug, then the destination.
        syntax.addArg(MSyntax::kString);
        syntax.addArg(MSyntax::kString);
        return syntax;
    }
protected:
    explicit ConnectionCmd(bool connecting) : connecting_(connecting) {}

    MStatus doParsed(const MArgParser& parser) override
    {
        const std::string command = connecting_ ? "connectAttr" : "disconnectAttr";
        MStatus status;
        MString names[2];
        MPlug plugs[2];
        // The names are resolved in order, and the first one that matches no plug stops the
        // command.
        for (unsigned int k = 0; k < 2; ++k) {
            parser.getCommandArgument(k, names[k]);
            plugs[k] = findPlug(names[k], &status);
            if (!status)
                return refuse(command + ": no plug matches " + shownText(names[k].asChar(), false));
        }
        const std::string source = plugName(plugs[0]), destination = plugName(plugs[1]);
        MPlugArray sources;
        // With asDst true and asSrc false this lists only the plugs feeding the destination.
        plugs[1].connectedTo(sources, true, false);
        if (connecting_) {
            // A destination takes one incoming connection; connecting again, even from the same
            // source, is refused rather than replaced.
            if (sources.length() > 0)
                return refuse(command + ": " + destination + " already has an incoming connection from " +
                              sources[0].name().asChar());
            modifier_.connect(plugs[0], plugs[1]);
        } else {
            // The named source must be the one actually feeding the destination; a wrong source is
            // refused.
            if (sources.length() == 0 || sources[0] != plugs[0])
                return refuse(command + ": " + source + " is not connected to " + destination);
            modifier_.disconnect(plugs[0], plugs[1]);
        }
        // Whether the attributes fit or can connect at all is left to apply, and this message
        // covers both cases.
        return apply(command + ": cannot connect " + source + " to " + destination +
                     " (the attributes do not fit, or one is not connectable)");
    }

private:
    // Chosen by the subclass; it picks the command name, the check on existing connections, and
    // the modifier call.
    bool connecting_;
};

class ConnectAttrCmd : public ConnectionCmd {
public:
    ConnectAttrCmd() : ConnectionCmd(true) {}
};

class DisconnectAttrCmd : public ConnectionCmd {
public:
    DisconnectAttrCmd() : ConnectionCmd(false) {}
};

} // namespace

void registerAttributeCommands()
{
    addBuiltin<SetAttrCmd>("setAttr");
    addBuiltin<GetAttrCmd>("getAttr");
    addBuiltin<ConnectAttrCmd>("connectAttr");
    addBuiltin<DisconnectAttrCmd>("disconnectAttr");
}

} // namespace host
