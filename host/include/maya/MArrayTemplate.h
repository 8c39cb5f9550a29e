#pragma once
// The storage shared by every Maya array type: a growable sequence of values with Maya's
// members. An array type is `class MXxxArray : public host::ArrayTemplate<T>` plus
// `using ArrayTemplate::ArrayTemplate;`. Internal to the host; plug-in code names only MXxxArray.

#include <maya/MStatus.h>

#include <cassert>
#include <vector>

namespace host {

template <typename T>
class ArrayTemplate {
public:
    ArrayTemplate() = default;
    // n copies of init.
    explicit ArrayTemplate(unsigned int n, const T& init = T()) : items_(n, init) {}

    unsigned int length() const { return static_cast<unsigned int>(items_.size()); }
    // New slots are value-initialised (0 for numbers, Maya's defaults for value types).
    MStatus setLength(unsigned int n)
    {
        items_.resize(n);
        return MStatus::kSuccess;
    }

    T& operator[](unsigned int i)
    {
        assert(i < items_.size());
        return items_[i];
    }
    const T& operator[](unsigned int i) const
    {
        assert(i < items_.size());
        return items_[i];
    }

    MStatus append(const T& value)
    {
        items_.push_back(value);
        return MStatus::kSuccess;
    }
    // Inserts before index; index == length() appends. A larger index fails and changes nothing.
    MStatus insert(const T& value, unsigned int index)
    {
        if (index > items_.size())
            return MStatus::kFailure;
        items_.insert(items_.begin() + index, value);
        return MStatus::kSuccess;
    }
    // An index out of range fails and changes nothing.
    MStatus remove(unsigned int index)
    {
        if (index >= items_.size())
            return MStatus::kFailure;
        items_.erase(items_.begin() + index);
        return MStatus::kSuccess;
    }
    MStatus clear()
    {
        items_.clear();
        return MStatus::kSuccess;
    }

private:
    std::vector<T> items_;
};

} // namespace host
