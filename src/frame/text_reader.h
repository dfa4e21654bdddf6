#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Reader of the game's small text tables (the cars' "damage" file, traffic
// definitions and street lists, train and helicopter lists, material files,
// scenario lists). The whole file is loaded into memory and handed out line
// by line and token by token:
//
// - Only a carriage return ends a line; a line feed right behind it belongs
//   to the line end, any other line feed is an ordinary character. A last
//   line without a carriage return is never returned.
// - Empty lines and lines whose first character is ';' are skipped.
// - Tokens are separated by commas, blanks and tabs; a double quote toggles
//   quoting (and is not part of the token), and inside quotes every
//   character counts. Two commas in a row give an empty token between them.
// - A line longer than 255 characters keeps its first 255; a token longer
//   than 127 characters keeps its first 127 (the rest of it is skipped).
//
// Use: Load, then NextLine until it gives false; after each line NextToken as
// often as needed and a conversion of each token. Loaders compare `token`
// with the keys of their format.
struct TextReader {
  static constexpr size_t kLineSize = 256;
  static constexpr size_t kTokenSize = 128;

  TextReader();
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // Frees the text; both cursors point at the empty text, line and token are
  // emptied.
  void Reset();
  // Loads the whole file through the file layer; false (and an empty reader)
  // when it is missing, empty or cannot be read completely. Every case but a
  // missing file writes a debug-log line naming the file, and so does text
  // after the last carriage return (which no line returns).
  bool Load(const char* path);
  // Back to the first line of the loaded text.
  void Rewind() { lineCursor = text ? text.get() : emptyText; }
  // Makes the next line current; false at the end of the text.
  bool NextLine();
  // Reads the next token of the current line; true when it is not empty.
  bool NextToken();

  // The current token as a number (these never fail; see the .cpp for the
  // exact rules: text that is no number gives mostly 0). TokenInt counts
  // every character as a digit; the first token of a file that holds
  // anything but digits (after an optional '-') is named in the debug log.
  int32_t TokenInt() const;
  // True when the current token is digits only, after an optional '-'.
  bool TokenIsInteger() const;
  int32_t TokenHex() const;
  int32_t TokenIntOrHex() const;
  // A decimal number with an optional exponent ("-1.5", "2.5e-3"). A token
  // without a digit ("nan", "inf", a word) and a value too large for a float
  // read as 0, with a debug-log line naming the file; other characters in a
  // number are skipped, with a line too. An empty token reads as 0.
  float TokenFloat() const;
  // TokenFloat for callers that keep their own default: false (and `*value`
  // unchanged) where TokenFloat would give 0 for want of a number.
  bool TokenNumber(float* value) const;

  std::unique_ptr<char[]> text;              // the whole file and a zero byte; null when nothing is loaded
  const char* lineCursor;                    // next character of the text
  char emptyText[1] = {0};                   // what the cursors point at while nothing is loaded
  const char* tokenCursor;                   // next character of the current line
  char line[kLineSize] = {};                 // the current line
  char token[kTokenSize] = {};               // the current token
  char name[260] = {};                       // the file loaded last (for log lines)
  mutable bool wordInIntegerLogged = false;  // TokenInt met a non-digit in this file (logged once)
};

// Every '0'..'9', 'a'..'f', 'A'..'F' of the text shifts into a 64-bit value
// as a hexadecimal digit; other characters are skipped; more than 16 digits
// push the first ones out.
uint64_t HexToUInt64(const char* text);

// Copies `source` into `destination` (at most destinationSize - 1 characters
// and a terminator) with every blank written as '_'.
void SpacesToUnderscores(char* destination, size_t destinationSize, const char* source);
