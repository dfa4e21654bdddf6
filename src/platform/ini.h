#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Settings files in the Windows profile format, read and written with the
// semantics of the Windows profile functions that the game relies on:
//
// - "[Section]" lines open sections; "Key=Value" lines inside them hold the
//   values. Lines whose first non-blank character is ';' are comments. Lines
//   before the first section and lines without '=' hold no value.
// - Section and key names match without regard to case (ASCII letters);
//   blanks and tabs around names and values are ignored.
// - A value enclosed in a matching pair of double or single quotes is
//   returned without them; a ';' inside a value is part of the value.
// - When a section name occurs twice, the first one counts; so does the first
//   of two equal keys in a section.
// - A file is read once and kept parsed while it stays the same (same file,
//   size and times; at most 32 files): a file changed in any way, by this
//   program or another, is read again, and so is one changed in the last
//   two seconds (the file system's clock is coarse). So a value written by
//   one call is seen by the next. Paths go through platform/fs
//   (any case, '\' separators); a relative path is relative to the current
//   folder (Windows would look in its own folder; the game always passes
//   full paths). A missing file reads as an empty one.
// - Lines end with LF or CR LF. A UTF-8 byte-order mark is skipped.

namespace platform {

// GetPrivateProfileStringA.
// - With a section and a key: copies the key's value, or `defaultValue` (null
//   reads as "", trailing blanks are cut) when the key is missing or has no
//   '='. At most size - 1 characters are copied and the copy is always
//   terminated; the result is the number of characters copied (size - 1 when
//   the value was cut).
// - With a null key: the names of the section's keys, each terminated, the
//   list ended by a second terminator; with a null section: the section
//   names likewise. A list that does not fit is cut (the last name may be
//   cut short) and still ends with two terminators; the result is then
//   size - 2. An empty list is two terminators and the result 0.
// - size 0 copies nothing and gives 0.
uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                                 uint32_t size, const char* file);

// GetPrivateProfileIntA. A missing key, a key without '=' and a key with an
// empty value give `defaultValue`. Otherwise the value is read like Windows
// does: optional blanks, an optional '+' or '-', an optional base prefix
// ("0x"/"0X" hexadecimal, "0o" octal, "0b" binary; a plain leading 0 is still
// decimal), then digits up to the first character that is no digit of the
// base. A value without digits ("abc", "-") gives 0; "12abc" gives 12; values
// beyond 32 bits wrap. The result is the 32-bit pattern as an unsigned
// number, as Windows returns it: assign it to an int to read "-1" as -1.
uint32_t GetPrivateProfileInt(const char* section, const char* key, int32_t defaultValue, const char* file);

// What GetPrivateProfileInt makes of a value (as GetPrivateProfileString
// returns it), for the readers that must tell a number from a value that
// holds none:
// - kNumber: the leading number, *number set as GetPrivateProfileInt reads it,
//   whatever text follows it (a comment, a unit, a decimal part, an
//   exponent): "1024 ; wide" is 1024, "1280x1024" 1280, "4096.0" 4096,
//   "80 %" 80, "0x1F" 31, "0x" 0, "1e9", "1e10" and "1e38" 1.
// - kNoNumber: the value does not begin with a number ("abc", "-", "nan",
//   "; 1"); GetPrivateProfileInt reads it as 0.
// - kPast32Bits: the leading number's digits do not fit in 32 bits
//   (decimal: -2147483648 to 2147483647; other bases: up to 0xFFFFFFFF):
//   "2147483648", "99999999999", "0x100000000". GetPrivateProfileInt would
//   wrap it.
// - kMissing: an empty value (GetPrivateProfileInt gives the default).
// *number is set for kNumber only.
enum class ProfileNumber { kMissing, kNumber, kNoNumber, kPast32Bits };
ProfileNumber ReadProfileNumber(std::string_view value, int32_t* number);

// A key's integer read as above: kMissing, *value untouched, when the key is
// not there or has no value; kNumber with the number in *value; kNoNumber and
// kPast32Bits with *value untouched and the value's text in *text (when
// given).
ProfileNumber GetPrivateProfileNumber(const char* section, const char* key, const char* file, int32_t* value,
                                      std::string* text = nullptr);

// GetPrivateProfileSectionNamesA: the section names as a list (see above).
uint32_t GetPrivateProfileSectionNames(char* buffer, uint32_t size, const char* file);

// WritePrivateProfileStringA.
// - Sets the key's value: the key line is rewritten in place (its spelling and
//   the blanks around '=' kept); a missing key is added after the last
//   non-blank line of its section; a missing section is added at the end of
//   the file; a missing file is created (its folder must exist).
// - A null value deletes the key; a null key deletes the section with all its
//   lines.
// - Every other byte of the file stays as it was: comments, blank lines,
//   order, other sections, line endings (new lines take the file's line
//   ending; CR LF in a new file).
// - CR and LF inside a name or value would break the file apart; they are
//   written as blanks.
// - The file is replaced as a whole (temporary file, then rename), so a
//   reader never sees it half-written.
// False when the file cannot be read or written, or the section is null.
bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file);

// The same edit made to a file's text in memory, so that a caller can make
// many and write the file once. False only when the section is null.
bool EditProfileText(std::string* text, const char* section, const char* key, const char* value);

// How often a settings file has been read and parsed (tests watch the
// cache with it).
uint64_t ProfileFileParses();

}  // namespace platform
