// demodata <game-folder> <data-folder>
//
// Writes a small, complete game tree generated from code: every file the game
// reads, made by the same format writers the tests use.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "demodata.h"

namespace demodata {
namespace {

struct Entry {
  int order;
  std::string name;
  WriterFn fn;
};

// The list is a function-local static, built on the first call, so registrars in other source
// files can add to it during static initialisation, whichever file's globals are set up first.
std::vector<Entry>& Registry() {
  static std::vector<Entry> entries;
  return entries;
}

}  // namespace

Registrar::Registrar(int order, const char* name, WriterFn fn) {
  Registry().push_back({order, name, fn});
}

// Creates missing parent folders and truncates an existing file, so when two writers use the same
// path the later one wins. Failures throw and end the run in main.
void WriteFile(const std::string& root, const std::string& rel, const std::string& bytes) {
  std::filesystem::path p = std::filesystem::path(root) / rel;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  if (!f) throw std::runtime_error("cannot write " + p.string());
  f.write(bytes.data(), std::streamsize(bytes.size()));
  if (!f) throw std::runtime_error("write failed: " + p.string());
}

}  // namespace demodata

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <game-folder> <data-folder>\n", argv[0]);
    return 2;
  }
  demodata::Tree tree{argv[1], argv[2]};
  auto entries = demodata::Registry();
  // Lower orders run first and ties go by name, as registration order across source files is not
  // fixed: menus (33), hud (35), then "hud panels" before "minimap" (both 36).
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return a.order != b.order ? a.order < b.order : a.name < b.name;
  });
  // The first exception skips the remaining writers; files already written stay on disk.
  try {
    std::filesystem::create_directories(tree.game);
    std::filesystem::create_directories(tree.data);
    for (const auto& e : entries) {
      e.fn(tree);
      std::printf("demodata: %s\n", e.name.c_str());
    }
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "demodata: %s\n", ex.what());
    return 1;
  }
  return 0;
}
