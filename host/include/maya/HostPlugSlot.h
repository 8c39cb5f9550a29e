#pragma once
// Internal to the host: an MPlug held by value inside a stand-in class whose header, as Maya's
// do, only declares MPlug. The slot constructs, copies, moves and destroys the plug in place with
// MPlug's own members, so it behaves as an MPlug member would. Plug-in code never names it.

#include <new>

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

    MPlug& get() { return *std::launder(reinterpret_cast<MPlug*>(bytes_)); }
    const MPlug& get() const { return *std::launder(reinterpret_cast<const MPlug*>(bytes_)); }

private:
    alignas(8) unsigned char bytes_[32];
};

} // namespace host
