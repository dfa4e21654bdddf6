// Feeds arbitrary bytes to the text reader as a file: lines, tokens and every
// number conversion must stay within their buffers whatever the file holds.
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "frame/text_reader.h"

namespace {

std::string TempPath() {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/fuzz_text_reader_" + std::to_string(::getpid()) + ".txt";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = TempPath();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  // The results are summed without sign (wrapping is defined there) and the
  // float goes in as its bits: a token may hold any number, and casting a
  // huge or not-a-number float to an integer is undefined.
  TextReader reader;
  if (reader.Load(path.c_str())) {
    volatile uint64_t sink = 0;
    while (reader.NextLine())
      while (reader.NextToken())
        sink = sink + uint32_t(reader.TokenInt()) + uint32_t(reader.TokenHex()) +
               uint32_t(reader.TokenIntOrHex()) + std::bit_cast<uint32_t>(reader.TokenFloat()) +
               HexToUInt64(reader.token);
  }
  return 0;
}
