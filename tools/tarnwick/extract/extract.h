// UnStreamToDir: materialises a chunk stream as files below a directory,
// by the extractor's decisions for each chunk (restore.h) on the disk
// (disk_target.h), stopping at the first failure.
//
// Creates the target directory, then takes chunks from the reader until the
// stream ends cleanly or something fails. A clean end succeeds when every
// file the stream named has had its end chunk; files still waiting for one
// fail the call, after the work, with one message that counts them. The first sight of a
// file creates its missing directories and opens it; a file that exists
// is emptied when it has one name, and replaced by a new, empty file when
// it has more (its other names, perhaps outside the target, keep their
// bytes). Each payload is written at its offset in pieces of kWritePiece
// bytes and checked against its CRC-32; an end chunk closes the file.
// Chunk paths that name one file by lexical variation ("a/b", "./a/b",
// "a//b") share one open file; any other name that reaches a file the call
// has already opened (a link, a hard link, another letter case on Windows,
// a name that a file of the call was renamed to meanwhile), or the archive
// `archive` being read, is refused before the file is emptied or written:
// what a file is comes from its open handle, never from a name looked up
// again. Paths that begin with a separator or a volume name, or climb out
// of the target through "..", are refused before anything is created for
// them, and so is a path that meets a link on disk leading outside the
// target. Only regular files are opened. A file is closed at its end
// chunk, and a close that fails (the last chance a file system has to
// report a write it lost) fails like a write.
//
// On failure, one message (without a line end) goes to `messages` and the
// error is returned; nothing written is undone and files left open stay
// open until the process ends. Runs on one thread; it shares only the
// reader's position.
#pragma once

#include <cstddef>
#include <string>

#include "tarnwick/format/reader.h"
#include "tarnwick/messages/error_value.h"
#include "tarnwick/messages/sink.h"
#include "tarnwick/platform/platform.h"

namespace tarnwick {

// Payload bytes handed to the checksum and then to one write at a time:
// small enough that the write copies them from the processor's second-level
// cache, where the checksum has just brought them, instead of reading a
// large payload from memory a second time; large enough that the system
// calls, and the read-ahead between pieces, which takes the pipe's lock
// that its writer holds while it copies, cost little beside the copies.
// (With 32 KiB pieces a pipe of 1 GiB cost about 11% more processor time.)
inline constexpr std::size_t kWritePiece = std::size_t{1} << 20;

// `archive`: what the input is, when it is a file that could stand below
// the target; null otherwise.
Error UnStreamToDir(XbReader& reader, const std::string& dir,
                    MessageSink& messages,
                    const platform::FileId* archive = nullptr);

}  // namespace tarnwick
