#pragma once

// Writer of RIFF WAV files: PCM of any channel count and 8, 16 or 24 bits,
// with the "fmt " chunk longer than 16 bytes, extra chunks before "data", a
// data size that claims more than is there, or no frames at all, to make
// files the readers must take or refuse.

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct WavChunk {
  std::string id;  // four characters
  std::string bytes;
};

struct WavFile {
  uint16_t formatTag = 1;
  uint16_t channels = 1;
  uint32_t rate = 22050;
  uint16_t bits = 16;  // 8 (unsigned), 16, 24 (signed)
  // Interleaved samples as 16-bit values; 8-bit files keep the high byte,
  // 24-bit files add a zero low byte.
  std::vector<int16_t> samples;
  uint16_t fmtExtraBytes = 0;              // bytes after the 16 of "fmt "
  std::vector<WavChunk> chunksBeforeData;  // e.g. "LIST"
  int64_t dataSizeOverride = -1;           // the "data" size field, when >= 0
};

std::string BuildWav(const WavFile& wav);
bool WriteWav(const std::string& path, const WavFile& wav);

// Mono 16-bit helpers.
std::vector<int16_t> SineSamples(uint32_t frames, double hz, uint32_t rate, double amplitude);
std::vector<int16_t> NoiseSamples(uint32_t frames, uint32_t seed, double amplitude);

// The race's common samples as the demo game tree has them: name under the
// game folder (with '/') and the file bytes. Each is a short mono sound made
// from code.
struct NamedFile {
  std::string path;
  std::string bytes;
};
std::vector<NamedFile> DemoRaceSamples();
// The engine sounds of the demo cars (engine sets 1 and 2, gear clunks, the
// rev limiter, the horns) and the demo scenario's own sounds (an ambient
// loop, a repeated bird call, the key-path objects' sounds).
std::vector<NamedFile> DemoEngineSamples();
std::vector<NamedFile> DemoScenarioSamples();

}  // namespace testsupport
