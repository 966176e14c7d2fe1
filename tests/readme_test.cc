// The README's examples, run: every ```console block is a session of
// commands ("$ " lines) each followed by what it prints, standard output
// and standard error together. The block runs in a fresh directory that
// holds the archives the examples name (backup.xb as the README's first
// example makes it), with tarnwick and xbgen on the PATH, and each
// command's output must be exactly the lines that follow it. The progress
// display (a carriage return up to the end of its line) is left out, and a
// message without a line end is compared as if it had one. And the map of
// the program in doc/development.md, held to the tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/display_text.h"
#include "tests/run_binary.h"
#include "tests/temp_dir.h"
#include "xbgen/encode.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

struct Step {
  std::string command;
  std::string output;
};

struct Example {
  int line;  // where the block starts in the README
  std::vector<Step> steps;
};

std::vector<Example> consoleBlocks(const std::string& readme) {
  std::vector<Example> blocks;
  std::size_t at = 0;
  int line = 1;
  bool inBlock = false;
  while (at < readme.size()) {
    std::size_t end = readme.find('\n', at);
    if (end == std::string::npos) end = readme.size();
    std::string text = readme.substr(at, end - at);
    if (!inBlock && text == "```console") {
      inBlock = true;
      blocks.push_back({line, {}});
    } else if (inBlock && text == "```") {
      inBlock = false;
    } else if (inBlock && text.rfind("$ ", 0) == 0) {
      blocks.back().steps.push_back({text.substr(2), ""});
    } else if (inBlock && !blocks.back().steps.empty()) {
      blocks.back().steps.back().output += text + "\n";
    }
    at = end + 1;
    ++line;
  }
  return blocks;
}

// The archives that the examples unpack without making them: backup.xb,
// made as the README's first example makes it, and an archive that no
// honest writer makes.
void makeArchives(const fs::path& dir, const std::string& xbgen) {
  testing::RunResult made = testing::RunBinary(
      xbgen, {"--files", "3", "--dirs", "2", "--size", "30K", "-o",
              (dir / "backup.xb").string()});
  ASSERT_EQ(made.status, 0) << made.err;

  std::string evil;
  xbgen::AppendPayloadChunk(evil, "../etc/passwd", 0, "root::0:0::/:/bin/sh\n");
  WriteFile(dir / "evil.xb", evil);
}

TEST(Readme, ExamplesPrintWhatTheReadmeShows) {
  std::string bin = testing::BinaryUnderTest("TARNWICK_BIN");
  ASSERT_NE(bin, "") << "TARNWICK_BIN names the binary under test";
  std::string xbgen = testing::BinaryUnderTest("XBGEN_BIN");
  ASSERT_NE(xbgen, "") << "XBGEN_BIN names the archive generator";
  std::string readme = ReadFile(TARNWICK_README);
  std::vector<Example> blocks = consoleBlocks(readme);
  ASSERT_GE(blocks.size(), 3u) << "no console examples in " TARNWICK_README;

  for (const Example& block : blocks) {
    SCOPED_TRACE("README.md:" + std::to_string(block.line));
    TempDir scratch;
    makeArchives(scratch.path(), xbgen);
    // One shell for the block, so that "echo $?" sees the command before
    // it; a marker byte before each command separates their outputs, and
    // the status is carried over the marker.
    std::string script = "cd \"" + scratch.str() + "\" || exit 97\n" +
                         "PATH=\"" + fs::path(bin).parent_path().string() +
                         ":" + fs::path(xbgen).parent_path().string() +
                         ":$PATH\"\nexec 2>&1\n";
    for (const Step& step : block.steps) {
      script += "status=$?; printf '\\036'; (exit $status)\n" +
                step.command + "\n";
    }
    script += "exit 0\n";
    WriteFile(scratch.path() / "example.sh", script);
    testing::RunResult run = testing::RunBinary(
        "/bin/bash", {(scratch.path() / "example.sh").string()});
    ASSERT_EQ(run.status, 0) << "the example's shell failed: " << run.err;

    const std::string& out = run.out;
    std::vector<std::string> outputs;
    for (std::size_t at = out.find('\036'); at != std::string::npos;) {
      std::size_t next = out.find('\036', at + 1);
      outputs.push_back(out.substr(at + 1, next == std::string::npos
                                               ? std::string::npos
                                               : next - at - 1));
      at = next;
    }
    ASSERT_EQ(outputs.size(), block.steps.size());
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      std::string got = testing::WithoutDisplay(outputs[i]);
      if (!got.empty() && got.back() != '\n') got += '\n';
      EXPECT_EQ(got, block.steps[i].output) << "$ " << block.steps[i].command;
    }
  }
}

// One row of the map of the program (the table under "## Where things
// are" in doc/development.md): a folder of tools/tarnwick/, the names in backticks of its
// second cell (each a file of the folder, or the stem of its .h or .cc),
// and the layers of its third cell.
struct MapRow {
  std::string folder;
  std::set<std::string> names;
  std::set<std::string> links;
};

std::vector<MapRow> mapRows(const std::string& guide) {
  std::size_t at = guide.find("\n## Where things are\n");
  std::size_t end = guide.find("\n#", at + 1);
  std::stringstream section(guide.substr(at, end - at));
  const std::regex quoted("`([^`]+)`");
  std::vector<MapRow> rows;
  for (std::string line; std::getline(section, line);) {
    std::vector<std::string> cells;
    std::stringstream row(line);
    for (std::string cell; std::getline(row, cell, '|');) cells.push_back(cell);
    std::smatch folder;
    if (cells.size() < 4 || !std::regex_search(cells[1], folder, quoted) ||
        folder[1].str().back() != '/') {
      continue;
    }
    MapRow r;
    r.folder = folder[1].str();
    r.folder.pop_back();
    for (std::sregex_iterator it(cells[2].begin(), cells[2].end(), quoted), e;
         it != e; ++it) {
      r.names.insert((*it)[1].str());
    }
    std::stringstream links(cells[3]);
    for (std::string link; links >> link;) {
      if (link.back() == ',') link.pop_back();
      r.links.insert(link);
    }
    rows.push_back(r);
  }
  return rows;
}

// The layers that a folder's CMakeLists.txt names after LAYERS.
std::set<std::string> linkedLayers(const fs::path& folder) {
  std::string text = ReadFile(folder / "CMakeLists.txt");
  std::smatch call;
  std::set<std::string> layers;
  if (std::regex_search(text, call,
                        std::regex("LAYERS([^)]*?)(SOURCES|\\))"))) {
    std::stringstream words(call[1].str());
    for (std::string word; words >> word;) layers.insert(word);
  }
  return layers;
}

TEST(Readme, MapMatchesTheTree) {
  const fs::path program =
      fs::path(TARNWICK_README).parent_path() / "tools" / "tarnwick";
  std::vector<MapRow> rows = mapRows(ReadFile(
      fs::path(TARNWICK_README).parent_path() / "doc" / "development.md"));
  ASSERT_FALSE(rows.empty()) << "no map in doc/development.md";
  std::set<std::string> mapped;
  for (const MapRow& row : rows) {
    SCOPED_TRACE(row.folder);
    mapped.insert(row.folder);
    const fs::path folder = program / row.folder;
    ASSERT_TRUE(fs::is_directory(folder));
    for (const std::string& name : row.names) {
      EXPECT_TRUE(fs::exists(folder / name) ||
                  fs::exists(folder / (name + ".h")) ||
                  fs::exists(folder / (name + ".cc")))
          << name << " is no file of the folder";
    }
    for (const fs::directory_entry& file : fs::directory_iterator(folder)) {
      const fs::path& p = file.path();
      if (p.extension() != ".h" && p.extension() != ".cc") continue;
      EXPECT_TRUE(row.names.count(p.filename().string()) != 0 ||
                  row.names.count(p.stem().string()) != 0)
          << p.filename() << " is not in the map";
    }
    EXPECT_EQ(row.links, linkedLayers(folder));
  }
  std::set<std::string> folders;
  for (const fs::directory_entry& entry : fs::directory_iterator(program)) {
    if (entry.is_directory()) folders.insert(entry.path().filename().string());
  }
  EXPECT_EQ(mapped, folders);
}

std::set<std::string> wordsOf(const std::string& text) {
  std::set<std::string> out;
  std::stringstream in(text);
  for (std::string word; in >> word;) out.insert(word);
  return out;
}

// What the README says the Windows zip holds (the names in backticks of
// the sentence that lists them) is what scripts/check-zip holds the zip
// to; and the documents the README links are the ones that the packages
// install beside it, where the links lead (cmake/package.cmake).
TEST(Readme, PackagesHoldWhatTheReadmeSays) {
  const fs::path top = fs::path(TARNWICK_README).parent_path();
  std::string readme = ReadFile(TARNWICK_README);
  const std::string lead = "-windows-x86_64` holds ";
  std::size_t from = readme.find(lead);
  ASSERT_NE(from, std::string::npos) << "the README lists no zip";
  from += lead.size();
  std::string sentence = readme.substr(from, readme.find(". ", from) - from);
  const std::regex quoted("`([^`]+)`");
  std::set<std::string> listed;
  for (std::sregex_iterator it(sentence.begin(), sentence.end(), quoted), e;
       it != e; ++it) {
    listed.insert((*it)[1].str());
  }
  std::smatch files;
  std::string checkZip = ReadFile(top / "scripts" / "check-zip");
  ASSERT_TRUE(std::regex_search(checkZip, files, std::regex("\nfiles=\"([^\"]*)\"")));
  EXPECT_EQ(listed, wordsOf(files[1].str()));

  std::set<std::string> linked;
  const std::regex link("\\]\\((doc/[^)]+)\\)");
  for (std::sregex_iterator it(readme.begin(), readme.end(), link), e; it != e;
       ++it) {
    linked.insert((*it)[1].str());
  }
  std::smatch installed;
  std::string package = ReadFile(top / "cmake" / "package.cmake");
  ASSERT_TRUE(std::regex_search(
      package, installed,
      std::regex("install\\(FILES ((doc/[^ \n]+\\s+)+)DESTINATION \\$\\{CMAKE_INSTALL_DOCDIR\\}/doc\\)")));
  EXPECT_EQ(linked, wordsOf(installed[1].str()));
  std::set<std::string> zipped;
  for (const std::string& name : listed) {
    if (name.rfind("doc/", 0) == 0) zipped.insert(name);
  }
  EXPECT_EQ(linked, zipped);
}

}  // namespace
}  // namespace tarnwick
