// rename_dir <from> <to>: another process that renames a file or directory
// (MoveFileExW), for the Windows tests of what a run holds. Exits with 0
// or the system's error code; 2 for a wrong command line.
#include <windows.h>
#include <shellapi.h>

int main() {
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (args == nullptr || count != 3) return 2;
  if (MoveFileExW(args[1], args[2], 0)) return 0;
  return static_cast<int>(GetLastError());
}
