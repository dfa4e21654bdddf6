#pragma once

// Writers of the traffic's files: the street list "Traffic\Streets\<s>.slt",
// a traffic type's definition "Traffic\<t>\_<t>.trf" and the whole folder of
// a type (models, hull, wheels, definition), a trailer type's folder below
// "Haenger", and the traffic's engine and horn samples. Text lines end with
// CR LF. Every value can be set, so damaged files are made on purpose.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "writers/mox_writer.h"

namespace testsupport {

// ---- Street list ----------------------------------------------------------------------

struct StreetListLine {
  std::string type{};
  float speedFactor = 1.0f;
  float second = 0.0f;
  int byteValue = 0;
  int maxCount = 0;    // 0: no limit
  std::string horn{};  // empty: none (then no siren either)
  std::string siren{};
  int sirenTag = 0;
};

struct StreetList {
  int cars = 10;
  float viewRadius = 100.0f;  // x 10 in the game
  int typeLines = -1;         // -1: the number of lines
  float spawnDistance = 0.0f;
  float nearDistance = 0.0f;
  int spare = 0;
  int density = -1;  // -1: left out
  std::vector<StreetListLine> lines;
};

std::string BuildStreetList(const StreetList& list);

// A street list for the demo tree's traffic types that asks for 250 cars:
// the crowded traffic the traffic benchmark times and a test pins.
StreetList CrowdedDemoStreetList();

// ---- Type definition ------------------------------------------------------------------

struct TrafficSection {
  std::string keyword;  // written after '#'
  std::string values;   // the value line as it stands
};

struct TrafficDefinition {
  std::string firstLine;  // "!<name>"
  std::vector<TrafficSection> sections;
  // The section of that keyword (added when missing), to change its values.
  std::string& Values(const std::string& keyword);
  // Removes the section of that keyword.
  void Drop(const std::string& keyword);
};

// A definition that loads: every section with sound values (a four-gear
// engine of 400 at its peak, top speed `kmh`), the engine sound `engine`.
TrafficDefinition MakeTrafficDefinition(const std::string& name, float kmh = 80.0f,
                                        const std::string& engine = "TrafficEngine");
std::string BuildTrafficDefinition(const TrafficDefinition& definition);

// ---- Type and trailer folders --------------------------------------------------------

// A file of the game tree: its path below the game folder ('/' separated)
// and its bytes.
using GameFile = std::pair<std::string, std::string>;

struct TrafficTypeFiles {
  std::string name;
  TrafficDefinition definition;
  // The body: a box (half extents, centre height) and its markers; the hull
  // is the same box.
  std::array<float, 3> bodyHalf{16, 7, 36};
  float bodyY = 5.0f;
  std::vector<MoxMarkerRecord> markers;
  bool medium = true, low = true;
  // The wheel models: "_r" for both axles, or "_r_v" and "_r_h".
  bool axleWheels = false;
  float wheelRadius = 6.0f;
  bool hull = true;
  uint32_t paint = 0xC03020;
};

// The files of a type's folder "Traffic/<name>/".
std::vector<GameFile> TrafficTypeFileSet(const TrafficTypeFiles& type);

struct TrailerTypeFiles {
  std::string name;
  std::array<float, 3> bodyHalf{18, 10, 45};
  float bodyY = 8.0f;
  float couplingZ = 50.0f;  // the kind-24 marker, ahead of the body
  // The wheel markers (kind 20, at +x; each gives a pair).
  std::vector<std::array<float, 3>> wheels{{17, 0, -30}};
  float wheelRadius = 6.0f;
  // A tarpaulin node of control kind 6 under the body and the damaged hull
  // "<name>_colli2.cpo" (the body's box, lower).
  bool secondHull = false;
};

// The files of a trailer type's folder "Haenger/<name>/".
std::vector<GameFile> TrailerTypeFileSet(const TrailerTypeFiles& trailer);

// A train wagon's or a helicopter's folder "Trains/<name>/": a box body
// (half extents, centre height) with the markers, its hull (unless `hull`
// is false), the looped hum "<name>.wav" at `hz` (none at 0) and a texture.
struct RailVehicleFiles {
  std::string name;
  std::array<float, 3> bodyHalf{12, 14, 60};
  float bodyY = 14.0f;
  std::vector<MoxMarkerRecord> markers;
  bool hull = true;
  double hz = 90;
  uint32_t paint = 0x806040;
};
std::vector<GameFile> RailVehicleFileSet(const RailVehicleFiles& vehicle);
// A wagon of `half` extents: buffers (kind 24) at z = +-(half z + 3), bogies
// (kind 20) at z = +-(half z - 12).
RailVehicleFiles MakeWagonFiles(const std::string& name, std::array<float, 3> half = {12, 14, 60});

// A marker of `kind` at (x, y, z) facing +z (or -z with `back`), with its
// two sizes and colour.
MoxMarkerRecord TrafficMarker(uint32_t kind, float x, float y, float z, float size1 = 4.0f,
                              float size2 = 6.0f, uint32_t colour = 0xFFFFFFFF, bool back = false);

// A short looped sample "Traffic/TRmotoren/<name>.wav" (a hum at `hz`).
GameFile TrafficSample(const std::string& name, double hz);

}  // namespace testsupport
