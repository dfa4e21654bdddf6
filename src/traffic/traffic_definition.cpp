// A traffic type's definition "Traffic\<t>\_<t>.trf" and its sound samples.
//
// Double quotes are removed from the whole text first. The first line is
// "!<t>" (the name compared without regard to case); then sections of two
// lines each: the keyword line ('#' and the keyword, nothing else, case
// included) and its value line. Values are the line's non-empty tokens; a
// value line with fewer than its section needs fails the definition, and so
// does an unknown keyword or a line that does not begin with '#' where a
// keyword belongs. A keyword line at the very end ends the file.

#include <strings.h>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audio/mixer.h"
#include "frame/debug_log.h"
#include "frame/random.h"
#include "frame/text_reader.h"
#include "traffic/traffic_load.h"

namespace {

constexpr float kKmhToMs = 0.2777778f;
constexpr float kRpmToRadians = 0.10471204f;
constexpr int kMaxTrailerChoices = 64;

// The definition being read: the reader, the file's path for the log, and
// the first failure.
struct DefinitionFile {
  TextReader reader;
  char path[260];
  bool failed = false;

  // The line number of the current line (lines end at carriage returns).
  int LineNumber() const {
    int n = 0;
    for (const char* p = reader.text.get(); p && p < reader.lineCursor; ++p) n += *p == '\r';
    return n;
  }
  void Fail(const char* what, const char* detail = "") {
    if (!failed) DebugLog("Traffic: %s line %d: %s%s\n", path, LineNumber(), what, detail);
    failed = true;
  }
  // The next non-empty token of the value line; false at its end.
  bool Next() {
    while (*reader.tokenCursor)
      if (reader.NextToken()) return true;
    return false;
  }
  // `count` numbers; false (and a failure) when the line has fewer.
  bool Floats(float* out, int count, const char* section) {
    for (int i = 0; i < count; ++i) {
      if (!Next()) {
        char detail[64];
        std::snprintf(detail, sizeof detail, "%s needs %d values, the line has %d", section, count, i);
        Fail("", detail);
        return false;
      }
      out[i] = reader.TokenFloat();
    }
    return true;
  }
  // A name token into a field; false (and a failure) when it does not fit
  // or names a folder.
  bool Name(char* out, size_t size) {
    if (!TrafficDataNameOk(reader.token, size)) {
      Fail("the name is refused: ", reader.token);
      return false;
    }
    std::memcpy(out, reader.token, std::strlen(reader.token) + 1);
    return true;
  }
};

// Every double quote out of the loaded text.
void RemoveQuotes(TextReader& reader) {
  char* text = reader.text.get();
  if (!text) return;
  char* out = text;
  for (const char* p = text; *p; ++p)
    if (*p != '"') *out++ = *p;
  *out = '\0';
  reader.Rewind();
}

bool ReadTorque(DefinitionFile& f, TrafficType& t) {
  float peak = 0.0f;
  int i = 0;
  for (; i < kTrafficTorqueSteps && f.Next(); ++i) {
    t.TorqueCurve[i] = f.reader.TokenFloat();
    peak = std::max(peak, t.TorqueCurve[i]);
  }
  for (; i < kTrafficTorqueSteps; ++i) t.TorqueCurve[i] = 0.0f;
  t.PeakTorque = peak;
  t.EngineInertia = peak * 0.5f * 0.001f;
  t.EngineFriction = peak * 0.0006f;
  // Full throttle yields the file's torque once the engine's friction is
  // taken off.
  for (i = 0; i < kTrafficTorqueSteps; ++i)
    if (t.TorqueCurve[i] > 0.0f) t.TorqueCurve[i] += float(i) * 1000.0f * t.EngineFriction * kRpmToRadians;
  return true;
}

bool ReadGearbox(DefinitionFile& f, TrafficType& t) {
  if (!f.Floats(&t.GearboxFirst, 1, "GETR")) return false;
  if (!f.Next()) {
    f.Fail("GETR needs a gear count");
    return false;
  }
  t.GearCount = std::min(f.reader.TokenInt(), kTrafficMaxGears);
  if (t.GearCount < 1) {
    f.Fail("GETR has no gear");
    return false;
  }
  return f.Floats(t.GearRatios, t.GearCount + 2, "GETR");
}

bool ReadTopSpeed(DefinitionFile& f, TrafficType& t) {
  float kmh;
  if (!f.Floats(&kmh, 1, "TOPS")) return false;
  const float speed = kmh * kKmhToMs;
  t.SlowVehicle = speed < 22.5f;
  t.TopSpeed = speed * (0.8f + float(RandomInt() % 400) * 0.001f);
  return true;
}

// Pairs of a weight and a trailer name; the first pair stands for no
// trailer.
bool ReadTrailer(DefinitionFile& f, TrafficType& t) {
  int32_t weights[kMaxTrailerChoices];
  char names[kMaxTrailerChoices][kTrafficNameSize];
  int count = 0;
  int64_t sum = 0;
  while (count < kMaxTrailerChoices && f.Next()) {
    const int32_t weight = f.reader.TokenInt();
    if (!f.Next()) break;
    if (!f.Name(names[count], sizeof names[count])) return false;
    weights[count++] = weight;
    sum += weight;
  }
  if (sum <= 0) return true;
  const int64_t r = (RandomInt() / 3) % sum;
  int64_t total = 0;
  for (int i = 0; i < count; ++i) {
    total += weights[i];
    if (i > 0) std::memcpy(t.TrailerName, names[i], sizeof t.TrailerName);
    if (r < total) break;
  }
  return true;
}

bool KnownKeyword(const char* keyword) {
  static const char* const kKeywords[] = {"#REIF", "#NMKU", "#GETR", "#GRIP",  "#LITS",   "#SOUN",
                                          "#VCAM", "#KLAS", "#TOPS", "#BLINK", "#TRAILER"};
  for (const char* k : kKeywords)
    if (std::strcmp(keyword, k) == 0) return true;
  return false;
}

// The value line of a known keyword.
bool ReadSection(DefinitionFile& f, TrafficType& t, const char* keyword) {
  float v[10];
  if (std::strcmp(keyword, "#REIF") == 0) {
    if (!f.Floats(v, 10, "REIF")) return false;
    t.FrontHalfTrack = v[0];
    t.RearHalfTrack = v[1];
    t.FrontAxle = v[2];
    t.RearAxle = v[3];
    t.WheelRadius = v[4];
    return true;
  }
  if (std::strcmp(keyword, "#NMKU") == 0) return ReadTorque(f, t);
  if (std::strcmp(keyword, "#GETR") == 0) return ReadGearbox(f, t);
  if (std::strcmp(keyword, "#GRIP") == 0) {
    if (!f.Floats(v, 3, "GRIP")) return false;
    t.GripScale = 1.0f;
    t.Mass = v[2];
    return true;
  }
  if (std::strcmp(keyword, "#LITS") == 0) {
    if (!f.Floats(v, 6, "LITS")) return false;
    std::copy(v, v + 3, t.RearLightPos);
    std::copy(v + 3, v + 6, t.HeadlightPos);
    return true;
  }
  if (std::strcmp(keyword, "#SOUN") == 0) {
    if (!f.Floats(&t.EngineSoundRpm, 1, "SOUN")) return false;
    if (!f.Next()) {
      std::strcpy(t.EngineSound, "nixlalla");
      return true;
    }
    return f.Name(t.EngineSound, sizeof t.EngineSound);
  }
  if (std::strcmp(keyword, "#VCAM") == 0) return f.Floats(t.CameraValues, 2, "VCAM");
  if (std::strcmp(keyword, "#KLAS") == 0) return true;
  if (std::strcmp(keyword, "#TOPS") == 0) return ReadTopSpeed(f, t);
  if (std::strcmp(keyword, "#BLINK") == 0) {
    if (f.Next()) t.BlinkPeriod = f.reader.TokenFloat();
    return true;
  }
  return ReadTrailer(f, t);  // "#TRAILER"
}

// What the driving and sound steps divide by: torque (the engine's inertia
// comes from its peak), a gear with a ratio for every gear, an engine sound
// speed. A definition without them is refused, also when it leaves their
// section out.
bool CheckDrivable(DefinitionFile& f, const TrafficType& t) {
  if (!(t.PeakTorque > 0.0f)) {
    DebugLog("Traffic: %s: the torque curve is all zero (or missing)\n", f.path);
    return false;
  }
  if (t.GearCount < 1) {
    DebugLog("Traffic: %s: no gear (GETR missing)\n", f.path);
    return false;
  }
  for (int32_t g = 1; g <= t.GearCount; ++g) {
    if (t.GearRatios[g + 1] == 0.0f) {
      DebugLog("Traffic: %s: gear %d has the ratio 0\n", f.path, g);
      return false;
    }
  }
  if (!(t.EngineSoundRpm > 0.0f)) {
    DebugLog("Traffic: %s: the engine sound speed is not above 0 (or SOUN missing)\n", f.path);
    return false;
  }
  return true;
}

}  // namespace

bool LoadTrafficDefinition(const char* typeName) {
  if (!TrafficTypeArray || TrafficTypeCount < 0 || TrafficTypeCount >= TrafficCarCapacity) return false;
  TrafficType& t = TrafficTypeArray[TrafficTypeCount];
  // 1. A fresh record: nothing of an earlier failed type stays.
  t = TrafficType{};
  t.BodyModel = t.MediumModel = t.LowModel = t.FrontWheelModel = t.RearWheelModel = -1;
  t.TrailerType = -1;
  t.EngineSample = t.HornSample = t.SirenSample = -1;
  t.SirenTag = -1;
  t.BlinkPeriod = 1.0f;

  DefinitionFile f;
  if (!TrafficDataNameOk(typeName, kTrafficTypeNameSize)) {
    DebugLog("Traffic: the type name \"%s\" is refused\n", typeName);
    return false;
  }
  std::snprintf(f.path, sizeof f.path, "Traffic\\%s\\_%s.trf", typeName, typeName);
  if (!f.reader.Load(f.path)) {
    DebugLog("Traffic: type \"%s\" has no definition %s\n", typeName, f.path);
    return false;
  }
  RemoveQuotes(f.reader);
  if (!f.reader.NextLine() || f.reader.line[0] != '!' || !f.reader.NextToken() ||
      strcasecmp(f.reader.token + 1, typeName) != 0) {
    f.Fail("the first line does not name the type ", typeName);
    return false;
  }
  if (!TrafficDataNameOk(f.reader.token + 1, sizeof t.Name)) return false;
  std::strcpy(t.Name, f.reader.token + 1);

  // The sections.
  while (f.reader.NextLine()) {
    if (f.reader.line[0] != '#') {
      f.Fail("a keyword line is expected: ", f.reader.line);
      return false;
    }
    char keyword[TextReader::kLineSize];
    std::memcpy(keyword, f.reader.line, sizeof keyword);
    if (!KnownKeyword(keyword)) {
      f.Fail("unknown keyword ", keyword);
      return false;
    }
    if (!f.reader.NextLine()) break;
    if (!ReadSection(f, t, keyword)) return false;
  }

  // 5.
  if (!CheckDrivable(f, t)) return false;
  t.FrontWeight = 0.55f;
  return true;
}

void LoadTrafficEngineSound(TrafficType* type) {
  char path[260];
  if (type->EngineSound[0]) {
    std::snprintf(path, sizeof path, "Traffic\\TRmotoren\\%s.wav", type->EngineSound);
    type->EngineSample = LoadSample(path, 1);
  }
  if (type->HornSound[0]) {
    std::snprintf(path, sizeof path, "Traffic\\TRmotoren\\%s.wav", type->HornSound);
    type->HornSample = LoadSample(path, 0);
  }
  if (type->SirenTag >= 0 && type->SirenSound[0]) {
    std::snprintf(path, sizeof path, "Traffic\\TRmotoren\\%s.wav", type->SirenSound);
    type->SirenSample = LoadSample(path, 1);
  }
}
