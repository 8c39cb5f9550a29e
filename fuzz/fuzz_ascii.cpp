// The ASCII form of a layer data value on any text: parsed as one command line's arguments and
// read by the value. A value that reads must write text that reads back to the same layers: the
// text the value read back writes reads back to that text again, and a manager the value is
// decoded into writes what the value wrote. (The text may differ from the input: mixing clamps
// stored rows outside [0, 1] in the layers themselves, and a refused stream decodes to no layers.)
#include "layers/SkinLayerManager.h"
#include "nodes/SkinLayerData.h"

#include <host/Output.h>

#include <host/Commands.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

bool readValue(const std::string& text, SkinLayerData& value)
{
    MStatus parsed;
    const MArgList args = host::argList(text, &parsed);
    if (!parsed)
        return false;
    unsigned index = 0;
    return value.readASCII(args, index) == MStatus::kSuccess;
}

std::string written(SkinLayerData& value)
{
    std::ostringstream out;
    if (!value.writeASCII(out))
        std::abort(); // the layer data value always writes
    return out.str();
}

void expectSame(const char* what, const std::string& first, const std::string& again)
{
    if (first == again)
        return;
    std::fprintf(stderr, "%s gives other layers:\n%s\n---\n%s\n", what, first.c_str(), again.c_str());
    std::abort();
}

// The text, as the value writes it, read back into a value that writes it again.
std::string readBack(const std::string& text)
{
    // The value writes its chunks on lines of their own, as a scene file holds them, where line
    // ends are spaces; one command line's text is read up to the first line end.
    std::string oneLine = text;
    std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
    SkinLayerData value;
    if (!readValue(oneLine, value))
        expectSame("the written text does not read back:", text, "");
    return written(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    host::clearOutput(); // refusals are recorded; keep the log from growing
    SkinLayerData value;
    if (!readValue(std::string(reinterpret_cast<const char*>(data), size), value))
        return 0;
    const std::string first = written(value);
    const std::string again = readBack(first);
    // A layer stored with rows but no column reads as one without weights, and is written so once
    // read: from the text read back on, the layers stay the same.
    expectSame("reading the written text back", again, readBack(again));

    value.setValue(boost::make_shared<SkinLayerManager>());
    expectSame("decoding the value into a manager", first, written(value));
    return 0;
}
