// Reaching names below a directory on Windows through handles, one element
// at a time. Used by platform_windows.cc, and by the tests of the Windows
// platform layer.
//
// Each element is opened relative to the handle of the directory before it
// (NtCreateFile with OBJECT_ATTRIBUTES.RootDirectory), so that renaming a
// directory on the way, or putting a link in its place, after its handle
// was opened changes nothing: the next element is still looked up in the
// directory that the handle holds. Names are compared without letter case,
// as the Win32 calls do. Handles are not inherited; those of directories
// share reading, writing and removal with others.
//
// Failures are the system's error codes (as GetLastError gives them), or
// kOutside.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::platform::below {

// Not a system code (bit 29 marks codes of applications): a link on the
// way resolves outside the directory that everything must stay below.
inline constexpr DWORD kOutside = 0x20000001;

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

// Opens the directory made of the first `n` of `elements` below the root,
// each relative to the one before. An element that is a reparse point (a
// symbolic link, a junction, a mount point) is opened as itself first and
// followed only then; every element that existed before is checked on the
// handle that was opened. With `create`, the last of them is created when
// nothing stands at its name, and only then (a dangling link is not
// followed to create what it names). The result is the root's own handle
// when `n` is 0; the caller closes any other. An element that is missing,
// or is not a directory, fails with ERROR_PATH_NOT_FOUND.
DWORD OpenDirectory(const Root& root, const std::vector<std::wstring>& elements,
                    std::size_t n, bool create, HANDLE& out);

// Opens what stands at the last of `elements` for looking at only (its
// attributes), following a reparse point and checking the handle as
// OpenDirectory does for each element.
DWORD OpenExisting(const Root& root, const std::vector<std::wstring>& elements,
                   HANDLE& out);

}  // namespace tarnwick::platform::below
