// The operating system behind one small interface, one implementation per
// platform (platform_linux.cc, platform_windows.cc). Nothing above this
// layer includes a system header.
//
// Paths are UTF-8 text that holds no zero byte, at which the system would
// cut a path short: the layers above refuse such a path (a chunk path; a
// command line cannot hold one) before it gets here.
//
// This layer does what only the system can do, and decides nothing that
// holds for every system: what may be opened, and how a failure names its
// path, are decided once above it (files/). A failure of the file system
// is the reason alone: the system's own text, or one of reasons.h where
// stated.
//
// Every function may be called from any thread; a FileHandle is used by
// one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/input/read_ahead.h"
#include "tarnwick/input/source.h"
#include "tarnwick/messages/error_value.h"
#include "tarnwick/console/console.h"

namespace tarnwick::platform {

using FileHandle = std::intptr_t;

namespace below {
class DirCache;
}  // namespace below

// Prepares the process; called once, first thing, on the main thread. A
// standard stream that was closed is held open on the null device for the
// other direction, so that using it fails and no file the program opens
// takes its place (POSIX; Windows reuses no handle). A
// write to a closed pipe or past the file-size limit then fails with an
// error instead of ending the process (POSIX ignores SIGPIPE and SIGXFSZ),
// and the soft limit of open descriptors is raised to the hard limit where
// the system allows it, since every file without an end chunk stays open.
// On Linux all threads then allocate from one heap.
void Start();

// How many more bytes of memory the process can fill before the system
// runs short: the memory available to it now, within any limit set on it.
std::uint64_t AvailableMemory();

// How many files the process may hold open at once beside those it needs
// for itself (its standard streams, its input, the target and the
// directories on the way); UINT64_MAX where the system sets no limit that
// a restore meets (Windows).
std::uint64_t OpenFileLimit();

enum class FileKind { kDirectory, kOther, kUnknown };

// What `path` names: a directory, something else, or nothing that could be
// examined (missing, unreachable, an invalid path).
FileKind Stat(const std::string& path);

// Creates one directory (mode 777 octal where modes apply).
Error Mkdir(const std::string& path);

// The reason given when a path that must be a directory names something
// else.
std::string NotADirectoryReason();

// What the system says a file is, whatever path reached it: device and
// inode on POSIX; on Windows the volume serial number and the 128-bit file
// id where the file system gives one, the 64-bit file index otherwise.
struct FileId {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  // Windows: the high half of a 128-bit file id (FILE_ID_INFO); 0 elsewhere.
  std::uint64_t indexHigh = 0;
  // False when the handle told the file id but no volume (Windows: a
  // FILE_ID_INFO with the volume 0, as wine gives for standard input that
  // the host redirected from a file); `volume` is then 0.
  bool volumeKnown = true;
  friend bool operator==(const FileId&, const FileId&) = default;
};

// The target directory of an extraction, held open. Directories and files
// below it are reached through it, and a link met on the way (a symbolic
// link, a junction, a mount point) is followed only while it stays inside
// it. The target itself may be a link: the user chose it. What each
// platform guarantees, and how (doc/containment.md says the same):
// - Linux: every path below the target is resolved by the kernel relative
//   to the target's open descriptor, in one call that fails when the
//   resolution would leave the target (openat2 with RESOLVE_BENEATH;
//   where the kernel lacks it or a sandbox refuses it, a walk of one
//   openat per element that reads each link itself). A link whose way passes outside and back fails too, and so
//   does a dangling link that leads out.
// - Windows: every element below the target is opened relative to the
//   handle of its parent, starting from the target's handle (NtCreateFile
//   with a root directory), so a directory renamed or swapped for a link
//   after its handle was opened changes nothing. A reparse point met on the
//   way is opened as itself first and followed only then; whatever existed
//   before is checked on the handle that was opened, by the name that the
//   system gives that handle, and a file is written through the very
//   handle that was checked. Where a link ends counts: one whose way passes
//   outside and back in is followed. A new file or directory is made only
//   where nothing stands, so a dangling link is never followed to make what
//   it names (the failure gives the system's reason); what the run made
//   there needs no check. The directories that the run writes into are
//   held open (a few dozen at most, dir_cache_windows.h) without sharing
//   their removal, so that no other process can rename or remove them
//   meanwhile. Linux cannot prevent that: a file already open there
//   follows its directory wherever another process moves it.
struct TargetDir {
  FileHandle handle = -1;
  // Linux: paths below are resolved by a walk of their own, as the system
  // refuses to resolve them below the target in one call (decided once,
  // when the target is opened).
  bool walk = false;
  // Windows: where the directory is as the system names it.
  std::string resolved;
  // Windows: the directories below it held open, made with the target and
  // closed with it.
  below::DirCache* dirs = nullptr;
  // Windows: whether a file made below it is told by its 64-bit file index
  // alone, with the volume part of its id in `madeIds` (decided once, when
  // the target is opened; IdentifyMade).
  bool indexTellsMade = false;
  FileId madeIds;
};

// Opens the existing directory `path` as a target.
Error OpenTargetDir(const std::string& path, TargetDir& target);
void CloseTargetDir(TargetDir& target);

// `rel` below: a cleaned relative path in the host's flavour that names
// something below the target, not the target itself, and does not climb
// out ("a/b"). A link met on the way to it is followed only while it stays
// inside the target; a failure for that reason is "leads outside the target
// directory", whatever lies beyond the link. On Linux an absolute link is
// never followed; where it names a place inside the target the failure is
// "is reached through an absolute link". A failure because nothing stands
// at `rel` or at a directory on the way to it has the code kMissing.

// Creates the directory `rel` below the target (mode 777 octal where modes
// apply) unless it exists; its parent must exist. The not-a-directory
// reason when it names something else.
Error MkdirBelow(const TargetDir& target, const std::string& rel);

// Creates the regular file `rel` below the target (mode 644 octal where
// modes apply) for writing only, where nothing stands at that name, a
// dangling link included. The handle is not inherited by child processes.
// An error with the code kExists when something stands there.
Error CreateBelow(const TargetDir& target, const std::string& rel,
                  FileHandle& file);

// Opens what stands at `rel` below the target only to look at it
// (Describe), which has no effect on a device; links are followed.
Error LookBelow(const TargetDir& target, const std::string& rel,
                FileHandle& look);

enum class Access { kRead, kWrite };

// Opens the file that `look` (LookBelow of the same `rel`) holds again
// with `access`, for reading or writing only, not inherited by child
// processes, and never waiting on a FIFO. On Windows the new handle is
// made from `look` and holds that same file; on Linux `rel` is reached
// again by its name, so what the handle holds must be described again
// before it is trusted. The reason "is a directory" where the name now
// holds one.
Error ReopenBelow(const TargetDir& target, const std::string& rel,
                  FileHandle look, Access access, FileHandle& file);

// Removes the name `rel` below the target, whatever it names (a link as
// the link), and creates a new, empty regular file in its place with
// exclusive creation (mode 644 octal where modes apply), for writing only.
Error ReplaceBelow(const TargetDir& target, const std::string& rel,
                   FileHandle& file);

// The file `rel` that CreateBelow, or ReopenBelow for writing, opened has
// been closed at its end chunk: directories held open only on the way to
// the files inside them may go (Windows; nothing elsewhere).
void ClosedBelow(const TargetDir& target, const std::string& rel);

enum class HandleKind { kRegular, kDirectory, kOther };

// What an open handle holds, as the system tells it.
struct Description {
  // A regular file on disk, a directory, or anything else (a device, a
  // FIFO, a socket).
  HandleKind kind = HandleKind::kOther;
  // What the file is, how many names it has and its size; asked of
  // regular files only.
  FileId id;
  std::uint64_t links = 0;
  std::uint64_t size = 0;
};

Error Describe(FileHandle file, Description& description);

// What a directory's listing tells of a name, never following it: a
// directory, a regular file, a link of any kind (a symbolic link; on
// Windows any reparse point, a junction or a mount point too), or anything
// else (a FIFO, a socket, a device).
enum class EntryKind { kDirectory, kFile, kLink, kOther };

struct DirEntry {
  std::string name;
  EntryKind kind = EntryKind::kOther;
};

// The names in the directory `rel` below the target ("." for the target
// itself), "." and ".." left out, in no particular order.
Error ListBelow(const TargetDir& target, const std::string& rel,
                std::vector<DirEntry>& entries);

// A tree walked from handles, for reading only (the packer's source):
// each directory and file below the walk's root is opened by its one name
// in the open handle of its directory, and a link of any kind met there
// is never followed (Linux: openat with O_NOFOLLOW below the directory's
// descriptor; Windows: NtCreateFile relative to the directory's handle
// with FILE_OPEN_REPARSE_POINT, and a reparse point refused). So a
// directory renamed, or swapped for a link, after its handle was opened
// changes nothing: its entries are still looked up in the directory that
// the handle holds. `name` is one element, no separator in it.

// Opens the existing directory `path` to walk it and list it. Links on
// the way to it, and the path itself if it is one, are followed: the user
// named it.
Error OpenWalkRoot(const std::string& path, FileHandle& dir);

// Opens the directory `name` in the open directory `dir` to walk it and
// list it. A link there fails, with the reason of LinkReason.
Error OpenDirectoryIn(FileHandle dir, const std::string& name,
                      FileHandle& out);

// Opens the file `name` in the open directory `dir` for reading only, not
// inherited by child processes, never waiting on a FIFO and never making a
// terminal the process's own. A link there fails, with the reason of
// LinkReason; anything else is opened and must be described (Describe)
// before it is trusted.
Error OpenFileIn(FileHandle dir, const std::string& name, FileHandle& file);

// The reason that OpenDirectoryIn and OpenFileIn give for a link.
std::string LinkReason();

// The names in the open directory `dir` ("." and ".." left out), in no
// particular order, each with what the listing tells of it.
Error ListDirectory(FileHandle dir, std::vector<DirEntry>& entries);

// Reads up to `n` bytes at `offset` (at most the largest signed 64-bit
// position) of a file opened for reading; `got` is 0 at the file's end.
Error ReadAt(FileHandle file, std::uint64_t offset, char* data, std::size_t n,
             std::size_t& got);

// What the system says the open file `file` is; false when it cannot be asked.
bool Identify(FileHandle file, FileId& id);

// Identify for a file that CreateBelow or ReplaceBelow made just now below
// the target: the same id, asked more cheaply where the system can. On
// Windows, a file made in a directory below the target lies on the
// target's volume, and where that volume's 128-bit ids are its 64-bit file
// indexes widened (NTFS), the index alone tells the rest; the volume's
// serial number is not asked again for every file.
bool IdentifyMade(const TargetDir& target, FileHandle file, FileId& id);

// Empties a file opened for writing.
Error Truncate(FileHandle file);

// Sets the write position to `offset` bytes from the start, at most the
// largest signed 64-bit position. On Windows a position beyond the file's
// end makes the file sparse first, so that the gap that the next write
// leaves stays a hole.
Error Seek(FileHandle file, std::uint64_t offset);

// Writes up to `n` bytes at the current position with one call of the
// system (as many as it takes at once); `put` is how many it stored.
Error WriteSome(FileHandle file, const char* data, std::size_t n,
                std::size_t& put);

// Closes a handle. The handle is released either way; for a file written
// through, a failure is the system's last word on writes it could not
// store (a network file system may report one only here).
Error Close(FileHandle file);

// An input stream: a file opened for reading, or standard input. Read as
// raw bytes; never closed (the process exit releases it).
class InputStream : public ByteSource {
 public:
  explicit InputStream(FileHandle handle) : handle_(handle) {}
  ReadResult Read(char* buf, std::size_t n) override;
  // What a pipe holds now (FIONREAD on POSIX, where a socket or a file
  // tells it too; PeekNamedPipe on Windows); 0 where it cannot be asked.
  std::size_t Ready() override;
  // The system's reason for the first read that failed (kFail); none while
  // every read has succeeded or ended. A failure of the input, not of what
  // it holds.
  const Error& Failure() const { return failure_; }

 private:
  FileHandle handle_;
  Error failure_;
};

// Memory for a read-ahead ring of at least `size` bytes, mapped twice,
// back to back (Linux: a memfd; Windows: a section mapped into two
// placeholders); null where the system cannot.
std::unique_ptr<RingMemory> MirroredMemory(std::size_t size);

// Opens the file `path` for reading.
Error OpenInput(const std::string& path, FileHandle& file);
FileHandle StandardInput();

// Opens the file `path` for writing only, creating it (mode 666 octal
// less the umask where modes apply) or emptying it, not inherited by child
// processes; others may read it meanwhile.
Error CreateOutput(const std::string& path, FileHandle& file);
FileHandle StandardOutput();
FileHandle StandardError();

// Whether `file` is a terminal (POSIX) or a console (Windows): a keyboard,
// not a stream of bytes made in advance.
bool IsTerminal(FileHandle file);

// Asks for a larger buffer when `file` is a pipe, so that the writer can
// run further ahead and the reader needs fewer reads; a refusal, and any
// other kind of file, change nothing.
void WidenPipe(FileHandle file);

// The size of an open file as the file system reports it (0 for pipes and
// character devices).
Error FileSize(FileHandle file, std::int64_t& size);

// Whole texts to standard output or standard error in one write each
// (retrying only what the system left unwritten; a Windows console takes
// one write per 4096 UTF-16 units); false on failure. Writing allocates
// nothing.
bool WriteStdout(std::string_view text);
bool WriteStderr(std::string_view text);

// Whether any WriteStdout so far has failed (standard output full, closed,
// or a pipe whose reader has gone), from whichever thread it came: what a
// program wrote in many pieces is complete only while this stays false.
// Seen by another thread once the writer's thread has been joined.
bool StdoutFailed();

// Standard error as the progress display's console.
Console& StderrConsole();

// The command line as UTF-8 text: the program's name as invoked, then the
// arguments. On Windows it is read from the system's UTF-16 command line,
// so that every character arrives whatever the code page.
std::vector<std::string> Arguments(int argc, char** argv);

// Ends the process with `status`; -1 is the exit code with all bits set
// (255 where only eight bits are kept). Open files are released by the exit.
[[noreturn]] void ExitProcess(int status);

}  // namespace tarnwick::platform
