// The generator's output: a file or standard output, written as raw bytes
// through a large buffer of its own, so that the many small chunk headers
// cost no system call each and large payloads go out in big writes.
//
// Errors read "open <path>: <reason>" and "write <path>: <reason>", where
// the path of standard output is "-". The first error ends the output's use.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "tarnwick/messages/error_value.h"

namespace xbgen {

class Output {
 public:
  // Opens `path` for writing, creating or emptying it; "-" is standard
  // output, switched to binary mode where text mode exists.
  static tarnwick::Error Open(const std::string& path,
                              std::unique_ptr<Output>& output);

  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  tarnwick::Error Write(const char* data, std::size_t n);
  tarnwick::Error Write(std::string_view bytes) {
    return Write(bytes.data(), bytes.size());
  }

  // Writes out what is buffered and closes the file (standard output is
  // left open). Bytes still buffered when an Output is destroyed without
  // Close are lost. REQUIRES: no Write after Close.
  tarnwick::Error Close();

 private:
  Output(std::FILE* file, std::string path);
  tarnwick::Error flush();
  tarnwick::Error writeThrough(const char* data, std::size_t n);

  std::FILE* file_;
  std::string path_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
};

}  // namespace xbgen
