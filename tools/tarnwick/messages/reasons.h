// The reasons of the program's errors, each written once: the texts that
// say why something failed, after the heads of heads.h. Where the system
// gives its own reason (strerror, FormatMessage), that text is used
// instead.
//
// Each is an array of characters, so that `kSameFileAs + name` makes a
// std::string.
#pragma once

namespace tarnwick::reasons {

// The chunk reader's errors.
inline constexpr char kXbstreamRead[] = "xbstream read error";
inline constexpr char kEndOfStream[] = "EOF";
inline constexpr char kWrongChunkMagic[] = "wrong chunk magic";
inline constexpr char kUnknownChunkType[] = "unknown chunk type";
// After "chunk <path or payload> of <n> bytes ".
inline constexpr char kDoesNotFitInMemory[] = "does not fit in memory";

// Chunk paths refused before anything is made for them.
inline constexpr char kAbsolutePath[] = "is an absolute path";
inline constexpr char kOutside[] = "leads outside the target directory";
// A link on the way whose text is an absolute path: never followed, even
// where it names a place inside the target.
inline constexpr char kThroughAbsoluteLink[] = "is reached through an absolute link";
inline constexpr char kVolumeName[] = "begins with a volume name";
inline constexpr char kFileStream[] = "names a file stream";
inline constexpr char kDevice[] = "names a device";
inline constexpr char kDotOrBlank[] = "ends in a dot or blank";
inline constexpr char kForbiddenCharacter[] = "holds a character that Windows does not allow in names";
// Names that a file system refuses as too long.
inline constexpr char kLongElement[] = "has an element longer than 255 bytes";
inline constexpr char kLongElementUtf16[] = "has an element longer than 255 UTF-16 units";
inline constexpr char kLongPath[] = "is 4096 bytes or longer";

// Files and directories.
inline constexpr char kInvalidArgument[] = "invalid argument";
inline constexpr char kIsADirectory[] = "is a directory";
inline constexpr char kNotARegularFile[] = "is not a regular file";
inline constexpr char kLinkNotFollowed[] = "is a link, which is not followed";
inline constexpr char kSameFileAs[] = "names the same file as ";
inline constexpr char kArchiveBeingRead[] = "is the archive being read";
inline constexpr char kCannotTellFile[] = "cannot tell what file it is";
// What each system says of a file where a directory was to be, as a model
// of it (extract/model_target.h) says it.
inline constexpr char kNotADirectoryLinux[] = "Not a directory";
inline constexpr char kPathNotFoundWindows[] = "The system cannot find the path specified.";
inline constexpr char kFileAlreadyClosed[] = "file already closed";
inline constexpr char kShortWrite[] = "short write";
inline constexpr char kChecksumMismatch[] = "chunk checksum did not match";
// "<count> without an end chunk: <name>, <name>, <name> and <n> more".
inline constexpr char kWithoutEndChunk[] = " without an end chunk: ";
inline constexpr char kAnd[] = " and ";
inline constexpr char kMore[] = " more";

// What a program wrote to standard output did not all get there (full,
// closed, or a pipe whose reader has gone).
inline constexpr char kStdoutNotWritten[] = "standard output could not be written";

// Failures that arrive as exceptions: out of memory, and one without a
// text of its own.
inline constexpr char kOutOfMemory[] = "out of memory";
inline constexpr char kUnknownException[] = "unknown exception";

// Windows: an error code the system has no message for, followed by the
// code.
inline constexpr char kWinapiError[] = "winapi error #";

}  // namespace tarnwick::reasons
