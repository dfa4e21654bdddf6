/*
 * Turns a material description into text in memory and, on request, puts that text into a file.
 * BuildMtl walks the preamble and then the materials in order, sending each property through small
 * formatting helpers that append to one growing string. Unset optionals and empty colour lists
 * leave no line at all, so a reader sees only what the caller chose.
 */
#include "writers/mtl_writer.h"

#include <cstdio>
#include <fstream>
#include <type_traits>

namespace testsupport {

namespace {

void Line(std::string& out, const std::string& text) {
  out += text;
  out += "\r\n";
}

// Six significant digits without trailing zeros: 0.5 gives "0.5", 1 gives "1" and 1234567 gives
// "1.23457e+06".
std::string Number(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.6g", double(v));
  return b;
}

template <class T, size_t N>
std::string List(const std::string& key, const std::array<T, N>& values) {
  std::string s = key;
  for (T v : values) {
    // Floats go through Number because std::to_string would print fixed decimals, "0.500000"
    // instead of "0.5".
    if constexpr (std::is_floating_point_v<T>)
      s += " " + Number(v);
    else
      s += " " + std::to_string(v);
  }
  return s;
}

void Colours(std::string& out, const char* key, const std::vector<uint32_t>& values) {
  if (values.empty()) return;
  std::string s = key;
  for (size_t i = 0; i < values.size(); ++i) {
    char b[16];
    // The width of six is a minimum, so a value above 0xFFFFFF keeps its upper digits. {0xFF0000,
    // 0xFF} after "Diffuse" gives "Diffuse 0xFF0000, 0x0000FF".
    std::snprintf(b, sizeof b, "%s0x%06X", i ? ", " : " ", unsigned(values[i]));
    s += b;
  }
  Line(out, s);
}

// A name that is set but empty still writes its key with "", unlike an unset one. Quotes inside
// the name are not escaped.
void Name(std::string& out, const char* key, const std::optional<std::string>& name) {
  if (name) Line(out, std::string(key) + " \"" + *name + "\"");
}

}  // namespace

std::string BuildMtl(const MtlFile& f) {
  std::string out;
  for (const std::string& l : f.preamble) Line(out, l);
  for (const MtlMaterial& m : f.materials) {
    Line(out, "# " + (m.idToken.empty() ? std::to_string(m.id) : m.idToken));
    if (m.matClass) Line(out, List("MatClass", *m.matClass));
    Colours(out, "Diffuse", m.diffuse);
    Colours(out, "Ambient", m.ambient);
    Colours(out, "Specular", m.specular);
    Colours(out, "Reflect2", m.reflect2);
    Colours(out, "Specular2", m.specular2);
    Colours(out, "XDiffuse", m.xDiffuse);
    Colours(out, "XSpecular", m.xSpecular);
    if (m.transparency) Line(out, "Transparency " + Number(*m.transparency));
    Name(out, "Tex1Name", m.tex1Name);
    Name(out, "Tex2Name", m.tex2Name);
    Name(out, "Tex3Name", m.tex3Name);
    if (m.texFlags) Line(out, List("TexFlags", *m.texFlags));
    if (m.texOffset) Line(out, List("TexOffset", *m.texOffset));
    if (m.texScale) Line(out, List("TexScale", *m.texScale));
    if (m.texAngle) Line(out, "TexAngle " + Number(*m.texAngle));
    if (m.specProps) Line(out, List("SpecProps", *m.specProps));
    if (m.alpha) Line(out, "Alpha " + std::to_string(*m.alpha));
    if (m.fresnel) Line(out, List("Fresnel", *m.fresnel));
    if (m.fallOff) Line(out, List("FallOff", *m.fallOff));
    if (m.reflect) Line(out, "Reflect " + std::to_string(*m.reflect));
    for (const std::string& l : m.extraLines) Line(out, l);
  }
  return out;
}

bool WriteMtl(const std::string& path, const MtlFile& file) {
  // Binary mode keeps the CR LF pairs as built; text mode on Windows would expand each LF again.
  std::ofstream out(path, std::ios::binary);
  std::string text = BuildMtl(file);
  out.write(text.data(), std::streamsize(text.size()));
  return bool(out);
}

MtlMaterial MakeTexturedMaterial(int32_t id, const std::string& texture, int blendKind) {
  MtlMaterial m;
  m.id = id;
  m.matClass = std::array<int, 4>{0, 1, blendKind, 0};
  m.tex1Name = texture;
  m.diffuse = {0xFFFFFF};
  m.ambient = {0xFFFFFF};
  return m;
}

}  // namespace testsupport
