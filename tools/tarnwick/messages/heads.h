// The heads of the program's messages and the labels of its status lines,
// each written once: the words that say what failed, or what a line shows.
// The reasons that follow a head are in reasons.h.
//
//   status lines        "<label> <operand>" on standard output
//   extraction          "<head><error>", or "<head><path> <error>" for
//                       kMkdirAll and kOpenFile, on standard error
//   file-system errors  "<operation> <path>: <reason>" (Error::Path)
//
// Each is an array of characters, so that `kOpenFile + path` makes a
// std::string.
#pragma once

namespace tarnwick::heads {

// Status lines, and the progress display's description.
inline constexpr char kXbfile[] = "xbfile: ";
inline constexpr char kDir[] = "dir: ";
inline constexpr char kFileSizeIs[] = "file size is ";
inline constexpr char kXbUnpackageEnd[] = "xb unpackage end ";
inline constexpr char kUnpackageProgress[] = "unpackage progress";

// The extraction's messages.
inline constexpr char kGetNextChunk[] = "get next chunk: ";
inline constexpr char kMkdirAll[] = "MkdirAll: ";
inline constexpr char kOpenFile[] = "OpenFile: ";
inline constexpr char kUnpackageXb[] = "unpackage xb: ";
inline constexpr char kCrc32HashSum[] = "crc32Hash Sum: ";
// The stream ended cleanly while files still waited for their end chunks.
inline constexpr char kUnfinishedFiles[] = "unfinished files: ";

// The front end's messages: "open xbfile <file> : <error>",
// "get file size err: <error>" and "xb unpackage <file> failed".
inline constexpr char kOpenXbfile[] = "open xbfile ";
inline constexpr char kOpenXbfileError[] = " : ";
inline constexpr char kGetFileSizeErr[] = "get file size err: ";
// Standard input that cannot be read as an archive: "standard input:
// <reason>", in place of the open's error.
inline constexpr char kStandardInput[] = "standard input: ";
inline constexpr char kXbUnpackage[] = "xb unpackage ";
inline constexpr char kFailed[] = " failed";
// No -file and nothing but a terminal on standard input: the whole
// message, the same in both programs.
inline constexpr char kNoArchiveOnTerminal[] =
    "no archive: standard input is a terminal; name the archive with -file "
    "ARCHIVE or redirect it to standard input";

// The option parser's messages, followed by the argument or the name.
inline constexpr char kBadFlagSyntax[] = "bad flag syntax: ";
inline constexpr char kFlagNotDefined[] = "flag provided but not defined: -";
inline constexpr char kFlagNeedsArgument[] = "flag needs an argument: -";
// An argument after the options: "unexpected argument "<arg>": <program>
// takes no file names and reads no option after one".
inline constexpr char kUnexpectedArgument[] = "unexpected argument ";
inline constexpr char kUnexpectedArgumentOf[] = ": ";
inline constexpr char kTakesNoFileNames[] =
    " takes no file names and reads no option after one";
// "invalid boolean value <value> for -<name>", for a switch of the checker.
inline constexpr char kInvalidBoolean[] = "invalid boolean value ";
inline constexpr char kForFlag[] = " for -";
// "invalid value <value> for -<name>: <what it takes>", for the packer's
// payload size and the checker's systems.
inline constexpr char kInvalidValue[] = "invalid value ";
inline constexpr char kExpectedPayload[] =
    ": expected a byte count from 1 to 1G, with an optional K, M or G";
inline constexpr char kPlatformValues[] = ": linux, windows or all";

// The operations that file-system errors name.
inline constexpr char kOpen[] = "open";
inline constexpr char kMkdir[] = "mkdir";
inline constexpr char kSeek[] = "seek";
inline constexpr char kWrite[] = "write";
inline constexpr char kRead[] = "read";
inline constexpr char kStat[] = "stat";

}  // namespace tarnwick::heads
