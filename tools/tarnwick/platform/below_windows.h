// Reaching names below a directory on Windows through handles, one element
// at a time. Used by platform_windows.cc, and by the tests of the Windows
// platform layer.
//
// Each element is opened relative to the handle of the directory before it
// (NtCreateFile with OBJECT_ATTRIBUTES.RootDirectory), so that renaming a
// directory on the way, or putting a link in its place, after its handle
// was opened changes nothing: the next element is still looked up in the
// directory that the handle holds. Names are compared without letter case,
// as the Win32 calls do. Handles are not inherited; each open says what it
// shares with others.
//
// Failures are the system's error codes (as GetLastError gives them), or
// the code of this program below.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::platform::below {

// Not a system code (bit 29 marks codes of applications): a link on the
// way resolves outside the directory that everything must stay below.
inline constexpr DWORD kOutside = 0x20000001;

// Shared with others for everything.
inline constexpr ULONG kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Shared with others for reading and writing, not for removal: while the
// handle is open, no one can rename or remove what it holds.
inline constexpr ULONG kShareKeep = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Opens or creates the one element `name` relative to the open directory
// `parent` (NtCreateFile with FILE_SYNCHRONOUS_IO_NONALERT added to
// `options`, SYNCHRONIZE and FILE_READ_ATTRIBUTES to `access`), sharing it
// with others as `share` says. `created` tells whether the call made it.
// 0 or the error code.
DWORD OpenAt(HANDLE parent, std::wstring_view name, ACCESS_MASK access,
             ULONG disposition, ULONG options, ULONG share, HANDLE& out,
             bool* created = nullptr);

// The place below which everything must stay: its open handle and where it
// is as the system names it (Resolved).
struct Root {
  HANDLE handle;
  std::wstring resolved;
};

// Where an open file or directory is as the system names it, links
// resolved: the name of its object, volume included
// ("\\Device\\HarddiskVolume2\\users\\me\\restore"; NtQueryObject).
// Some systems (wine) keep the name of the moment the handle was opened,
// so it is read right after the open that it checks. 0 or the error code.
DWORD Resolved(HANDLE h, std::wstring& out);

// 0 when the open `h` is the root or lies below it as the system names
// both (letter case aside), kOutside when it lies elsewhere, or the error
// code when the system cannot name it.
DWORD Check(const Root& root, HANDLE h);

// The elements of a cleaned relative path with backslashes ("a\\b"); none
// for ".".
std::vector<std::wstring> Elements(std::string_view rel);

// Whether the open `h` is a reparse point (a symbolic link, a junction, a
// mount point) itself: 0 or the error code.
DWORD IsReparsePoint(HANDLE h, bool& reparse);

// Opens what stands at `name` in the open directory `parent` (as OpenAt,
// shared as `share` says). A reparse point (a symbolic link, a junction, a
// mount point) is opened as itself first and followed only then, never to
// create anything through it; what existed before is checked on the handle
// that was opened. What the call created needs no check: it was made
// where nothing stood, in a directory already checked.
DWORD OpenChecked(const Root& root, HANDLE parent, const std::wstring& name,
                  ACCESS_MASK access, ULONG disposition, ULONG options,
                  ULONG share, HANDLE& out);

// Opens the directory `name` in the open directory `parent` to enter it,
// checked as OpenChecked does. With `create` it is created when nothing
// stands at its name, and only then (a dangling link is not followed to
// create what it names). A directory that is missing, or something else,
// fails with ERROR_PATH_NOT_FOUND.
DWORD OpenDirectoryIn(const Root& root, HANDLE parent, const std::wstring& name,
                      bool create, ULONG share, HANDLE& out);

// Opens the directory made of the first `n` of `elements` below the root,
// each relative to the one before (OpenDirectoryIn, shared for everything;
// with `create`, the last of them may be created). The result is the
// root's own handle when `n` is 0; the caller closes any other.
DWORD OpenDirectory(const Root& root, const std::vector<std::wstring>& elements,
                    std::size_t n, bool create, HANDLE& out);

}  // namespace tarnwick::platform::below
