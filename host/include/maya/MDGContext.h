#pragma once
// The evaluation context of a plug read. The host only has the normal context: the current value.

class MDGContext {
public:
    MDGContext() = default;
    bool isNormal() const { return true; }

    static MDGContext fsNormal;
};
