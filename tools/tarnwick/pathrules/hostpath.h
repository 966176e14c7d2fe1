// hostpath: the path rules of the system the program runs on. Both rule
// sets are compiled everywhere (path_posix.h, path_windows.h) and tested
// on every platform; this is the one place that picks between them.
#pragma once

#ifdef _WIN32
#include "tarnwick/pathrules/path_windows.h"
#else
#include "tarnwick/pathrules/path_posix.h"
#endif

namespace tarnwick {

#ifdef _WIN32
namespace hostpath = windowspath;
#else
namespace hostpath = posixpath;
#endif

}  // namespace tarnwick
