// The texts of the checker's report, each written once: what is wrong with
// a file or a path, after the path, and the words of the summary. The
// unpacker's own reasons (messages/reasons.h) are quoted where the check
// foresees them.
#pragma once

namespace tarnwick::check::texts {

// Files.
inline constexpr char kAfterEnd[] = "payload after the end chunk of its file: ";
inline constexpr char kNoEnd[] = "no end chunk";
inline constexpr char kHole[] = "no payload covers bytes ";
// "no payload covers <n> more ranges, <n> bytes in all"; "payloads overlap
// bytes written before <n> more times, <n> bytes in all".
inline constexpr char kHoleMore[] = "no payload covers ";
inline constexpr char kMoreHoles[] = " more ranges, ";
inline constexpr char kOverlapsMore[] = "payloads overlap bytes written before ";
inline constexpr char kMoreTimes[] = " more times, ";
inline constexpr char kBytesInAll[] = " bytes in all";
inline constexpr char kOverlap[] = "payload overlaps bytes that an earlier payload wrote: ";
inline constexpr char kUnknownChunks[] = "chunks of unknown type, accepted and written like payloads: ";

// Paths. The empty path is shown as kEmptyPath.
inline constexpr char kEmptyPath[] = "(empty path)";
inline constexpr char kRefused[] = "refused: ";
inline constexpr char kSpellingOf[] = "another spelling of ";

// What a restore needs of the machine: "a file of 16.0 TiB: ...", "a
// payload of 3.0 GiB: ...", "<n> files open at once: ... allows <limit>".
inline constexpr char kLargeFile[] = "a file of ";
inline constexpr char kLargeFileNeeds[] = ": the restore needs a file system that holds files that large";
inline constexpr char kPayloadOf[] = "a payload of ";
inline constexpr char kPayloadNeeds[] = ": the restore needs that much free memory";
inline constexpr char kOpenAtOnce[] = " files open at once: the restore needs as many file descriptors; this machine allows ";

// After each problem: the systems where it stops a restore. A note says
// "note: ", and the system that found it when only one did ("on
// Windows: ").
inline constexpr char kStopsA[] = " (stops a restore on ";
inline constexpr char kNote[] = "note: ";
inline constexpr char kOn[] = "on ";
inline constexpr char kAndWindows[] = " and ";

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
