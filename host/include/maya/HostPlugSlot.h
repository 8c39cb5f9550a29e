#pragma once
// Internal to the host: an MPlug held by value inside a stand-in class whose header, as Maya's
// do, only declares MPlug. The slot constructs, copies, moves and destroys the plug in place with
// MPlug's own members, so it behaves as an MPlug member would. Plug-in code never names it.

class MPlug;

namespace host {

class PlugSlot {
public:
    PlugSlot(); // a null plug
    PlugSlot(const MPlug& plug);
    PlugSlot(const PlugSlot& other);
    PlugSlot(PlugSlot&& other) noexcept;
    PlugSlot& operator=(const PlugSlot& other);
    PlugSlot& operator=(PlugSlot&& other) noexcept;
    PlugSlot& operator=(const MPlug& plug);
    ~PlugSlot();

    // Out of line: std::launder needs MPlug complete, and this header only declares it.
    MPlug& get();
    const MPlug& get() const;

private:
    alignas(8) unsigned char bytes_[32];
};

} // namespace host
