// The platform layer on Windows.
//
// Paths are converted from UTF-8 to UTF-16 by winsys.h (invalid bytes
// become U+FFFD); a path whose full form is long, relative or not, is
// resolved as the system would resolve it and handed over in the
// extended-length form of that full path. Reasons are the system's
// messages in US English where it has them. Text for a console is written
// as UTF-16 whatever the console's code page; files and pipes receive the
// UTF-8 bytes.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <shellapi.h>
#include <winioctl.h>

#include <cstdint>
#include <vector>

#include "platform.h"
#include "winsys.h"

namespace tarnwick::platform {
namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

constexpr std::string_view kInvalidArgument = "invalid argument";

// The most handed to one ReadFile, WriteFile or WriteConsoleW call.
constexpr std::size_t kMaxTransfer = 1u << 30;

HANDLE handleOf(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

DWORD transferSize(std::size_t n) {
  return static_cast<DWORD>(n < kMaxTransfer ? n : kMaxTransfer);
}

std::wstring wide(std::string_view text) {
  std::u16string utf16 = winsys::Utf16FromUtf8(text);
  return std::wstring(utf16.begin(), utf16.end());
}

// `path` resolved as the system resolves it (GetFullPathNameW), or ""
// when the system cannot resolve it.
std::u16string fullPathOf(const std::u16string& path) {
  std::wstring name(path.begin(), path.end());
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()),
                               full.data(), nullptr);
    if (n == 0) return u"";
    // A result that fits comes without its terminating zero; otherwise n
    // is the size needed, the terminating zero included.
    if (n < full.size()) {
      full.resize(n);
      return std::u16string(full.begin(), full.end());
    }
    full.resize(n);
  }
}

// The UTF-16 spelling under which the system gets `path`; false for a
// path with a zero byte, which the system would cut short.
bool systemPath(const std::string& path, std::wstring& out) {
  if (path.find('\0') != std::string::npos) return false;
  std::u16string given = winsys::Utf16FromUtf8(path);
  std::u16string spelled = winsys::SystemPath(given, fullPathOf(given));
  out.assign(spelled.begin(), spelled.end());
  return true;
}

// The system's message for an error code: in US English, else in the
// default language, else "winapi error #<code>"; without the line end.
std::string reason(DWORD code) {
  constexpr DWORD kFlags =
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
      FORMAT_MESSAGE_ARGUMENT_ARRAY | FORMAT_MESSAGE_IGNORE_INSERTS;
  for (DWORD language : {DWORD{MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)},
                         DWORD{0}}) {
    wchar_t* text = nullptr;
    DWORD n = FormatMessageW(kFlags, nullptr, code, language,
                             reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (n == 0) continue;
    while (n > 0 && (text[n - 1] == L'\r' || text[n - 1] == L'\n')) --n;
    std::string message =
        winsys::Utf8FromUtf16(std::u16string(text, text + n));
    LocalFree(text);
    return message;
  }
  return "winapi error #" + std::to_string(code);
}

bool writeFileAll(HANDLE to, std::string_view text) {
  while (!text.empty()) {
    DWORD put = 0;
    if (!WriteFile(to, text.data(), transferSize(text.size()), &put,
                   nullptr) ||
        put == 0) {
      return false;
    }
    text.remove_prefix(put);
  }
  return true;
}

bool writeConsoleAll(HANDLE to, std::string_view text) {
  std::wstring units = wide(text);
  std::wstring_view left = units;
  while (!left.empty()) {
    DWORD put = 0;
    if (!WriteConsoleW(to, left.data(), transferSize(left.size()), &put,
                       nullptr) ||
        put == 0) {
      return false;
    }
    left.remove_prefix(put);
  }
  return true;
}

bool writeStandard(DWORD which, std::string_view text) {
  HANDLE to = GetStdHandle(which);
  DWORD mode;
  if (GetConsoleMode(to, &mode)) return writeConsoleAll(to, text);
  return writeFileAll(to, text);
}

class WindowsConsole : public Console {
 public:
  bool Write(std::string_view text) override {
    return writeStandard(STD_ERROR_HANDLE, text);
  }
  // A flush waits for whatever is behind the handle: the disk, a device,
  // or for a pipe the process at its other end, which may be waiting for
  // this one. Only files and character devices (the console among them)
  // are asked; a console refuses, which changes nothing.
  void Flush() override {
    HANDLE to = GetStdHandle(STD_ERROR_HANDLE);
    DWORD type = GetFileType(to);
    if (type == FILE_TYPE_DISK || type == FILE_TYPE_CHAR) FlushFileBuffers(to);
  }
  int Width() override {
    for (DWORD stream : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
      CONSOLE_SCREEN_BUFFER_INFO info;
      if (GetConsoleScreenBufferInfo(GetStdHandle(stream), &info)) {
        return info.srWindow.Right - info.srWindow.Left + 1;
      }
    }
    return 0;
  }
  unsigned CodePage() override { return GetConsoleOutputCP(); }
};

// The attributes of what `path` names, following a symbolic link or
// junction to its target; false when nothing can be examined there.
bool attributesOf(const std::wstring& path, DWORD& attributes) {
  attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return true;
  HANDLE target = CreateFileW(
      path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (target == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  bool ok = GetFileInformationByHandle(target, &info);
  CloseHandle(target);
  if (ok) attributes = info.dwFileAttributes;
  return ok;
}

constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

constexpr std::string_view kOutsideReason = "leads outside the target directory";

// Where an open file or directory is, as the system resolves it with links
// followed: its volume's serial number, a colon, and its path from the
// root of that volume ("1234:\\users\\me\\restore"). The path comes from
// the handle itself (FileNameInfo), so any length serves.
bool resolvedName(HANDLE h, std::wstring& out) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return false;
  // Room for the longest path the system has.
  std::vector<char> buf(sizeof(FILE_NAME_INFO) + 32768 * sizeof(wchar_t));
  auto* name = reinterpret_cast<FILE_NAME_INFO*>(buf.data());
  if (!GetFileInformationByHandleEx(h, FileNameInfo, name,
                                    static_cast<DWORD>(buf.size()))) {
    return false;
  }
  out = std::to_wstring(info.dwVolumeSerialNumber) + L":" +
        std::wstring(name->FileName, name->FileNameLength / sizeof(wchar_t));
  return true;
}

// What stands at `name`, links followed, opened to be looked at only: no
// write access (which a device could act on), and a directory opens too.
HANDLE openToLook(const std::wstring& name) {
  return CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// What the system says the open `h` is, and how many names it has.
bool identify(HANDLE h, FileId& id, std::uint64_t& links) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return false;
  id = {info.dwVolumeSerialNumber,
        (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  links = info.nNumberOfLinks;
  return true;
}

// Whether the open `h` is the target directory or lies below it, as the
// system resolves both: letter case does not matter, as on the volume.
bool isBelow(const TargetDir& target, HANDLE h) {
  std::wstring path;
  if (!resolvedName(h, path)) return false;
  std::wstring root = wide(target.resolved);
  while (!root.empty() && root.back() == L'\\') root.pop_back();
  if (path.size() < root.size() ||
      CompareStringOrdinal(path.data(), static_cast<int>(root.size()),
                           root.data(), static_cast<int>(root.size()),
                           TRUE) != CSTR_EQUAL) {
    return false;
  }
  return path.size() == root.size() || path[root.size()] == L'\\';
}

// What stands at `name`, links followed, looked at without write access
// (which a device could act on) and without changing its attributes.
struct Existing {
  bool inside = false;  // below the target as the system resolves it
  bool directory = false;
  bool disk = false;  // a file on disk, not a device or pipe
};

// 0, or the system's error code when `name` cannot be examined.
DWORD examine(const TargetDir& target, const std::wstring& name,
              Existing& found) {
  HANDLE h = openToLook(name);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  BY_HANDLE_FILE_INFORMATION info;
  DWORD err = GetFileInformationByHandle(h, &info) ? 0 : GetLastError();
  found.inside = isBelow(target, h);
  found.directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  found.disk = GetFileType(h) == FILE_TYPE_DISK;
  CloseHandle(h);
  return err;
}

// An open file as winsys::PrepareWriteAt sees it.
class HandleGapFile : public winsys::GapFile {
 public:
  explicit HandleGapFile(HANDLE file) : file_(file) {}
  bool Size(std::uint64_t& size) override {
    LARGE_INTEGER length;
    if (!GetFileSizeEx(file_, &length)) return false;
    size = static_cast<std::uint64_t>(length.QuadPart);
    return true;
  }
  void MakeSparse() override {
    DWORD returned;
    DeviceIoControl(file_, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0,
                    &returned, nullptr);
  }

 private:
  HANDLE file_;
};

}  // namespace

FileKind Stat(const std::string& path) {
  std::wstring name;
  DWORD attributes;
  if (!systemPath(path, name) || !attributesOf(name, attributes)) {
    return FileKind::kUnknown;
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::kDirectory
                                                 : FileKind::kOther;
}

Error Mkdir(const std::string& path) {
  std::wstring name;
  if (!systemPath(path, name)) {
    return Error::Path("mkdir", path, kInvalidArgument);
  }
  if (!CreateDirectoryW(name.c_str(), nullptr)) {
    return Error::Path("mkdir", path, reason(GetLastError()));
  }
  return Error();
}

std::string NotADirectoryReason() { return reason(ERROR_PATH_NOT_FOUND); }

Error OpenTargetDir(const std::string& path, TargetDir& target) {
  std::wstring name;
  if (!systemPath(path, name)) {
    return Error::Path("open", path, kInvalidArgument);
  }
  HANDLE h = openToLook(name);
  std::wstring resolved;
  if (h == INVALID_HANDLE_VALUE || !resolvedName(h, resolved)) {
    DWORD err = GetLastError();
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    return Error::Path("open", path, reason(err));
  }
  target.handle = reinterpret_cast<FileHandle>(h);
  target.resolved = winsys::Utf8FromUtf16(
      std::u16string(resolved.begin(), resolved.end()));
  return Error();
}

void CloseTargetDir(TargetDir& target) {
  if (handleOf(target.handle) != INVALID_HANDLE_VALUE) {
    CloseHandle(handleOf(target.handle));
  }
  target.handle = reinterpret_cast<FileHandle>(INVALID_HANDLE_VALUE);
}

Error MkdirBelow(const TargetDir& target, const std::string& rel,
                 const std::string& path) {
  (void)rel;  // Windows has no handle-relative creation: `path` serves.
  std::wstring name;
  if (!systemPath(path, name)) {
    return Error::Path("mkdir", path, kInvalidArgument);
  }
  if (GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES) {
    // Missing: made in its parent, which was reached the same way before.
    if (CreateDirectoryW(name.c_str(), nullptr)) return Error();
    DWORD err = GetLastError();
    if (err != ERROR_ALREADY_EXISTS) {
      return Error::Path("mkdir", path, reason(err));
    }
  }
  Existing found;
  if (DWORD err = examine(target, name, found)) {
    return Error::Path("mkdir", path, reason(err));
  }
  if (!found.inside) return Error::Path("mkdir", path, kOutsideReason);
  if (!found.directory) {
    return Error::Path("mkdir", path, NotADirectoryReason());
  }
  return Error();
}

Error OpenBelow(const TargetDir& target, const std::string& rel,
                const std::string& path, OpenedFile& file) {
  (void)rel;  // Windows has no handle-relative open: `path` serves.
  std::wstring name;
  if (!systemPath(path, name)) {
    return Error::Path("open", path, kInvalidArgument);
  }
  // No security attributes: the handle is not inherited.
  HANDLE h = INVALID_HANDLE_VALUE;
  // Anything already there, a dangling link included, is looked at first:
  // a new file is made only where nothing is.
  file.created = GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES;
  if (file.created) {
    h = CreateFileW(name.c_str(), GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
  } else {
    Existing found;
    if (DWORD err = examine(target, name, found)) {
      return Error::Path("open", path, reason(err));
    }
    if (!found.inside) return Error::Path("open", path, kOutsideReason);
    if (found.directory) return Error::Path("open", path, "is a directory");
    if (!found.disk) return Error::Path("open", path, "is not a regular file");
    // Opened without new attributes, so a hidden or system file opens too.
    h = CreateFileW(name.c_str(), GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (h == INVALID_HANDLE_VALUE) {
    DWORD err = GetLastError();
    if (Stat(path) == FileKind::kDirectory) {
      return Error::Path("open", path, "is a directory");
    }
    return Error::Path("open", path, reason(err));
  }
  if (!file.created && !identify(h, file.id, file.links)) {
    DWORD err = GetLastError();
    CloseHandle(h);
    return Error::Path("open", path, reason(err));
  }
  file.handle = reinterpret_cast<FileHandle>(h);
  return Error();
}

bool Identify(FileHandle file, FileId& id) {
  std::uint64_t links = 0;
  return identify(handleOf(file), id, links);
}

Error ReplaceBelow(const TargetDir&, const std::string& rel,
                   const std::string& path, OpenedFile& file) {
  (void)rel;  // as in OpenBelow, `path` serves
  std::wstring name;
  if (!systemPath(path, name)) {
    return Error::Path("open", path, kInvalidArgument);
  }
  // The name goes, and a new file takes its place, never anything that
  // stands there meanwhile.
  HANDLE h = INVALID_HANDLE_VALUE;
  if (DeleteFileW(name.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND) {
    h = CreateFileW(name.c_str(), GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (h == INVALID_HANDLE_VALUE) {
    return Error::Path("open", path, reason(GetLastError()));
  }
  file = OpenedFile();
  file.handle = reinterpret_cast<FileHandle>(h);
  file.created = true;
  return Error();
}

Error Truncate(FileHandle file, const std::string& path) {
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(handleOf(file), start, nullptr, FILE_BEGIN) ||
      !SetEndOfFile(handleOf(file))) {
    return Error::Path("open", path, reason(GetLastError()));
  }
  return Error();
}

Error Seek(FileHandle file, const std::string& path, std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) {
    return Error::Path("seek", path, kInvalidArgument);
  }
  HandleGapFile gap(handleOf(file));
  winsys::PrepareWriteAt(gap, offset);
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(handleOf(file), to, nullptr, FILE_BEGIN)) {
    return Error::Path("seek", path, reason(GetLastError()));
  }
  return Error();
}

Error Write(FileHandle file, const std::string& path, const char* data,
            std::size_t n) {
  while (n > 0) {
    DWORD put = 0;
    if (!WriteFile(handleOf(file), data, transferSize(n), &put, nullptr)) {
      return Error::Path("write", path, reason(GetLastError()));
    }
    if (put == 0) return Error::New("short write");
    data += put;
    n -= put;
  }
  return Error();
}

void Close(FileHandle file) { CloseHandle(handleOf(file)); }

ReadResult InputStream::Read(char* buf, std::size_t n) {
  DWORD got = 0;
  if (!ReadFile(handleOf(handle_), buf, transferSize(n), &got, nullptr)) {
    DWORD err = GetLastError();
    // The writer of a pipe has gone: that is the pipe's end.
    if (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF) {
      return {got, ReadResult::kEnd};
    }
    return {got, ReadResult::kFail};
  }
  if (got == 0) return {0, ReadResult::kEnd};
  return {got, ReadResult::kOk};
}

Error OpenInput(const std::string& path, FileHandle& file) {
  std::wstring name;
  if (!systemPath(path, name)) {
    return Error::Path("open", path, kInvalidArgument);
  }
  // Backup semantics let a directory be opened too, as on other systems;
  // reading from it then fails.
  HANDLE h = CreateFileW(name.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    return Error::Path("open", path, reason(GetLastError()));
  }
  file = reinterpret_cast<FileHandle>(h);
  return Error();
}

// Windows has no SIGPIPE: a write to a closed pipe fails with an error.
// Files are opened as handles, which have no per-process limit to raise.
void Start() {}

std::uint64_t AvailableMemory() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return UINT64_MAX;
  return status.ullAvailPhys;
}

// A pipe's buffer is fixed by whoever created it.
void WidenPipe(FileHandle) {}

FileHandle StandardInput() {
  return reinterpret_cast<FileHandle>(GetStdHandle(STD_INPUT_HANDLE));
}

Error FileSize(FileHandle file, const std::string& path, std::int64_t& size) {
  DWORD type = GetFileType(handleOf(file));
  if (type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR) {
    size = 0;
    return Error();
  }
  LARGE_INTEGER length;
  if (!GetFileSizeEx(handleOf(file), &length)) {
    return Error::Path("stat", path, reason(GetLastError()));
  }
  size = length.QuadPart;
  return Error();
}

bool WriteStdout(std::string_view text) {
  return writeStandard(STD_OUTPUT_HANDLE, text);
}

bool WriteStderr(std::string_view text) {
  return writeStandard(STD_ERROR_HANDLE, text);
}

Console& StderrConsole() {
  static WindowsConsole console;
  return console;
}

std::vector<std::string> Arguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) {
    args.push_back(winsys::Utf8FromUtf16(
        reinterpret_cast<const char16_t*>(wide[i])));
  }
  LocalFree(wide);
  return args;
}

void ExitProcess(int status) { ::ExitProcess(static_cast<UINT>(status)); }

}  // namespace tarnwick::platform
