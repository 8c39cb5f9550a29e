/*
 * Keeps an MPlug inside the raw bytes_ buffer: each constructor builds one there with placement
 * new, the destructor destroys it explicitly, and every access goes through get(), which launders
 * the pointer to that object. Assignments reuse the MPlug that is already alive instead of
 * building a new one, so the buffer holds exactly one MPlug for the slot's whole lifetime.
 */
#include <maya/HostPlugSlot.h>

#include <maya/MPlug.h>

#include <new>
#include <utility>

namespace host {

static_assert(sizeof(MPlug) <= sizeof(PlugSlot) && alignof(MPlug) <= alignof(PlugSlot),
              "PlugSlot must be able to hold an MPlug");

MPlug& PlugSlot::get() { return *std::launder(reinterpret_cast<MPlug*>(bytes_)); }

const MPlug& PlugSlot::get() const { return *std::launder(reinterpret_cast<const MPlug*>(bytes_)); }

PlugSlot::PlugSlot() { new (bytes_) MPlug(); }

PlugSlot::PlugSlot(const MPlug& plug) { new (bytes_) MPlug(plug); }

PlugSlot::PlugSlot(const PlugSlot& other) { new (bytes_) MPlug(other.get()); }

PlugSlot::PlugSlot(PlugSlot&& other) noexcept { new (bytes_) MPlug(std::move(other.get())); }

PlugSlot& PlugSlot::operator=(const PlugSlot& other)
{
    get() = other.get();
    return *this;
}

PlugSlot& PlugSlot::operator=(PlugSlot&& other) noexcept
{
    get() = std::move(other.get());
    return *this;
}

PlugSlot& PlugSlot::operator=(const MPlug& plug)
{
    get() = plug;
    return *this;
}

PlugSlot::~PlugSlot() { get().~MPlug(); }

} // namespace host
