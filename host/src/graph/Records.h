#pragma once
// The records behind MObject: nodes, attributes, data values and components all derive from
// Record, which carries an intrusive reference count. An MObject keeps its record in memory; what
// keeps a node *in the scene* is separate (NodeRecord::holders, see Graph.h). Records are used
// from the main thread only, but the count is atomic so that copying an MObject is never a race.

#include <maya/MFn.h>
#include <maya/MStatus.h>

#include <atomic>
#include <utility>

namespace host {

class Record {
public:
    enum class Kind : unsigned char { Node, Attribute, Data };

    explicit Record(Kind kind) : kind_(kind) {}
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    virtual ~Record() = default;

    Kind kind() const { return kind_; }
    virtual MFn::Type apiType() const = 0;

    void retain() const { refs_.fetch_add(1, std::memory_order_relaxed); }
    void release() const
    {
        if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

private:
    mutable std::atomic<int> refs_{0};
    Kind kind_;
};

// Shared ownership of a record (boost::intrusive_ptr in spirit).
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(T* p) : p_(p) { if (p_) p_->retain(); }
    Ref(const Ref& o) : p_(o.p_) { if (p_) p_->retain(); }
    Ref(Ref&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    template <class U>
    Ref(const Ref<U>& o) : p_(o.get()) { if (p_) p_->retain(); }
    ~Ref() { if (p_) p_->release(); }
    Ref& operator=(Ref o) noexcept
    {
        std::swap(p_, o.p_);
        return *this;
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    bool operator==(const Ref& o) const { return p_ == o.p_; }
    bool operator!=(const Ref& o) const { return p_ != o.p_; }

private:
    T* p_ = nullptr;
};

template <class T, class... Args>
Ref<T> makeRef(Args&&... args)
{
    return Ref<T>(new T(std::forward<Args>(args)...));
}

// Fills an optional status out-argument and passes the value through.
template <class T>
T report(MStatus* status, MStatus s, T value)
{
    if (status)
        *status = s;
    return value;
}

// Fills an optional status out-argument, for calls that return nothing else.
inline void report(MStatus* status, MStatus s)
{
    if (status)
        *status = s;
}

} // namespace host
