// Feeds arbitrary bytes to the text reader as a file: lines, tokens and every
// number conversion must stay within their buffers whatever the file holds.
#include <unistd.h>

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

  TextReader reader;
  if (reader.Load(path.c_str())) {
    volatile int64_t sink = 0;
    while (reader.NextLine())
      while (reader.NextToken())
        sink = sink + reader.TokenInt() + reader.TokenHex() + reader.TokenIntOrHex() +
               int64_t(reader.TokenFloat()) + int64_t(HexToUInt64(reader.token));
  }
  return 0;
}
