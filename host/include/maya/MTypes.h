#pragma once
// Small shared types: coordinate spaces, float tuples and the function-pointer types of
// plug-in registration and the thread pool.

class MStatus;
class MSyntax;
class MThreadRootTask; // opaque: created by MThreadPool::newParallelRegion

class MSpace {
public:
    enum Space {
        kInvalid = 0,
        kTransform = 1,
        kPreTransform = 2,
        kPostTransform = 3,
        kWorld = 4,
        kLast = 5,
        kObject = kPreTransform,
    };
};

typedef float float2[2];
typedef float float3[3];
typedef double double3[3];

typedef void* (*MCreatorFunction)();
typedef MSyntax (*MCreateSyntaxFunction)();
typedef MStatus (*MInitializeFunction)();

typedef void* MThreadRetVal;
typedef MThreadRetVal (*MThreadFunc)(void* data);
typedef void (*MThreadRootFunc)(void* data, MThreadRootTask* root);
