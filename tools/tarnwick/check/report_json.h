// The report of a check as one JSON document (the schema is described in
// doc/tarnwick-check.md). A name that is valid UTF-8 is given as "path";
// one that is not is given as "path" with each byte that belongs to no
// UTF-8 sequence made U+FFFD, and, losslessly, as "pathHex": its bytes in
// lowercase hexadecimal. The texts of problems are escaped as the text
// report prints them.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "tarnwick/check/findings.h"

namespace tarnwick::check {

class Comparison;

// The document as it is made, ended by a line feed: "problems" first,
// each finding as it comes (one value a line), then "files", "platforms",
// "summary", "against" with -against, and "sound". Each value is written
// by nlohmann-json; the document goes to `write` in pieces, and the
// memory it takes is one value's.
class JsonWriter : public ReportWriter {
 public:
  explicit JsonWriter(std::function<void(std::string_view)> write)
      : write_(std::move(write)) {}
  void Finding(const Report& report, const Problem& problem) override;
  void FileDone(const Report&, const FileRecord&) override {}
  // The rest of the document. `comparison` is null without -against.
  void End(const Report& report, const Comparison* comparison);

 private:
  void begin();

  std::function<void(std::string_view)> write_;
  bool begun_ = false;
  bool first_ = true;
};

}  // namespace tarnwick::check
