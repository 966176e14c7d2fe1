// The packer's texts, each written once: what is said of a name that the
// archive does not hold, or holds in part, and the words of the final
// line. Every message is one line: "<head><path><text>".
#pragma once

namespace tarnwick::pack::texts {

// "skipped: <path><why>": what the archive cannot carry, or must not.
inline constexpr char kSkipped[] = "skipped: ";
inline constexpr char kLink[] = ": a symbolic link; the archive holds regular files only";
inline constexpr char kEmptyDirectory[] = ": an empty directory; the archive holds regular files only";
inline constexpr char kSpecial[] = ": a special file (a FIFO, socket or device); the archive holds regular files only";
inline constexpr char kTheArchive[] = ": the archive being written";
inline constexpr char kLoop[] = ": the same directory as one that holds it (a loop in the file system)";

// "skipped: <path>: cannot be read: <reason>": a problem.
inline constexpr char kCannotRead[] = ": cannot be read: ";
inline constexpr char kNotRegularNow[] = "is no longer a regular file";

// "<path>: cannot be read after <n> bytes: <reason>; the archive holds
// them", and "<path>: changed while read: <n> bytes when opened, <n>
// after; the archive holds the <n> bytes read": problems of a file that
// is in the archive in part.
inline constexpr char kReadFailedAfter[] = ": cannot be read after ";
inline constexpr char kBytesColon[] = " bytes: ";
inline constexpr char kArchiveHoldsThem[] = "; the archive holds them";
inline constexpr char kChanged[] = ": changed while read: ";
inline constexpr char kBytesWhenOpened[] = " bytes when opened, ";
inline constexpr char kAfterHolds[] = " after; the archive holds the ";
inline constexpr char kBytesRead[] = " bytes read";

// The final line: "<n> files, <n> bytes read, <n> bytes written; <n>
// skipped, <n> problems".
inline constexpr char kFile[] = " file";
inline constexpr char kFiles[] = " files";
inline constexpr char kBytesReadComma[] = " bytes read, ";
inline constexpr char kBytesWritten[] = " bytes written; ";
inline constexpr char kSkippedCount[] = " skipped, ";
inline constexpr char kProblem[] = " problem";
inline constexpr char kProblems[] = " problems";

// The progress display's description, and the program's own messages.
inline constexpr char kProgress[] = "pack progress";
inline constexpr char kStandardOutput[] = "standard output";
inline constexpr char kOpenSource[] = "open source: ";
inline constexpr char kOpenArchive[] = "open archive: ";
inline constexpr char kWriteArchive[] = "write archive: ";
inline constexpr char kNoArchiveOnTerminal[] =
    "no archive: standard output is a terminal; name the archive with -file "
    "ARCHIVE or redirect standard output";

}  // namespace tarnwick::pack::texts
