/*
 * Walks a relative path down from a root handle, making each directory just opened the parent of
 * the next open. OpenDirectory runs that loop, OpenDirectoryIn tries to create before it opens,
 * and OpenChecked opens a name as itself, then through it if it is a link, and has Check judge the
 * handle obtained. Check compares object names, so the root's stored name must be in the form
 * Resolved gives. Nothing is kept between calls.
 */
#include "tarnwick/platform/below_windows.h"

#include "tarnwick/platform/ntdll_windows.h"
#include "tarnwick/platform/winsys.h"

namespace tarnwick::platform::below {
namespace {

// Enough to enter a directory and to read what it is.
constexpr ACCESS_MASK kEnter = FILE_TRAVERSE | FILE_READ_ATTRIBUTES;

// A directory that is missing or something else: the code the system
// gives for such a path as a whole.
DWORD onTheWay(DWORD err) {
  return err == ERROR_FILE_NOT_FOUND || err == ERROR_DIRECTORY
             ? ERROR_PATH_NOT_FOUND
             : err;
}

}  // namespace

DWORD OpenAt(HANDLE parent, std::wstring_view name, ACCESS_MASK access,
             ULONG disposition, ULONG options, ULONG share, HANDLE& out,
             bool* created) {
  UNICODE_STRING text;
  // The string is counted, not terminated, so a view into a longer text works. Length is in bytes
  // and 16 bits wide: "restore" gives 14, and a name may have at most 32767 units.
  text.Buffer = const_cast<wchar_t*>(name.data());
  text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  text.MaximumLength = text.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, parent,
                             nullptr);
  IO_STATUS_BLOCK status{};
  HANDLE h = INVALID_HANDLE_VALUE;
  // FILE_SYNCHRONOUS_IO_NONALERT is only accepted together with SYNCHRONIZE, so the two are added
  // as a pair.
  NTSTATUS result = NtCreateFile(
      &h, access | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &attributes, &status,
      nullptr, FILE_ATTRIBUTE_NORMAL, share, disposition,
      options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  // Only negative statuses are failures. On these, `out` and `created` keep what the caller put
  // there, which OpenChecked relies on when its second open fails.
  if (result < 0) return RtlNtStatusToDosError(result);
  out = h;
  if (created != nullptr) *created = status.Information == FILE_CREATED;
  return 0;
}

DWORD Resolved(HANDLE h, std::wstring& out) {
  // Most names fit the first buffer; the longest the system has (32767
  // units) fits the second.
  for (ULONG size : {ULONG{4096}, ULONG{sizeof(OBJECT_NAME_INFORMATION) +
                                        65536}}) {
    std::vector<char> buf(size);
    ULONG needed = 0;
    NTSTATUS status =
        NtQueryObject(h, ObjectNameInformation, buf.data(), size, &needed);
    if (status == 0) {
      const UNICODE_STRING& name =
          reinterpret_cast<OBJECT_NAME_INFORMATION*>(buf.data())->Name;
      out.assign(name.Buffer, name.Length / sizeof(wchar_t));
      return 0;
    }
    if (size > 4096) return RtlNtStatusToDosError(status);
  }
  return ERROR_MORE_DATA;
}

DWORD Check(const Root& root, HANDLE h) {
  std::wstring path;
  if (DWORD err = Resolved(h, path)) return err;
  // A volume's root directory is named with a trailing backslash. Without removing it, the
  // separator test at the end would look one unit too far and refuse the root's children.
  std::wstring_view top = root.resolved;
  while (!top.empty() && top.back() == L'\\') top.remove_suffix(1);
  if (path.size() < top.size() ||
      CompareStringOrdinal(path.data(), static_cast<int>(top.size()),
                           top.data(), static_cast<int>(top.size()),
                           TRUE) != CSTR_EQUAL) {
    return kOutside;
  }
  // An equal prefix is not enough: with the root at "\a\re", "\a\re\x" is below it but "\a\rest"
  // is not.
  return path.size() == top.size() || path[top.size()] == L'\\' ? 0
                                                                 : kOutside;
}

std::vector<std::wstring> Elements(std::string_view rel) {
  std::vector<std::wstring> elements;
  if (rel == ".") return elements;
  std::u16string units = winsys::Utf16FromUtf8(rel);
  std::size_t start = 0;
  for (;;) {
    std::size_t end = units.find(u'\\', start);
    if (end == std::u16string::npos) end = units.size();
    // Empty elements are kept: "a\\b" with two separators in a row would give "a", "" and "b", so
    // the path must come cleaned.
    elements.emplace_back(units.begin() + static_cast<std::ptrdiff_t>(start),
                          units.begin() + static_cast<std::ptrdiff_t>(end));
    if (end == units.size()) return elements;
    start = end + 1;
  }
}

DWORD IsReparsePoint(HANDLE h, bool& reparse) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) {
    return GetLastError();
  }
  reparse = (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  return 0;
}

DWORD OpenChecked(const Root& root, HANDLE parent, const std::wstring& name,
                  ACCESS_MASK access, ULONG disposition, ULONG options,
                  ULONG share, HANDLE& out) {
  bool created = false;
  if (DWORD err = OpenAt(parent, name, access, disposition,
                         options | FILE_OPEN_REPARSE_POINT, share, out,
                         &created)) {
    return err;
  }
  // Applies only to what this call made; an existing object goes on to the checks below.
  if (created) return 0;
  bool reparse = false;
  DWORD err = IsReparsePoint(out, reparse);
  if (err == 0 && reparse) {
    CloseHandle(out);
    // Marks the handle as closed, so that a failing second open does not lead to closing it again
    // below.
    out = INVALID_HANDLE_VALUE;
    // FILE_OPEN replaces the caller's disposition here, so a dangling link fails instead of
    // creating its target.
    err = OpenAt(parent, name, access, FILE_OPEN, options, share, out);
  }
  if (err == 0) err = Check(root, out);
  if (err != 0 && out != INVALID_HANDLE_VALUE) {
    CloseHandle(out);
    out = INVALID_HANDLE_VALUE;
  }
  return err;
}

DWORD OpenDirectoryIn(const Root& root, HANDLE parent, const std::wstring& name,
                      bool create, ULONG share, HANDLE& out) {
  // Starting from this code lets a call without `create` go straight to the open, the same way as
  // a creation that found the name taken.
  DWORD err = ERROR_ALREADY_EXISTS;
  if (create) {
    err = OpenAt(parent, name, kEnter, FILE_CREATE, FILE_DIRECTORY_FILE, share,
                 out);
  }
  if (err == ERROR_ALREADY_EXISTS) {
    err = OpenChecked(root, parent, name, kEnter, FILE_OPEN,
                      FILE_DIRECTORY_FILE, share, out);
  }
  return onTheWay(err);
}

DWORD OpenDirectory(const Root& root, const std::vector<std::wstring>& elements,
                    std::size_t n, bool create, HANDLE& out) {
  HANDLE at = root.handle;
  for (std::size_t i = 0; i < n; ++i) {
    HANDLE next = INVALID_HANDLE_VALUE;
    // Only the last element may be created: for three elements with `create`, a missing second one
    // fails the walk.
    DWORD err = OpenDirectoryIn(root, at, elements[i], create && i + 1 == n,
                                kShareAll, next);
    // The parent is closed whether or not the open succeeded, so a failure leaves no handle
    // behind; the root's handle stays open for its owner.
    if (at != root.handle) CloseHandle(at);
    if (err != 0) return err;
    at = next;
  }
  out = at;
  return 0;
}

}  // namespace tarnwick::platform::below
