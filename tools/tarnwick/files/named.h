// How a failure of the file system names its path: the operation word, a
// space, the path, ": " and the platform's reason ("open out/a: is a
// directory"), the code kept. Every failure that the platform reports is
// named here; a reason that a layer above decides itself ("file already
// closed") is put with its path where it is decided.
#pragma once

#include <string_view>

#include "tarnwick/messages/error_value.h"

namespace tarnwick::files {

// `reason` said of `path` for the operation `op`; no error for none.
inline Error Named(std::string_view op, std::string_view path,
                   const Error& reason) {
  if (!reason) return Error();
  return Error::Path(op, path, reason.Text(), reason.code());
}

}  // namespace tarnwick::files
