// xbgen: writes synthetic xbstream archives for the demo, the tests and the
// benchmarks. See Usage() in options.cc for the command line.
//
// Exit status: 0 on success and after --help; 2 after a bad command line,
// with the reason and the usage text on standard error; 1 when the output
// cannot be opened or written, with the reason on standard error.
#include <cstdio>
#include <memory>

#include "xbgen/generate.h"
#include "xbgen/options.h"
#include "xbgen/output.h"

int main(int argc, char** argv) {
  xbgen::Options options;
  if (tarnwick::Error err = xbgen::ParseOptions(argc - 1, argv + 1, options)) {
    std::fprintf(stderr, "xbgen: %s\n\n%.*s", err.Text().c_str(),
                 static_cast<int>(xbgen::Usage().size()),
                 xbgen::Usage().data());
    return 2;
  }
  if (options.help) {
    std::fwrite(xbgen::Usage().data(), 1, xbgen::Usage().size(), stdout);
    return 0;
  }

  std::unique_ptr<xbgen::Output> out;
  tarnwick::Error err = xbgen::Output::Open(options.output, out);
  if (!err) {
    err = options.list ? xbgen::WriteList(options, *out)
                       : xbgen::WriteArchive(options, *out);
  }
  if (!err) err = out->Close();
  if (err) {
    std::fprintf(stderr, "xbgen: %s\n", err.Text().c_str());
    return 1;
  }
  return 0;
}
