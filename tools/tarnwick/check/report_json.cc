/*
 * Builds a check's report as one JSON document, piece by piece: the top level's braces, member
 * names and commas are literal text, and the values between them are ordered_json objects dumped
 * one at a time. Finding may run any number of times and End once after it, which closes the
 * problems array and writes the rest. Both go through begin(), so the document is opened once,
 * whichever comes first. The helpers' members appear in the order of their assignment, so moving a
 * line there changes the output.
 */
#include "tarnwick/check/report_json.h"

#include <nlohmann/json.hpp>

#include <string_view>

#include "tarnwick/check/against.h"
#include "tarnwick/text/terminal_text.h"
#include "tarnwick/text/utf8.h"

namespace tarnwick::check {
namespace {

using nlohmann::ordered_json;

// Sets "path", and "pathHex" when `name` is not valid UTF-8.
void putPath(ordered_json& out, std::string_view name) {
  // dump() throws by default on a string that is not UTF-8, so the raw bytes cannot go into "path"
  // as they are. The bytes 61 FF give "a" and U+FFFD as the path, and "61ff" as pathHex.
  std::string text;
  bool valid = true;
  for (std::size_t i = 0; i < name.size();) {
    char32_t point = 0;
    std::size_t n = utf8::Decode(name.substr(i), point);
    if (n == 0) {
      valid = false;
      text += "\xEF\xBF\xBD";
      // One byte only, so that a valid sequence right behind a bad byte is still read whole.
      ++i;
    } else {
      text += name.substr(i, n);
      i += n;
    }
  }
  out["path"] = text;
  if (valid) return;
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : name) {
    hex.push_back(kDigits[c >> 4]);
    hex.push_back(kDigits[c & 15]);
  }
  out["pathHex"] = hex;
}

ordered_json fileJson(const Report& report, const FileRecord& f) {
  ordered_json out;
  putPath(out, report.Path(f));
  out["position"] = f.firstPosition;
  out["size"] = f.size;
  out["chunks"] = f.chunks;
  RareCounts rare = report.Rare(f);
  out["unknownChunks"] = rare.unknownChunks;
  out["ended"] = f.ended;
  out["holeBytes"] = rare.holeBytes;
  out["overlapBytes"] = rare.overlapBytes;
  out["complete"] = report.Complete(f);
  return out;
}

// "linux", "windows": the systems of a bit set, by their JSON names.
ordered_json systemsJson(unsigned bits) {
  // An explicit array, since a default-made value that gets no element would be dumped as null,
  // not as [].
  ordered_json out = ordered_json::array();
  if ((bits & kLinux) != 0) out.push_back("linux");
  if ((bits & kWindows) != 0) out.push_back("windows");
  return out;
}

ordered_json problemJson(const Report& report, const Problem& p) {
  ordered_json out;
  out["kind"] = KindName(p.kind);
  out["position"] = p.position;
  // hasPath decides, not the string: a finding about an empty path still gets "path": "".
  if (p.hasPath) putPath(out, p.path);
  out["text"] = EscapeControls(p.text);
  out["note"] = !report.IsProblem(p);
  out["foundOn"] = systemsJson(p.found);
  out["stopsRestore"] = {{"linux", (p.stops & kLinux) != 0},
                         {"windows", (p.stops & kWindows) != 0}};
  return out;
}

const char* statusName(TreeStatus status) {
  switch (status) {
    case TreeStatus::kMatch:
      return "match";
    case TreeStatus::kMissing:
      return "missing";
    case TreeStatus::kDiffers:
      return "differs";
    case TreeStatus::kUnreadable:
      return "unreadable";
    case TreeStatus::kSkipped:
      return "skipped";
  }
  return "";
}

ordered_json comparisonJson(const Report& report, const Comparison& c) {
  ordered_json out;
  // putPath sets fixed member names, so the directory is written under those and then renamed.
  putPath(out, c.Dir());
  out["dir"] = out["path"];
  out.erase("path");
  if (out.contains("pathHex")) {
    out["dirHex"] = out["pathHex"];
    out.erase("pathHex");
  }
  out["matching"] = c.Matching();
  out["problems"] = c.Problems();
  ordered_json files = ordered_json::array();
  for (std::size_t i = 0; i < c.Files().size(); ++i) {
    // Files() runs parallel to report.files: the same index must mean the same file in both.
    const TreeFile& tree = c.Files()[i];
    ordered_json f;
    putPath(f, report.Path(report.files[i]));
    f["status"] = statusName(tree.status);
    f["size"] = tree.size;
    f["archiveSize"] = report.files[i].size;
    if (!tree.differing.empty()) {
      // Ranges are half-open and "to" is inclusive: 10 up to 20 is written as from 10, to 19.
      f["firstDifference"] = {{"from", tree.differing.begin()->first},
                              {"to", tree.differing.begin()->second - 1}};
      f["differingRanges"] = tree.differing.size();
    }
    if (!tree.error.empty()) f["error"] = EscapeControls(tree.error);
    files.push_back(std::move(f));
  }
  out["files"] = std::move(files);
  ordered_json extra = ordered_json::array();
  for (const std::string& name : c.Extra()) {
    ordered_json e;
    putPath(e, name);
    extra.push_back(std::move(e));
  }
  out["extra"] = std::move(extra);
  ordered_json unlisted = ordered_json::array();
  for (const std::string& err : c.Unlisted()) unlisted.push_back(EscapeControls(err));
  out["unlisted"] = std::move(unlisted);
  return out;
}

}  // namespace

void JsonWriter::begin() {
  if (begun_) return;
  begun_ = true;
  write_("{\n  \"problems\": [");
}

void JsonWriter::Finding(const Report& report, const Problem& problem) {
  begin();
  // The comma goes before each value but the first, because at this point nobody knows whether
  // another finding will follow.
  write_((first_ ? "\n    " : ",\n    ") + problemJson(report, problem).dump());
  first_ = false;
}

void JsonWriter::End(const Report& report, const Comparison* comparison) {
  begin();
  // first_ is still true when there was no finding; the array then closes on its own line as [].
  write_(first_ ? "],\n  \"files\": [" : "\n  ],\n  \"files\": [");
  bool first = true;
  for (const FileRecord& f : report.files) {
    write_((first ? "\n    " : ",\n    ") + fileJson(report, f).dump());
    first = false;
  }
  write_(first ? "]" : "\n  ]");
  ordered_json summary = {{"files", report.files.size()},
                          {"chunks", report.chunks},
                          {"bytes", report.bytes},
                          {"clean", report.clean},
                          {"problems", report.problems},
                          {"notes", report.notes},
                          {"stoppingLinux", report.Stopping(kLinux)},
                          {"stoppingWindows", report.Stopping(kWindows)}};
  write_(",\n  \"platforms\": " + systemsJson(report.judged).dump() +
         ",\n  \"summary\": " + summary.dump());
  if (comparison != nullptr) {
    write_(",\n  \"against\": " + comparisonJson(report, *comparison).dump());
  }
  // Notes do not count against soundness, and without a comparison the report's problems alone
  // decide.
  bool sound = report.problems == 0 &&
               (comparison == nullptr || comparison->Problems() == 0);
  write_(std::string(",\n  \"sound\": ") + (sound ? "true" : "false") + "\n}\n");
}

}  // namespace tarnwick::check
