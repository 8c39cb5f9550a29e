// The ASCII form of a layer data value on any text: parsed as one command line's arguments, read
// by the value, then decoded into a manager and written out again.
#include "nodes/SkinLayerData.h"
#include "layers/SkinLayerManager.h"

#include <host/Output.h>

#include <host/Commands.h>

#include <boost/make_shared.hpp>

#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    host::clearOutput(); // refusals are recorded; keep the log from growing
    const std::string text(reinterpret_cast<const char*>(data), size);
    MStatus parsed;
    const MArgList args = host::argList(text, &parsed);
    if (!parsed)
        return 0;
    SkinLayerData value;
    unsigned index = 0;
    if (!value.readASCII(args, index))
        return 0;
    std::ostringstream undecoded;
    value.writeASCII(undecoded);
    value.setValue(boost::make_shared<SkinLayerManager>());
    std::ostringstream decoded;
    value.writeASCII(decoded);
    return 0;
}
