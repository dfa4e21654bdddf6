#pragma once

// Writer of the save folder's chunk files ("Global.opt", profiles): a
// 16-byte header and chunks of a size word, a 32-byte name and words. The
// size and header overrides make damaged files on purpose.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "writers/byte_writer.h"

namespace testsupport {

struct SaveChunk {
  SaveChunk(std::string chunkName, std::vector<int32_t> chunkWords, std::optional<uint32_t> size = {})
      : name(std::move(chunkName)), words(std::move(chunkWords)), sizeOverride(size) {}
  std::string name;
  std::vector<int32_t> words;
  std::optional<uint32_t> sizeOverride;  // written instead of 36 + 4 x words
};

inline std::string BuildChunkFile(const std::vector<SaveChunk>& chunks, const char* magic = "GVAS",
                                  uint32_t version = 0x00010000) {
  ByteWriter w;
  w.Chars(std::string(magic).substr(0, 4)).U32(version).U32(0).U32(0);
  for (const SaveChunk& c : chunks) {
    w.U32(c.sizeOverride.value_or(uint32_t(36 + 4 * c.words.size())));
    w.FixedString(c.name, 32);
    for (int32_t v : c.words) w.I32(v);
  }
  return w.str();
}

}  // namespace testsupport
