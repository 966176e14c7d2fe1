// File-system operations built on the platform layer, the same on every
// platform.
#pragma once

#include <string>

#include "tarnwick/messages/error_value.h"

namespace tarnwick {

// Creates `path` and every missing parent (mode 777 octal where modes
// apply). Succeeds at once when `path` names a directory; fails with
// "mkdir <path>: <not-a-directory reason>" when it names something else.
// A failure while creating a parent names that parent.
Error MkdirAll(const std::string& path);

}  // namespace tarnwick
