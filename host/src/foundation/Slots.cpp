// Every host::ValueSlot the stand-in's headers use, instantiated once where its class is complete.
#include "foundation/SlotDefinitions.h"

#include <maya/MDagPath.h>
#include <maya/MMatrix.h>
#include <maya/MPlug.h>
#include <maya/MSelectionList.h>
#include <maya/MString.h>
#include <maya/MSyntax.h>

template class host::ValueSlot<MPlug, 32>;
template class host::ValueSlot<MString, 32>;
template class host::ValueSlot<MDagPath, 24>;
template class host::ValueSlot<MMatrix, 128>;
template class host::ValueSlot<MSelectionList, 24>;
template class host::ValueSlot<MSyntax, 96>;
