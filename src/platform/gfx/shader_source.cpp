/*
 * Turns shader files into complete GLSL program text. ComposeShader sets a body between a prelude
 * and an epilogue, both read through LoadShaderFile, which hands the raw text to ExpandIncludes
 * and its recursive helper. Reads are resolved against ShaderDirectory, whose explicit setting and
 * cached search result share one mutex. Failures come back as false with a message in the error
 * string.
 */
#include "platform/gfx/shader_source.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

namespace platform::gfx {
namespace {

namespace fs = std::filesystem;

std::mutex g_Mutex;
std::string g_Directory;  // set explicitly
std::string g_Found;      // cache of the search

// The error_code overload makes a missing folder give false where the other would throw.
bool HasPrelude(const fs::path& dir) {
  std::error_code ec;
  return fs::is_regular_file(dir / "ec_prelude.glsl", ec);
}

std::string Search() {
  if (const char* env = std::getenv("EMBERCHASE_SHADER_DIR"); env && *env) return env;
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    fs::path dir = exe.parent_path();
    // For /opt/game/bin/app this tries /opt/game/bin, /opt/game, /opt and /. The parent of / is /
    // itself, so the count ends the walk there.
    for (int up = 0; up < 4 && !dir.empty(); ++up, dir = dir.parent_path())
      if (HasPrelude(dir / "shaders")) return (dir / "shaders").string();
  }
  // The source tree's folder, fixed at build time.
  if (HasPrelude(EC_SOURCE_SHADER_DIR)) return EC_SOURCE_SHADER_DIR;
  return "shaders";
}

bool ReadFile(const fs::path& path, std::string* text) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream ss;
  ss << f.rdbuf();
  *text = ss.str();
  return true;
}

bool Expand(const std::string& body, const fs::path& dir, std::set<std::string>* seen, int depth,
            std::string* out, std::string* error) {
  // The top text has depth 0, so 16 nested includes pass and a 17th fails.
  if (depth > 16) {
    *error = "includes nest too deep";
    return false;
  }
  std::istringstream in(body);
  std::string line;
  while (std::getline(in, line)) {
    size_t p = line.find_first_not_of(" \t");
    if (p != std::string::npos && line.compare(p, 8, "#include") == 0) {
      size_t a = line.find('"', p), b = a == std::string::npos ? a : line.find('"', a + 1);
      if (b == std::string::npos) {
        *error = "bad include line: " + line;
        return false;
      }
      std::string name = line.substr(a + 1, b - a - 1);
      if (name.find("..") != std::string::npos || (!name.empty() && name[0] == '/')) {
        *error = "include outside the shader folder: " + name;
        return false;
      }
      // A name already in the set is not read again, which also stops include cycles; its line
      // still becomes an empty one.
      if (seen->insert(name).second) {
        std::string inner;
        if (!ReadFile(dir / name, &inner)) {
          *error = "cannot read include " + name;
          return false;
        }
        if (!Expand(inner, dir, seen, depth + 1, out, error)) return false;
      }
      *out += "\n";
      continue;
    }
    *out += line;
    *out += '\n';
  }
  return true;
}

}  // namespace

void SetShaderDirectory(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_Mutex);
  g_Directory = path;
}

std::string ShaderDirectory() {
  std::lock_guard<std::mutex> lock(g_Mutex);
  if (!g_Directory.empty()) return g_Directory;
  // Empty means no search has run yet; later calls reuse the result even if the environment
  // changes.
  if (g_Found.empty()) g_Found = Search();
  return g_Found;
}

bool ExpandIncludes(const std::string& body, std::string* text, std::string* error) {
  std::set<std::string> seen;
  text->clear();
  return Expand(body, ShaderDirectory(), &seen, 0, text, error);
}

bool LoadShaderFile(const std::string& file, std::string* text, std::string* error) {
  if (file.find("..") != std::string::npos) {
    *error = "shader name outside the shader folder: " + file;
    return false;
  }
  std::string body;
  if (!ReadFile(fs::path(ShaderDirectory()) / file, &body)) {
    *error = "cannot read shader " + (fs::path(ShaderDirectory()) / file).string();
    return false;
  }
  return ExpandIncludes(body, text, error);
}

// *text is overwritten before body is appended, so the two must be different strings. The #line
// directives number prelude, body and epilogue as sources 1, 2 and 3 for compiler messages. If
// either file fails to load, *text stays as it was.
bool ComposeShader(bool pixel, const std::string& body, std::string* text, std::string* error) {
  std::string prelude, epilogue;
  if (!LoadShaderFile("ec_prelude.glsl", &prelude, error) ||
      !LoadShaderFile("ec_epilogue.glsl", &epilogue, error))
    return false;
  *text = "#version 450 core\n";
  *text += pixel ? "#define EC_PIXEL_SHADER 1\n" : "#define EC_VERTEX_SHADER 1\n";
  *text += "#line 1 1\n";
  *text += prelude;
  *text += "#line 1 2\n";
  *text += body;
  *text += "\n#line 1 3\n";
  *text += epilogue;
  return true;
}

}  // namespace platform::gfx
