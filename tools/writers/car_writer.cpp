/*
 * Adds animated axle nodes to a car model and writes a small text table of key and value pairs.
 * FourAxleChains only works out measures. AppendAxleChains turns such measures into records of the
 * MoxFile, tied together by parent, first child and next sibling indexes. BuildDamageFile stands
 * apart from both.
 */
#include "writers/car_writer.h"

#include <cmath>
#include <cstdio>

namespace testsupport {

void AppendAxleChains(MoxFile& file, int16_t parent, const std::vector<AxleChain>& chains) {
  // The last child of the parent, to hang the chains behind it.
  int16_t last = file.nodes[size_t(parent)].firstChild;
  while (last >= 0 && file.nodes[size_t(last)].nextSibling >= 0) last = file.nodes[size_t(last)].nextSibling;
  for (const AxleChain& c : chains) {
    const float out = c.side == 'L' || c.side == 'l' ? -1.0f : 1.0f;
    // The index A will get; B, C, D and L take the next four, so the links are set before the
    // nodes are stored. The push order below must match.
    const int16_t a = int16_t(file.nodes.size());
    const float at[3] = {c.x, c.y, c.z};
    const float arm[3] = {out * c.arm, 0, 0};
    const float knuckle[3] = {0, -c.knuckle, 0};
    const float strut[3] = {out * c.strut, 0, 0};
    const float link[3] = {0, c.knuckle * 0.5f, 0};
    std::string name = "A__";
    name[1] = c.axle;
    name[2] = c.side;
    MoxNodeRecord A = MakeNode(name + "_", -1, 0, at);
    MoxNodeRecord B = MakeNode("Bar", -1, 0, arm);
    MoxNodeRecord C = MakeNode("Cknuckle", -1, 0, knuckle);
    MoxNodeRecord D = MakeNode("Dstrut", -1, 0, strut);
    MoxNodeRecord L = MakeNode("Link", -1, 0, link);
    A.words[3] = 5;
    A.parent = parent;
    A.firstChild = int16_t(a + 1);
    B.parent = a;
    B.firstChild = int16_t(a + 2);
    C.parent = int16_t(a + 1);
    C.firstChild = int16_t(a + 3);
    C.nextSibling = int16_t(a + 4);  // B's children: C, then L
    D.parent = int16_t(a + 2);
    // Straight distance from A to D: arm 30, knuckle 4 and strut 2 give sqrt(32 * 32 + 4 * 4),
    // about 32.25.
    D.floats[0] = std::sqrt((c.arm + c.strut) * (c.arm + c.strut) + c.knuckle * c.knuckle);
    L.parent = int16_t(a + 1);
    for (MoxNodeRecord* n : {&A, &B, &C, &D, &L}) file.nodes.push_back(*n);
    if (last >= 0)
      file.nodes[size_t(last)].nextSibling = a;
    else
      file.nodes[size_t(parent)].firstChild = a;
    last = a;
  }
}

std::vector<AxleChain> FourAxleChains(float track, float front, float rear, float pivotX, float y) {
  std::vector<AxleChain> out;
  for (char axle : {'V', 'H'})
    for (char side : {'L', 'R'}) {
      AxleChain c;
      c.axle = axle;
      c.side = side;
      const float s = side == 'L' ? -1.0f : 1.0f;
      c.x = s * pivotX;
      c.y = y;
      c.z = axle == 'V' ? front : rear;
      // Pivot, arm and strut together end one unit inside `track`: track 30 and pivot 10 give arm
      // 17, and 10 + 17 + 2 = 29.
      c.arm = track - pivotX - 3.0f;
      c.knuckle = 4.0f;
      c.strut = 2.0f;
      out.push_back(c);
    }
  return out;
}

std::string BuildDamageFile(const std::vector<std::pair<std::string, float>>& values) {
  std::string text = ";Wear and damage\r";
  char line[96];
  for (const auto& [key, value] : values) {
    // Key and number must fit in 95 characters with the CR.
    std::snprintf(line, sizeof line, "%s %g\r", key.c_str(), double(value));
    text += line;
  }
  return text;
}

}  // namespace testsupport
