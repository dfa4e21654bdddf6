#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// The debug log: printf-style lines handed to one sink. By default the sink
// writes nothing; start-up opens "emberchase.log" in the data folder when the
// settings ask for logging. Safe to call from any thread.

#if defined(__GNUC__)
#define EC_PRINTF_FORMAT(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))
#else
#define EC_PRINTF_FORMAT(fmt_index, first_arg)
#endif

void DebugLog(const char* format, ...) EC_PRINTF_FORMAT(1, 2);

// Opens (appends to) a log file as the sink; false when it cannot be opened,
// with the reason in `problem` when given. The file is bounded: it never
// grows past DebugLogFileLimit bytes, a line repeated word for word is
// written once with a count of its repeats, and a line longer than
// kDebugLogLineLimit is cut there. Once the limit is reached one last line
// says so and later lines are left out of the file. A file that earlier runs
// left with less than DebugLogRunRoom() bytes to its limit starts anew.
// Only a regular file with no other name is written: a symbolic link in the
// file's place (wherever it leads), a hard link, a folder or a device is
// refused and left as it is.
bool DebugLogOpenFile(const std::string& path, std::string* problem = nullptr);
constexpr size_t kDefaultDebugLogFileLimit = size_t(16) << 20;
constexpr size_t kDebugLogLineLimit = 4096;
extern size_t DebugLogFileLimit;
// The room a run is sure to have: a quarter of the limit.
size_t DebugLogRunRoom();
// Back to the sink that writes nothing.
void DebugLogClose();

// Text from a file as a line shows it: a control byte (C0, DEL, a C1 control
// written in UTF-8) or a byte that is no part of a UTF-8 character is
// written as "\x1b" and the like, so a line on a terminal never carries its
// escape codes. Letters of any language stay as they are.
std::string ShowControlBytes(std::string_view text);

// Test hook: every formatted line also goes to `capture` while it is set.
void DebugLogSetCapture(std::function<void(std::string_view)> capture);
