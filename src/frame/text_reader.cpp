#include "frame/text_reader.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "frame/debug_log.h"
#include "frame/game_file.h"

namespace {

constexpr char kCarriageReturn = 13;
constexpr char kLineFeed = 10;

// Character codes as the tables were written for: signed bytes.
int32_t Code(char c) {
  return int32_t(static_cast<signed char>(c));
}

}  // namespace

TextReader::TextReader() : lineCursor(emptyText), tokenCursor(emptyText) {}

void TextReader::Reset() {
  text.reset();
  lineCursor = emptyText;
  tokenCursor = emptyText;
  line[0] = '\0';
  token[0] = '\0';
}

bool TextReader::Load(const char* path) {
  Reset();
  wordInIntegerLogged = false;
  std::snprintf(name, sizeof name, "%s", path ? path : "");
  GameFile* file = OpenGameFile(path);
  if (!file) return false;
  uint32_t size = file->size;
  if (size == 0) {
    DebugLog("%s is empty\n", path);
    CloseGameFile(file);
    return false;
  }
  text.reset(new (std::nothrow) char[size_t(size) + 1]);
  if (!text) {
    DebugLog("%s: no memory for its %u bytes\n", path, size);
    CloseGameFile(file);
    return false;
  }
  uint32_t got = ReadGameFile(file, text.get(), size);
  CloseGameFile(file);
  if (got < size) {
    DebugLog("%s: only %u of its %u bytes could be read\n", path, got, size);
    Reset();
    return false;
  }
  text[size] = '\0';
  lineCursor = text.get();
  // Only a carriage return ends a line. A file written with line feeds
  // alone (as editors on Linux do) holds no line at all: say so rather than
  // drop it without a word; so with text behind the last carriage return
  // (a file cut short ends that way).
  const char* text0 = text.get();
  if (!std::memchr(text0, kCarriageReturn, size) && std::memchr(text0, kLineFeed, size)) {
    DebugLog("%s: its lines end with a line feed alone, not with a carriage return; no line of it is read\n",
             path);
    return true;
  }
  uint32_t end = size;
  while (end > 0 && text[end - 1] == kLineFeed) --end;
  if (end > 0 && text[end - 1] != kCarriageReturn)
    DebugLog("%s: the text after its last line end is not read\n", path);
  return true;
}

bool TextReader::NextLine() {
  for (;;) {
    const char* p = lineCursor;
    size_t n = 0;
    while (*p != kCarriageReturn) {
      if (*p == '\0') {
        // A last line without a carriage return is dropped.
        lineCursor = p;
        line[0] = '\0';
        tokenCursor = line;
        return false;
      }
      if (n < kLineSize - 1) line[n++] = *p;
      ++p;
    }
    ++p;
    if (*p == kLineFeed) ++p;
    lineCursor = p;
    line[n] = '\0';
    if (n == 0 || line[0] == ';') continue;
    tokenCursor = line;
    return true;
  }
}

bool TextReader::NextToken() {
  size_t n = 0;
  bool quoted = false;
  const char* p = tokenCursor;
  while (*p) {
    char c = *p++;
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (!quoted) {
      if (c == ',') break;
      if (c == ' ' || c == '\t') {
        if (n == 0) continue;
        break;
      }
    }
    if (n < kTokenSize - 1) token[n++] = c;
  }
  token[n] = '\0';
  tokenCursor = p;
  return n > 0;
}

// An optional '-', then every character up to the end or a ',' adds its code
// minus '0' to ten times the value (other characters are not rejected).
// Values beyond 32 bits wrap.
int32_t TextReader::TokenInt() const {
  const char* p = token;
  bool negative = *p == '-';
  if (negative) ++p;
  uint32_t value = 0;
  for (; *p && *p != ','; ++p) value = value * 10u + uint32_t(Code(*p) - '0');
  const int32_t result = int32_t(negative ? 0u - value : value);
  if (!wordInIntegerLogged && !TokenIsInteger()) {
    wordInIntegerLogged = true;
    DebugLog(
        "%s: the integer \"%s\" holds other characters than digits; read as %d (further ones in this "
        "file are not named)\n",
        name[0] ? name : "(text)", token, int(result));
  }
  return result;
}

bool TextReader::TokenIsInteger() const {
  const char* p = token;
  if (*p == '-') ++p;
  for (; *p && *p != ','; ++p)
    if (*p < '0' || *p > '9') return false;
  return true;
}

// Hexadecimal digits from the first character on; the first other character
// ends the number (so "0x1F" gives 0).
int32_t TextReader::TokenHex() const {
  uint32_t value = 0;
  for (const char* p = token; *p; ++p) {
    char c = *p;
    uint32_t digit;
    if (c >= '0' && c <= '9')
      digit = uint32_t(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = uint32_t(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      digit = uint32_t(c - 'A' + 10);
    else
      break;
    value = (value << 4) | digit;
  }
  return int32_t(value);
}

// An optional '-'; decimal digits add to ten times the value and other
// characters are skipped, until an 'x' switches to hexadecimal for the rest:
// there a character counts with the value code - 87 from 'a' up, code - 55
// from 'A' up and code - 48 below, when that value lies in 0..15; other
// characters are skipped.
int32_t TextReader::TokenIntOrHex() const {
  const char* p = token;
  bool negative = *p == '-';
  if (negative) ++p;
  uint32_t value = 0;
  bool hex = false;
  for (; *p; ++p) {
    int32_t code = Code(*p);
    if (*p == 'x') {
      hex = true;
    } else if (!hex) {
      if (code >= '0' && code <= '9') value = value * 10u + uint32_t(code - '0');
    } else {
      int32_t digit = code >= 'a' ? code - 87 : (code >= 'A' ? code - 55 : code - 48);
      if (digit >= 0 && digit <= 15) value = value * 16u + uint32_t(digit);
    }
  }
  return int32_t(negative ? 0u - value : value);
}

// An optional sign; digits before a '.' build the integer part, a '.' starts
// the fraction with the scale 1 (a second '.' starts it again) and each later
// digit multiplies the scale by 10 and adds digit / scale. After a digit an
// 'e' or 'E' with an optional sign and digits is a power of ten. Any other
// character is skipped (and logged). The sign is applied last.
bool TextReader::TokenNumber(float* result) const {
  const char* p = token;
  if (!*p) return false;
  const char* file = name[0] ? name : "(text)";
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  float value = 0.0f;
  float scale = 1.0f;
  bool fraction = false, digits = false, stray = false;
  int32_t exponent = 0;
  for (; *p; ++p) {
    const char c = *p;
    if (c == '.') {
      fraction = true;
      scale = 1.0f;
    } else if (c >= '0' && c <= '9') {
      digits = true;
      const float digit = float(c - '0');
      if (fraction) {
        scale *= 10.0f;
        value += digit / scale;
      } else {
        value = value * 10.0f + digit;
      }
    } else if ((c == 'e' || c == 'E') && digits) {
      const char* q = p + 1;
      const bool down = *q == '-';
      if (*q == '-' || *q == '+') ++q;
      if (*q < '0' || *q > '9') {
        stray = true;
        continue;
      }
      for (; *q >= '0' && *q <= '9'; ++q) exponent = std::min(exponent * 10 + (*q - '0'), 1000);
      if (down) exponent = -exponent;
      if (*q) stray = true;  // nothing counts after the exponent
      break;
    } else {
      // A word is no number: what comes before the first digit decides.
      if (!digits && !fraction) {
        DebugLog("%s: \"%s\" is not a number; read as 0\n", file, token);
        return false;
      }
      stray = true;
    }
  }
  if (!digits) {
    DebugLog("%s: \"%s\" is not a number; read as 0\n", file, token);
    return false;
  }
  const double scaled =
      exponent != 0 && value != 0.0f ? double(value) * std::pow(10.0, double(exponent)) : double(value);
  if (!(scaled <= double(FLT_MAX))) {
    DebugLog("%s: the number \"%s\" is too large; read as 0\n", file, token);
    return false;
  }
  value = float(scaled);
  if (stray) DebugLog("%s: the number \"%s\" holds other characters; they are skipped\n", file, token);
  *result = negative ? 0.0f - value : value;
  return true;
}

float TextReader::TokenFloat() const {
  float value = 0.0f;
  return TokenNumber(&value) ? value : 0.0f;
}

uint64_t HexToUInt64(const char* text) {
  uint64_t value = 0;
  for (const char* p = text; p && *p; ++p) {
    char c = *p;
    uint64_t digit;
    if (c >= '0' && c <= '9')
      digit = uint64_t(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = uint64_t(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      digit = uint64_t(c - 'A' + 10);
    else
      continue;
    value = (value << 4) | digit;
  }
  return value;
}

void SpacesToUnderscores(char* destination, size_t destinationSize, const char* source) {
  if (!destination || destinationSize == 0) return;
  size_t i = 0;
  for (; source && source[i] && i < destinationSize - 1; ++i)
    destination[i] = source[i] == ' ' ? '_' : source[i];
  destination[i] = '\0';
}
