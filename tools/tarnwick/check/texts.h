// The texts of the checker's report, each written once: what is wrong with
// a file or a path, after the path, and the words of the summary. The
// unpacker's own reasons (messages/reasons.h) are quoted where the check
// foresees them.
#pragma once

namespace tarnwick::check::texts {

// Files.
inline constexpr char kAfterEnd[] = "payload after the end chunk of its file (file already closed)";
inline constexpr char kNoEnd[] = "no end chunk";
inline constexpr char kHole[] = "no payload covers bytes ";
inline constexpr char kOverlap[] = "payload overlaps bytes that an earlier payload wrote: ";
inline constexpr char kUnknownChunks[] = "chunks of unknown type, accepted and written like payloads: ";
inline constexpr char kTooLarge[] = "payload ends beyond 16 TiB, more than common file systems hold";
inline constexpr char kOffsetTooLarge[] = "payload offset beyond the largest file position";

// Paths. The empty path is shown as kEmptyPath.
inline constexpr char kEmptyPath[] = "(empty path)";
inline constexpr char kRefused[] = "refused: ";
inline constexpr char kTargetItself[] = "names the target directory itself";
inline constexpr char kSpellingOf[] = "another spelling of ";
inline constexpr char kSameFileAs[] = "names the same file as ";
inline constexpr char kDirectoryOf[] = "is a directory of ";
inline constexpr char kBelowFile[] = "lies below the file ";
inline constexpr char kLongElement[] = "has an element longer than 255 bytes";
inline constexpr char kLongElementUtf16[] = "has an element longer than 255 UTF-16 units";
inline constexpr char kLongPath[] = "is 4096 bytes or longer";
inline constexpr char kForbiddenCharacter[] = "holds a character that Windows does not allow in names";
inline constexpr char kOnLinux[] = " on Linux";
inline constexpr char kOnWindows[] = " on Windows";

// After each problem: the platforms where it stops a restore.
inline constexpr char kStopsBoth[] = " (stops a restore on Linux and Windows)";
inline constexpr char kStopsLinux[] = " (stops a restore on Linux)";
inline constexpr char kStopsWindows[] = " (stops a restore on Windows)";
inline constexpr char kNote[] = "note: ";

// The comparison with a restored tree: "tree: <path>: <text>".
inline constexpr char kTree[] = "tree: ";
inline constexpr char kMissing[] = "missing";
inline constexpr char kDiffersAt[] = "differs from the archive at bytes ";
inline constexpr char kMoreRanges[] = " ranges differ in all";
inline constexpr char kSizeInTree[] = "size ";
inline constexpr char kSizeInArchive[] = ", the archive's ";
inline constexpr char kCannotRead[] = "cannot be read: ";
inline constexpr char kExtra[] = "extra, the archive does not name it";

// The program's own messages, each followed by a line end.
inline constexpr char kProgress[] = "check progress";
inline constexpr char kOpenArchive[] = "open archive: ";
inline constexpr char kOpenTree[] = "open tree: ";
inline constexpr char kReadArchive[] = "read archive: ";
inline constexpr char kWriteReport[] = "write report: ";

}  // namespace tarnwick::check::texts
