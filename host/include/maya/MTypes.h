/*
 * Holds forward declarations, the MSpace enum, fixed-size tuple typedefs and the function-pointer
 * types that registration and the thread pool take. Headers can name any API class by pointer or
 * reference without including it.
 */
#pragma once
// Small shared types: coordinate spaces, float tuples and the function-pointer types of
// plug-in registration and the thread pool.

// Every class of the API, declared: a header includes only what it needs whole.
class MArgDatabase;
class MArgList;
class MArgParser;
class MArrayDataHandle;
class MColor;
class MColorArray;
class MDGContext;
class MDGModifier;
class MDagPath;
class MDagPathArray;
class MDataBlock;
class MDataHandle;
class MDoubleArray;
class MEvent;
class MFloatArray;
class MFloatPoint;
class MFloatPointArray;
class MFloatVector;
class MFloatVectorArray;
class MFn;
class MFnAttribute;
class MFnBase;
class MFnComponent;
class MFnCompoundAttribute;
class MFnDagNode;
class MFnData;
class MFnDependencyNode;
class MFnGeometryData;
class MFnGeometryFilter;
class MFnMatrixAttribute;
class MFnMatrixData;
class MFnMesh;
class MFnMeshData;
class MFnMessageAttribute;
class MFnNumericAttribute;
class MFnNumericData;
class MFnPlugin;
class MFnPluginData;
class MFnSingleIndexedComponent;
class MFnSkinCluster;
class MFnTypedAttribute;
class MGlobal;
class MIntArray;
class MItDependencyGraph;
class MItMeshPolygon;
class MItMeshVertex;
class MItSelectionList;
class MMatrix;
class MMeshIntersector;
class MObject;
class MObjectArray;
class MObjectHandle;
class MPlug;
class MPlugArray;
class MPoint;
class MPointArray;
class MProgressWindow;
class MPxCommand;
class MPxContext;
class MPxContextCommand;
class MPxData;
class MPxDeformerNode;
class MPxGeometryFilter;
class MPxNode;
class MRichSelection;
class MSelectionList;
class MSpinLock;
class MStatus;
class MString;
class MStringArray;
class MSyntax;
class MThreadPool;
class MTypeId;
class MUintArray;
class MVector;
class MVectorArray;
class MWeight;
class MMeshIsectAccelParams;
class MPointOnMesh;
class MThreadRootTask; // opaque: created by MThreadPool::newParallelRegion

class MSpace {
public:
    // kObject is an alias of kPreTransform (both 2), not a value of its own, so a switch cannot
    // list both as separate cases.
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

// Array typedefs: a `float3&` parameter binds only to a float[3], while a `float3` parameter
// decays to a pointer.
typedef float float2[2];
typedef float float3[3];
typedef double double3[3];

// Shapes of a command's static functions: a creator returns a new instance as void* (as
// UndoCmd::creator does), and a syntax function returns its MSyntax by value.
typedef void* (*MCreatorFunction)();
typedef MSyntax (*MCreateSyntaxFunction)();
typedef MStatus (*MInitializeFunction)();

typedef void* MThreadRetVal;
// A task's function gets the data given to createTask. A region's function gets
// newParallelRegion's data and the root task to pass on to createTask and executeAndJoin.
typedef MThreadRetVal (*MThreadFunc)(void* data);
typedef void (*MThreadCallbackFunc)(void* data, MThreadRootTask* root);
