// What the Windows platform layer uses beyond what MinGW-w64's headers
// declare for this build: the file information class and flags of the
// POSIX-style delete (Windows 10 1607 and later), which the headers declare
// only for builds aimed at that version. NtCreateFile,
// NtQueryInformationFile, NtQueryVolumeInformationFile,
// RtlNtStatusToDosError, OBJECT_ATTRIBUTES and the create options come
// from <winternl.h>.
#pragma once

#include <windows.h>
#include <winternl.h>

namespace tarnwick::platform::ntdll {

// FILE_INFO_BY_HANDLE_CLASS FileDispositionInfoEx, which takes a
// FILE_DISPOSITION_INFO_EX: one DWORD of these flags.
inline constexpr auto kFileDispositionInfoEx =
    static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
inline constexpr DWORD kDispositionDelete = 0x1;
inline constexpr DWORD kDispositionPosixSemantics = 0x2;

}  // namespace tarnwick::platform::ntdll
