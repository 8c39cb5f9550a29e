/*
 * Defines the shared normal evaluation context that MDGContext declares.
 */
#include <maya/MDGContext.h>

MDGContext MDGContext::fsNormal;
