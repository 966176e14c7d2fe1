// The operating system behind one small interface, one implementation per
// platform (platform_linux.cc, platform_windows.cc). Nothing above this
// layer includes a system header.
//
// Paths are UTF-8 text that holds no zero byte, at which the system would
// cut a path short: the layers above refuse such a path (a chunk path; a
// command line cannot hold one) before it gets here.
// Errors of the file system read "<op> <path>: <reason>", where the reason
// is the system's own text unless stated otherwise.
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
// write to a closed pipe or past the file-size limit then fails with an
// error instead of ending the process (POSIX ignores SIGPIPE and SIGXFSZ),
// and the soft limit of open descriptors is raised to the hard limit where
// the system allows it, since every file without an end chunk stays open.
void Start();

// How many more bytes of memory the process can fill before the system
// runs short: the memory available to it now, within any limit set on it.
std::uint64_t AvailableMemory();

enum class FileKind { kDirectory, kOther, kUnknown };

// What `path` names: a directory, something else, or nothing that could be
// examined (missing, unreachable, an invalid path).
FileKind Stat(const std::string& path);

// Creates one directory (mode 777 octal where modes apply).
// Error: "mkdir <path>: <reason>".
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

// Opens the existing directory `path` as a target. Error: "open <path>:
// <reason>".
Error OpenTargetDir(const std::string& path, TargetDir& target);
void CloseTargetDir(TargetDir& target);

// `rel` below: a cleaned relative path in the host's flavour that does not
// climb out ("a/b"); `path` is the target joined with it, the name that
// errors show and, on Windows, the name handed to the system.

// Creates the directory `rel` below the target (mode 777 octal where modes
// apply) unless it exists; its parent must exist. Error: "mkdir <path>:
// <reason>", the not-a-directory reason when it names something else, and
// "leads outside the target directory" when a link on the way does.
Error MkdirBelow(const TargetDir& target, const std::string& rel,
                 const std::string& path);

// A file opened for writing by OpenBelow.
struct OpenedFile {
  FileHandle handle = -1;
  bool created = false;  // made by this open; otherwise it existed before
  // What the file is; known only for a file that existed before. A file
  // made by the open is new, so it is no file opened before it, and
  // IdentifyMade tells what it is when that is asked.
  FileId id;
  // A link count of the file that was opened, read from its handle.
  std::uint64_t links = 1;
};

// Opens the regular file `rel` below the target for writing only,
// creating it (mode 644 octal) when it is missing and leaving an existing
// one as it is; the handle is not inherited by child processes. Nothing is
// opened that is not a regular file, so a FIFO or a device at that path
// fails at once. Error: "open <path>: <reason>", the reason "is a
// directory", "is not a regular file" or "leads outside the target
// directory" where they apply.
Error OpenBelow(const TargetDir& target, const std::string& rel,
                const std::string& path, OpenedFile& file);

// Opens the regular file `rel` below the target for reading only, reached
// as OpenBelow reaches it, so that no link leads outside. Error: "open
// <path>: <reason>", the reason "is a directory", "is not a regular file"
// or "leads outside the target directory" where they apply.
Error OpenBelowForReading(const TargetDir& target, const std::string& rel,
                          const std::string& path, FileHandle& file);

// What ListBelow tells of a name: a directory, a regular file, or
// anything else (a link of any kind, a device), which is not followed.
enum class EntryKind { kDirectory, kFile, kOther };

struct DirEntry {
  std::string name;
  EntryKind kind = EntryKind::kOther;
};

// The names in the directory `rel` below the target ("." for the target
// itself), "." and ".." left out, in no particular order; the directory
// is reached as OpenBelow reaches a file. Error: "open <path>: <reason>".
Error ListBelow(const TargetDir& target, const std::string& rel,
                const std::string& path, std::vector<DirEntry>& entries);

// Reads up to `n` bytes at `offset` of a file opened for reading; `got`
// is 0 at the file's end. Error: "read <path>: <reason>".
Error ReadAt(FileHandle file, const std::string& path, std::uint64_t offset,
             char* data, std::size_t n, std::size_t& got);

// The file `rel` that OpenBelow opened has been closed at its end chunk:
// directories held open only on the way to the files inside them may go
// (Windows; nothing elsewhere).
void ClosedBelow(const TargetDir& target, const std::string& rel);

// What the system says the open file `file` is; false when it cannot be asked.
bool Identify(FileHandle file, FileId& id);

// Identify for a file that OpenBelow or ReplaceBelow made just now below
// the target: the same id, asked more cheaply where the system can. On
// Windows, a file made in a directory below the target lies on the
// target's volume, and where that volume's 128-bit ids are its 64-bit file
// indexes widened (NTFS), the index alone tells the rest; the volume's
// serial number is not asked again for every file.
bool IdentifyMade(const TargetDir& target, FileHandle file, FileId& id);

// Removes the name `rel` below the target and creates a new, empty regular file in its
// place with exclusive creation (mode 644 octal where modes apply), reached through the
// target like OpenBelow. Error: "open <path>: <reason>".
Error ReplaceBelow(const TargetDir& target, const std::string& rel,
                   const std::string& path, OpenedFile& file);

// Empties a file opened for writing. Error: "open <path>: <reason>".
Error Truncate(FileHandle file, const std::string& path);

// Sets the write position to `offset` bytes from the start. On Windows a
// position beyond the file's end makes the file sparse first, so that the
// gap that the next write leaves stays a hole.
// Error: "seek <path>: <reason>", also for an offset beyond the platform's
// signed 64-bit positions.
Error Seek(FileHandle file, const std::string& path, std::uint64_t offset);

// Writes all `n` bytes at the current position.
// Error: "write <path>: <reason>", or "short write" when the system stored
// fewer bytes without reporting why.
Error Write(FileHandle file, const std::string& path, const char* data,
            std::size_t n);

// Closes a file opened for writing. A failure is the system's last word
// on writes it could not store (a network file system may report one only
// here): "write <path>: <reason>". The handle is released either way.
Error Close(FileHandle file, const std::string& path);

// An input stream: a file opened for reading, or standard input. Read as
// raw bytes; never closed (the process exit releases it).
class InputStream : public ByteSource {
 public:
  explicit InputStream(FileHandle handle) : handle_(handle) {}
  ReadResult Read(char* buf, std::size_t n) override;
  // What a pipe holds now (FIONREAD on POSIX, where a socket or a file
  // tells it too; PeekNamedPipe on Windows); 0 where it cannot be asked.
  std::size_t Ready() override;

 private:
  FileHandle handle_;
};

// Memory for a read-ahead ring of at least `size` bytes, mapped twice,
// back to back (Linux: a memfd; Windows: a section mapped into two
// placeholders); null where the system cannot.
std::unique_ptr<RingMemory> MirroredMemory(std::size_t size);

// Error: "open <path>: <reason>".
Error OpenInput(const std::string& path, FileHandle& file);
FileHandle StandardInput();

// Whether `file` is a terminal (POSIX) or a console (Windows): a keyboard,
// not a stream of bytes made in advance.
bool IsTerminal(FileHandle file);

// Asks for a larger buffer when `file` is a pipe, so that the writer can
// run further ahead and the reader needs fewer reads; a refusal, and any
// other kind of file, change nothing.
void WidenPipe(FileHandle file);

// The size of an open file as the file system reports it (0 for pipes and
// character devices). Error: "stat <path>: <reason>".
Error FileSize(FileHandle file, const std::string& path, std::int64_t& size);

// Whole texts to standard output or standard error in one write each
// (retrying only what the system left unwritten; a Windows console takes
// one write per 4096 UTF-16 units); false on failure. Writing allocates
// nothing.
bool WriteStdout(std::string_view text);
bool WriteStderr(std::string_view text);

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
