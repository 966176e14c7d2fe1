// The report of a check as one JSON document (the schema is described in
// doc/tarnwick-check.md). A name that is valid UTF-8 is given as "path";
// one that is not is given as "path" with each byte that belongs to no
// UTF-8 sequence made U+FFFD, and, losslessly, as "pathHex": its bytes in
// lowercase hexadecimal. The texts of problems are escaped as the text
// report prints them.
#pragma once

#include <string>

#include "tarnwick/check/findings.h"

namespace tarnwick::check {

class Comparison;

// The document, ended by a line feed. `comparison` is null without
// -against.
std::string JsonReport(const Report& report, const Comparison* comparison);

}  // namespace tarnwick::check
