#pragma once
// Scene files: the whole graph saved as a Maya-ASCII-style script or as the host's binary
// records, and opened again. host/README.md ("Scene files") documents both formats and the
// attributes that hold mesh geometry and skin weights.
//
// Saving writes every node in the graph (DAG nodes parents first, then the others in creation
// order), the storable values each one has set (connected inputs and computed outputs aside;
// plug-in data always), then every connection in creation order. A value that cannot be
// written (a plug-in value whose writer fails) fails the save. A binary save streams its records
// as it makes them. Into a stream that can seek (a file, a string stream) each plug-in value is
// written once, and its record's length is written afterwards; a failing writer leaves part of
// the scene in the stream. Into one that cannot, each plug-in value is written twice, first only
// to learn its length (its messages are given once): a failing writer leaves nothing written, and
// a writer that gives other bytes the second time fails the save after part of it reached the
// stream.
//
// Opening reads and checks the whole text first: a stream that is not a scene of either format,
// or an undo queue that cannot be flushed, fails and changes nothing. Otherwise the undo queue is
// flushed, the scene is reset and the file is loaded as far as it can be: each bad statement or
// record (unknown commands, bad values, a plug-in value that refuses to read, a cut-off end) gives
// an error record and is skipped, and the open succeeds with a warning that counts them. Nothing
// is computed while loading.

#include <maya/MStatus.h>
#include <maya/MString.h>

#include <iosfwd>

namespace host {

enum class SceneFormat { Ascii, Binary };

MStatus saveScene(std::ostream& out, SceneFormat format);
// problems (when given) receives the number of statements or records that failed.
MStatus openScene(std::istream& in, int* problems = nullptr);

// The same with files. Saving writes a temporary file beside the path and renames it, so that a
// failed save leaves an existing file as it was.
MStatus saveSceneFile(const MString& path, SceneFormat format);
MStatus openSceneFile(const MString& path, int* problems = nullptr);

} // namespace host
