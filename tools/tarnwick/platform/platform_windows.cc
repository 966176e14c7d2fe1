// The platform layer on Windows.
//
// Paths are converted from UTF-8 to UTF-16 by winsys.h (invalid bytes
// become U+FFFD); a path whose full form is long, relative or not, is
// resolved as the system would resolve it and handed over in the
// extended-length form of that full path. Reasons are the system's
// messages in US English where it has them. Text for a console is written
// as UTF-16 whatever the console's code page; files and pipes receive the
// UTF-8 bytes.
#include <windows.h>
#include <shellapi.h>
#include <winioctl.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

#include "tarnwick/messages/reasons.h"
#include "tarnwick/platform/below_windows.h"
#include "tarnwick/platform/dir_cache_windows.h"
#include "tarnwick/platform/ntdll_windows.h"
#include "tarnwick/platform/platform.h"
#include "tarnwick/platform/winsys.h"

namespace tarnwick::platform {
namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

// The most handed to one ReadFile, WriteFile or WriteConsoleW call.
constexpr std::size_t kMaxTransfer = 1u << 30;

// The UTF-16 units of console text converted at a time.
constexpr std::size_t kConsolePiece = 4096;

HANDLE handleOf(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

DWORD transferSize(std::size_t n) {
  return static_cast<DWORD>(n < kMaxTransfer ? n : kMaxTransfer);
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

// The UTF-16 spelling under which the system gets `path`.
std::wstring systemPath(const std::string& path) {
  std::u16string given = winsys::Utf16FromUtf8(path);
  std::u16string spelled = winsys::SystemPath(given, fullPathOf(given));
  return std::wstring(spelled.begin(), spelled.end());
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
  return reasons::kWinapiError + std::to_string(code);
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

// Text for a console is converted on the stack, a piece at a time, so that
// writing allocates nothing: the message of a run out of memory reaches a
// console too. A text of more units than a piece takes several writes.
bool writeConsoleAll(HANDLE to, std::string_view text) {
  char16_t piece[kConsolePiece];
  while (!text.empty()) {
    std::wstring_view left(
        reinterpret_cast<const wchar_t*>(piece),
        winsys::Utf16PieceFromUtf8(text, piece, std::size(piece)));
    while (!left.empty()) {
      DWORD put = 0;
      if (!WriteConsoleW(to, left.data(), transferSize(left.size()), &put,
                         nullptr) ||
          put == 0) {
        return false;
      }
      left.remove_prefix(put);
    }
  }
  return true;
}

// Set by the first WriteStdout that fails.
std::atomic<bool> stdoutFailed{false};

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
  HANDLE target = CreateFileW(path.c_str(), 0, below::kShareAll, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                              nullptr);
  if (target == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  bool ok = GetFileInformationByHandle(target, &info);
  CloseHandle(target);
  if (ok) attributes = info.dwFileAttributes;
  return ok;
}

// Files written are shared with other openers for reading and writing.
constexpr DWORD kShareWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;

// A failure of the system.
Error failure(DWORD err) { return Error::New(reason(err)); }

// A failure of the below:: calls; a name that names nothing, or a
// directory on the way that is not there, says so in its code.
Error belowFailure(DWORD err) {
  if (err == below::kOutside) return Error::New(reasons::kOutside);
  if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) {
    return Error::New(reason(err), Error::Code::kMissing);
  }
  return failure(err);
}

below::DirCache& dirsOf(const TargetDir& target) { return *target.dirs; }

// The directory that holds `rel` below the target, opened by the walk from
// the target's handle (the caller closes it unless it is the target's
// own), and the elements of `rel`. 0 or the error code.
DWORD walkToParent(const below::Root& root, const std::string& rel,
                   std::vector<std::wstring>& elements, HANDLE& parent) {
  elements = below::Elements(rel);
  return below::OpenDirectory(root, elements, elements.size() - 1, false,
                              parent);
}

// Calls `step` with the open directory that holds `rel` below the target,
// the directory held open where it can be (DirCache::With), and the last
// element of `rel`: `step`'s result, or the failure to reach the directory.
template <typename Step>
DWORD inParent(const TargetDir& target, const std::string& rel, Step step) {
  std::vector<std::wstring> elements = below::Elements(rel);
  return dirsOf(target).With(
      rel, elements, elements.size() - 1, false,
      [&](HANDLE parent) { return step(parent, elements.back()); });
}

// Creates the regular file `name` in the open directory `parent`, for
// writing only, where nothing stands at that name, a dangling link
// included. NtCreateFile gives no inheritable handles.
DWORD createIn(HANDLE parent, const std::wstring& name, HANDLE& out) {
  return below::OpenAt(parent, name, GENERIC_WRITE, FILE_CREATE,
                       FILE_NON_DIRECTORY_FILE, kShareWrite, out);
}

// The link count and the size of the open `h`; false when they cannot be
// read.
bool linksOf(HANDLE h, std::uint64_t& links, std::uint64_t& size) {
  FILE_STANDARD_INFO info{};
  if (!GetFileInformationByHandleEx(h, FileStandardInfo, &info, sizeof info)) {
    return false;
  }
  links = info.NumberOfLinks;
  size = static_cast<std::uint64_t>(info.EndOfFile.QuadPart);
  return true;
}

// Marks the open `h` (opened with DELETE access) for removal: its name
// goes at once where the system can (POSIX semantics), else when the last
// handle to it is closed.
DWORD markForRemoval(HANDLE h) {
  DWORD flags = ntdll::kDispositionDelete | ntdll::kDispositionPosixSemantics;
  if (SetFileInformationByHandle(h, ntdll::kFileDispositionInfoEx, &flags,
                                 sizeof flags)) {
    return 0;
  }
  FILE_DISPOSITION_INFO classic{TRUE};
  return SetFileInformationByHandle(h, FileDispositionInfo, &classic,
                                    sizeof classic)
             ? 0
             : GetLastError();
}

// The 64-bit file index of the open `h` (FileInternalInformation), which,
// unlike FILE_ID_INFO, does not ask for the serial number of its volume;
// false when it cannot be read.
bool indexOf(HANDLE h, std::uint64_t& index) {
  IO_STATUS_BLOCK io{};
  FILE_INTERNAL_INFORMATION info{};
  if (NtQueryInformationFile(h, &io, &info, sizeof info,
                             FileInternalInformation) < 0) {
    return false;
  }
  index = static_cast<std::uint64_t>(info.IndexNumber.QuadPart);
  return true;
}

// Whether the open `h` lies on NTFS, whose 128-bit file ids are its 64-bit
// file indexes widened with zeros.
bool onNtfs(HANDLE h) {
  IO_STATUS_BLOCK io{};
  alignas(8) char buffer[sizeof(FILE_FS_ATTRIBUTE_INFORMATION) + 64]{};
  if (NtQueryVolumeInformationFile(h, &io, buffer, sizeof buffer,
                                   FileFsAttributeInformation) < 0) {
    return false;
  }
  const auto* info =
      reinterpret_cast<const FILE_FS_ATTRIBUTE_INFORMATION*>(buffer);
  return std::wstring_view(info->FileSystemName,
                           info->FileSystemNameLength / sizeof(wchar_t)) ==
         L"NTFS";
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
  DWORD attributes;
  if (!attributesOf(systemPath(path), attributes)) {
    return FileKind::kUnknown;
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::kDirectory
                                                 : FileKind::kOther;
}

Error Mkdir(const std::string& path) {
  if (!CreateDirectoryW(systemPath(path).c_str(), nullptr)) {
    return failure(GetLastError());
  }
  return Error();
}

std::string NotADirectoryReason() { return reason(ERROR_PATH_NOT_FOUND); }

Error OpenTargetDir(const std::string& path, TargetDir& target) {
  std::wstring name = systemPath(path);
  // Held to reach what is below it: entered, never written, and shared
  // for everything, so that others may still rename or remove it.
  HANDLE h = CreateFileW(name.c_str(), FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                         below::kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return failure(GetLastError());
  std::wstring resolved;
  if (DWORD err = below::Resolved(h, resolved)) {
    CloseHandle(h);
    return failure(err);
  }
  target.handle = reinterpret_cast<FileHandle>(h);
  target.resolved = winsys::Utf8FromUtf16(
      std::u16string(resolved.begin(), resolved.end()));
  target.dirs = new below::DirCache({h, std::move(resolved)});
  // The target's own id shows whether its volume widens file indexes as
  // NTFS does: then every file made below it is told by its index.
  FileId id;
  std::uint64_t index = 0;
  target.indexTellsMade = onNtfs(h) && Identify(target.handle, id) &&
                          id.indexHigh == 0 && indexOf(h, index) &&
                          index == id.index;
  if (target.indexTellsMade) target.madeIds = {id.volume, 0, 0, id.volumeKnown};
  return Error();
}

void CloseTargetDir(TargetDir& target) {
  delete target.dirs;
  target.dirs = nullptr;
  if (handleOf(target.handle) != INVALID_HANDLE_VALUE) {
    CloseHandle(handleOf(target.handle));
  }
  target.handle = reinterpret_cast<FileHandle>(INVALID_HANDLE_VALUE);
  target.indexTellsMade = false;
}

Error MkdirBelow(const TargetDir& target, const std::string& rel) {
  std::vector<std::wstring> elements = below::Elements(rel);
  // The directory is held from now on for the files that go into it.
  if (DWORD err = dirsOf(target).With(rel, elements, elements.size(), true,
                                      [](HANDLE) { return DWORD{0}; })) {
    return belowFailure(err);
  }
  return Error();
}

// A name that is taken counts as the step's success, so that the held
// handle of its directory is kept.
Error CreateBelow(const TargetDir& target, const std::string& rel,
                  FileHandle& file) {
  HANDLE h = INVALID_HANDLE_VALUE;
  bool taken = false;
  DWORD err = inParent(target, rel, [&](HANDLE parent, const std::wstring& name) {
    DWORD made = createIn(parent, name, h);
    taken = made == ERROR_ALREADY_EXISTS;
    return taken ? DWORD{0} : made;
  });
  if (err != 0) return belowFailure(err);
  if (taken) {
    return Error::New(reason(ERROR_ALREADY_EXISTS), Error::Code::kExists);
  }
  dirsOf(target).FileOpened(rel);
  file = reinterpret_cast<FileHandle>(h);
  return Error();
}

Error LookBelow(const TargetDir& target, const std::string& rel,
                FileHandle& look) {
  HANDLE h = INVALID_HANDLE_VALUE;
  const below::Root& root = dirsOf(target).root();
  DWORD err = inParent(target, rel, [&](HANDLE parent, const std::wstring& name) {
    return below::OpenChecked(root, parent, name, 0, FILE_OPEN, 0,
                              below::kShareAll, h);
  });
  if (err != 0) return belowFailure(err);
  look = reinterpret_cast<FileHandle>(h);
  return Error();
}

Error ReopenBelow(const TargetDir& target, const std::string& rel,
                  FileHandle look, Access access, FileHandle& file) {
  DWORD wanted = access == Access::kWrite
                     ? GENERIC_WRITE | FILE_READ_ATTRIBUTES
                     : GENERIC_READ;
  HANDLE h = ReOpenFile(handleOf(look), wanted, kShareWrite, 0);
  if (h == INVALID_HANDLE_VALUE) return failure(GetLastError());
  if (DWORD err = below::Check(dirsOf(target).root(), h)) {
    CloseHandle(h);
    return belowFailure(err);
  }
  if (access == Access::kWrite) dirsOf(target).FileOpened(rel);
  file = reinterpret_cast<FileHandle>(h);
  return Error();
}

// The kind comes first: a device answers no question about its id.
Error Describe(FileHandle file, Description& description) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(handleOf(file), FileAttributeTagInfo,
                                    &tag, sizeof tag)) {
    return failure(GetLastError());
  }
  description.kind = (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                         ? HandleKind::kDirectory
                     : GetFileType(handleOf(file)) != FILE_TYPE_DISK
                         ? HandleKind::kOther
                         : HandleKind::kRegular;
  if (description.kind != HandleKind::kRegular) return Error();
  if (!Identify(file, description.id) ||
      !linksOf(handleOf(file), description.links, description.size)) {
    return failure(GetLastError());
  }
  return Error();
}

void ClosedBelow(const TargetDir& target, const std::string& rel) {
  dirsOf(target).FileClosed(rel);
}

namespace {

// The entries of the directory open for listing as `h`, which is left
// open; reparse points are links, whatever they lead to.
DWORD listEntries(HANDLE h, std::vector<DirEntry>& entries) {
  alignas(8) char buffer[64 * 1024];
  for (FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;;
       kind = FileIdBothDirectoryInfo) {
    if (!GetFileInformationByHandleEx(h, kind, buffer, sizeof buffer)) {
      DWORD err = GetLastError();
      return err == ERROR_NO_MORE_FILES ? 0 : err;
    }
    for (const char* at = buffer;;) {
      const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
      std::u16string wide(reinterpret_cast<const char16_t*>(info->FileName),
                          info->FileNameLength / sizeof(char16_t));
      if (wide != u"." && wide != u"..") {
        DWORD attributes = info->FileAttributes;
        entries.push_back(
            {winsys::Utf8FromUtf16(wide),
             (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? EntryKind::kLink
             : (attributes & FILE_ATTRIBUTE_DIRECTORY)   ? EntryKind::kDirectory
                                                         : EntryKind::kFile});
      }
      if (info->NextEntryOffset == 0) break;
      at += info->NextEntryOffset;
    }
  }
}

// Opens the one element `name` in the open directory `dir` as itself,
// never following a reparse point: one there is closed again and refused
// (below::kOutside stands for that refusal here).
DWORD openInWalk(FileHandle dir, const std::string& name, ACCESS_MASK access,
                 ULONG options, HANDLE& out) {
  std::u16string units = winsys::Utf16FromUtf8(name);
  std::wstring wide(units.begin(), units.end());
  if (DWORD err = below::OpenAt(handleOf(dir), wide, access, FILE_OPEN,
                                options | FILE_OPEN_REPARSE_POINT,
                                below::kShareAll, out)) {
    return err;
  }
  bool reparse = false;
  DWORD err = below::IsReparsePoint(out, reparse);
  if (err == 0 && reparse) err = below::kOutside;
  if (err != 0) {
    CloseHandle(out);
    out = INVALID_HANDLE_VALUE;
  }
  return err;
}

Error walkFailure(DWORD err) {
  if (err == below::kOutside) return Error::New(reasons::kLinkNotFollowed);
  return failure(err);
}

// Enough to list a directory and to open what is in it.
constexpr ACCESS_MASK kWalkDirectory =
    FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;

}  // namespace

Error ListBelow(const TargetDir& target, const std::string& rel,
                std::vector<DirEntry>& entries) {
  const below::Root& root = dirsOf(target).root();
  std::vector<std::wstring> elements = below::Elements(rel);
  HANDLE parent = root.handle;
  std::wstring name;
  if (!elements.empty()) {
    if (DWORD err = below::OpenDirectory(root, elements, elements.size() - 1,
                                         false, parent)) {
      return belowFailure(err);
    }
    name = elements.back();
  }
  HANDLE h = INVALID_HANDLE_VALUE;
  DWORD err = below::OpenAt(parent, name, FILE_LIST_DIRECTORY, FILE_OPEN,
                            FILE_DIRECTORY_FILE, below::kShareAll, h);
  if (parent != root.handle) CloseHandle(parent);
  if (err == 0) err = below::Check(root, h);
  if (err == 0) err = listEntries(h, entries);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (err != 0) return belowFailure(err);
  return Error();
}

Error OpenWalkRoot(const std::string& path, FileHandle& dir) {
  HANDLE h = CreateFileW(systemPath(path).c_str(), kWalkDirectory,
                         below::kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return failure(GetLastError());
  // Backup semantics open a file too: it is no directory to walk.
  FILE_ATTRIBUTE_TAG_INFO tag{};
  DWORD err = GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag,
                                           sizeof tag)
                  ? 0
                  : GetLastError();
  if (err == 0 && (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    err = ERROR_DIRECTORY;
  }
  if (err != 0) {
    CloseHandle(h);
    return failure(err);
  }
  dir = reinterpret_cast<FileHandle>(h);
  return Error();
}

Error OpenDirectoryIn(FileHandle dir, const std::string& name,
                      FileHandle& out) {
  HANDLE h = INVALID_HANDLE_VALUE;
  if (DWORD err = openInWalk(dir, name, kWalkDirectory, FILE_DIRECTORY_FILE, h)) {
    return walkFailure(err);
  }
  out = reinterpret_cast<FileHandle>(h);
  return Error();
}

Error OpenFileIn(FileHandle dir, const std::string& name, FileHandle& file) {
  HANDLE h = INVALID_HANDLE_VALUE;
  if (DWORD err = openInWalk(dir, name, FILE_GENERIC_READ,
                             FILE_NON_DIRECTORY_FILE | FILE_SEQUENTIAL_ONLY, h)) {
    return walkFailure(err);
  }
  file = reinterpret_cast<FileHandle>(h);
  return Error();
}

std::string LinkReason() { return reasons::kLinkNotFollowed; }

Error ListDirectory(FileHandle dir, std::vector<DirEntry>& entries) {
  if (DWORD err = listEntries(handleOf(dir), entries)) return failure(err);
  return Error();
}

Error ReadAt(FileHandle file, std::uint64_t offset, char* data, std::size_t n,
             std::size_t& got) {
  got = 0;
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD read = 0;
  DWORD ask = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30));
  if (!ReadFile(handleOf(file), data, ask, &read, &at)) {
    DWORD err = GetLastError();
    if (err != ERROR_HANDLE_EOF) return failure(err);
  }
  got = read;
  return Error();
}

bool Identify(FileHandle file, FileId& id) {
  FILE_ID_INFO wide{};
  if (GetFileInformationByHandleEx(handleOf(file), FileIdInfo, &wide,
                                   sizeof wide)) {
    std::uint64_t halves[2];
    static_assert(sizeof halves == sizeof wide.FileId.Identifier);
    std::memcpy(halves, wide.FileId.Identifier, sizeof halves);
    // A file system without 128-bit ids gives zeros.
    if (halves[0] != 0 || halves[1] != 0) {
      // The volume 0 comes with a handle that the system made for another
      // process's redirection (wine does so for standard input that the
      // host redirected from a file), and such a handle answers no other
      // question about its volume either. The volume is then unknown: the
      // 32-bit serial of GetFileInformationByHandle, where it answers, is
      // not the 64-bit one that FILE_ID_INFO gives every other file, so it
      // would never match.
      id = {wide.VolumeSerialNumber, halves[0], halves[1],
            wide.VolumeSerialNumber != 0};
      return true;
    }
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handleOf(file), &info)) return false;
  id = {info.dwVolumeSerialNumber,
        (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow, 0};
  return true;
}

bool IdentifyMade(const TargetDir& target, FileHandle file, FileId& id) {
  std::uint64_t index = 0;
  if (!target.indexTellsMade || !indexOf(handleOf(file), index)) {
    return Identify(file, id);
  }
  id = target.madeIds;
  id.index = index;
  return true;
}

Error ReplaceBelow(const TargetDir& target, const std::string& rel,
                   FileHandle& file) {
  const below::Root& root = dirsOf(target).root();
  // Walked from the target, as a failure after the name went cannot be
  // tried again.
  std::vector<std::wstring> elements;
  HANDLE parent;
  if (DWORD err = walkToParent(root, rel, elements, parent)) {
    return belowFailure(err);
  }
  // The name itself goes, a link as the link: opened as a reparse point,
  // never followed; whatever the open reached is checked first.
  HANDLE old = INVALID_HANDLE_VALUE;
  DWORD err = below::OpenAt(parent, elements.back(), DELETE, FILE_OPEN,
                            FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT,
                            below::kShareAll, old);
  if (err == 0) err = below::Check(root, old);
  if (err == 0) err = markForRemoval(old);
  if (old != INVALID_HANDLE_VALUE) CloseHandle(old);
  HANDLE h = INVALID_HANDLE_VALUE;
  if (err == 0) err = createIn(parent, elements.back(), h);
  if (parent != root.handle) CloseHandle(parent);
  if (err != 0) return belowFailure(err);
  file = reinterpret_cast<FileHandle>(h);
  return Error();
}

Error Truncate(FileHandle file) {
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(handleOf(file), start, nullptr, FILE_BEGIN) ||
      !SetEndOfFile(handleOf(file))) {
    return failure(GetLastError());
  }
  return Error();
}

Error Seek(FileHandle file, std::uint64_t offset) {
  HandleGapFile gap(handleOf(file));
  winsys::PrepareWriteAt(gap, offset);
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(handleOf(file), to, nullptr, FILE_BEGIN)) {
    return failure(GetLastError());
  }
  return Error();
}

Error WriteSome(FileHandle file, const char* data, std::size_t n,
                std::size_t& put) {
  DWORD wrote = 0;
  if (!WriteFile(handleOf(file), data, transferSize(n), &wrote, nullptr)) {
    return failure(GetLastError());
  }
  put = wrote;
  return Error();
}

Error Close(FileHandle file) {
  if (!CloseHandle(handleOf(file))) return failure(GetLastError());
  return Error();
}

ReadResult InputStream::Read(char* buf, std::size_t n) {
  DWORD got = 0;
  if (!ReadFile(handleOf(handle_), buf, transferSize(n), &got, nullptr)) {
    DWORD err = GetLastError();
    // The writer of a pipe has gone: that is the pipe's end.
    if (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF) {
      return {got, ReadResult::kEnd};
    }
    if (!failure_) failure_ = failure(err);
    return {got, ReadResult::kFail};
  }
  if (got == 0) return {0, ReadResult::kEnd};
  return {got, ReadResult::kOk};
}

std::size_t InputStream::Ready() {
  DWORD held = 0;
  if (!PeekNamedPipe(handleOf(handle_), nullptr, 0, nullptr, &held, nullptr)) {
    return 0;
  }
  return held;
}

namespace {

// Placeholders (Windows 10 1803 and later) are looked up when first needed,
// so that the program still starts where they are missing. The flags are
// the system's own values.
constexpr ULONG kReservePlaceholder = 0x00040000;  // MEM_RESERVE_PLACEHOLDER
constexpr ULONG kReplacePlaceholder = 0x00004000;  // MEM_REPLACE_PLACEHOLDER
constexpr ULONG kPreservePlaceholder = 0x00000002;  // MEM_PRESERVE_PLACEHOLDER
using VirtualAlloc2Fn = PVOID(WINAPI*)(HANDLE, PVOID, SIZE_T, ULONG, ULONG,
                                       void*, ULONG);
using MapViewOfFile3Fn = PVOID(WINAPI*)(HANDLE, HANDLE, PVOID, ULONG64, SIZE_T,
                                        ULONG, ULONG, void*, ULONG);

// One section mapped into two placeholders side by side.
class MirroredRing : public RingMemory {
 public:
  MirroredRing(char* data, std::size_t size) : data_(data), size_(size) {}
  MirroredRing(const MirroredRing&) = delete;
  MirroredRing& operator=(const MirroredRing&) = delete;
  ~MirroredRing() override {
    UnmapViewOfFile(data_);
    UnmapViewOfFile(data_ + size_);
  }
  char* data() const override { return data_; }
  std::size_t size() const override { return size_; }
  bool mirrored() const override { return true; }

 private:
  char* data_;
  std::size_t size_;
};

}  // namespace

// A view of a file that loses bytes raises an in-page error, which only a
// vectored exception handler could turn into a failure of the source:
// inputs are read by InputStream here.

std::unique_ptr<RingMemory> MirroredMemory(std::size_t size) {
  HMODULE base = GetModuleHandleW(L"kernelbase.dll");
  if (base == nullptr) return nullptr;
  auto alloc2 = reinterpret_cast<VirtualAlloc2Fn>(
      reinterpret_cast<void*>(GetProcAddress(base, "VirtualAlloc2")));
  auto map3 = reinterpret_cast<MapViewOfFile3Fn>(
      reinterpret_cast<void*>(GetProcAddress(base, "MapViewOfFile3")));
  if (alloc2 == nullptr || map3 == nullptr) return nullptr;
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  std::size_t grain = info.dwAllocationGranularity;
  if (size == 0 || size > SIZE_MAX / 2 - grain) return nullptr;
  size = (size + grain - 1) / grain * grain;
  HANDLE section = CreateFileMappingW(
      INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
      static_cast<DWORD>(std::uint64_t{size} >> 32),
      static_cast<DWORD>(size & 0xFFFFFFFF), nullptr);
  if (section == nullptr) return nullptr;
  auto* range = static_cast<char*>(alloc2(nullptr, nullptr, 2 * size,
                                          MEM_RESERVE | kReservePlaceholder,
                                          PAGE_NOACCESS, nullptr, 0));
  // The reserved range is split into two placeholders, and each is then
  // replaced by a view of the section; what is left of either on a
  // failure is released.
  bool split = range != nullptr &&
               VirtualFree(range, size, MEM_RELEASE | kPreservePlaceholder);
  void* first = split ? map3(section, nullptr, range, 0, size,
                             kReplacePlaceholder, PAGE_READWRITE, nullptr, 0)
                      : nullptr;
  void* second = first != nullptr
                     ? map3(section, nullptr, range + size, 0, size,
                            kReplacePlaceholder, PAGE_READWRITE, nullptr, 0)
                     : nullptr;
  CloseHandle(section);
  if (second != nullptr) return std::make_unique<MirroredRing>(range, size);
  if (range != nullptr) {
    if (first != nullptr) {
      UnmapViewOfFile(first);
    } else {
      VirtualFree(range, 0, MEM_RELEASE);
    }
    if (split) VirtualFree(range + size, 0, MEM_RELEASE);
  }
  return nullptr;
}

Error OpenInput(const std::string& path, FileHandle& file) {
  std::wstring name = systemPath(path);
  // Backup semantics let a directory be opened too, as on other systems;
  // reading from it then fails.
  HANDLE h = CreateFileW(name.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return failure(GetLastError());
  file = reinterpret_cast<FileHandle>(h);
  return Error();
}

// Windows has no SIGPIPE: a write to a closed pipe fails with an error.
// Files are opened as handles, which have no per-process limit to raise.
void Start() {}

std::uint64_t OpenFileLimit() { return UINT64_MAX; }

std::uint64_t AvailableMemory() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return UINT64_MAX;
  return status.ullAvailPhys;
}

// A pipe's buffer is fixed by whoever created it.
void WidenPipe(FileHandle) {}

Error CreateOutput(const std::string& path, FileHandle& file) {
  HANDLE h = CreateFileW(systemPath(path).c_str(), GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return failure(GetLastError());
  file = reinterpret_cast<FileHandle>(h);
  return Error();
}

FileHandle StandardOutput() {
  return reinterpret_cast<FileHandle>(GetStdHandle(STD_OUTPUT_HANDLE));
}

FileHandle StandardError() {
  return reinterpret_cast<FileHandle>(GetStdHandle(STD_ERROR_HANDLE));
}

FileHandle StandardInput() {
  return reinterpret_cast<FileHandle>(GetStdHandle(STD_INPUT_HANDLE));
}

// Only a console has a console mode; the null device, another character
// device, has none.
bool IsTerminal(FileHandle file) {
  DWORD mode;
  return GetConsoleMode(handleOf(file), &mode) != 0;
}

Error FileSize(FileHandle file, std::int64_t& size) {
  DWORD type = GetFileType(handleOf(file));
  if (type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR) {
    size = 0;
    return Error();
  }
  LARGE_INTEGER length;
  if (!GetFileSizeEx(handleOf(file), &length)) return failure(GetLastError());
  size = length.QuadPart;
  return Error();
}

bool WriteStdout(std::string_view text) {
  if (writeStandard(STD_OUTPUT_HANDLE, text)) return true;
  stdoutFailed.store(true, std::memory_order_relaxed);
  return false;
}

bool StdoutFailed() { return stdoutFailed.load(std::memory_order_relaxed); }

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
