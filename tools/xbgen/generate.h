// Writes the archive that the options describe, or the list of its files.
//
// The archive: files are opened in the order of their numbers, at most
// `interleave` at a time. Each step takes the next chunk of one open file:
// the open files in turn, or with `shuffle` one picked at random. A file of
// n bytes gives ceil(n / payload) payload chunks that together cover it
// exactly once (an empty file gives one empty payload chunk at offset 0, so
// that it exists even without end chunks), in the order of their offsets
// or, with `shuffle`, in random order. After its last payload chunk comes
// its end chunk, unless end chunks are off; then the next file takes its
// place.
//
// Memory stays bounded by one payload and one output buffer, whatever the
// size of the archive: file contents are made chunk by chunk as written.
#pragma once

#include "tarnwick/messages/error_value.h"
#include "xbgen/options.h"
#include "xbgen/output.h"

namespace xbgen {

tarnwick::Error WriteArchive(const Options& options, Output& out);

// One line per file, in the order of their numbers: the path, a space and
// the size in bytes.
tarnwick::Error WriteList(const Options& options, Output& out);

}  // namespace xbgen
