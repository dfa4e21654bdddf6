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

// Opens (appends to) a log file as the sink; false when it cannot be opened.
// The file is bounded: it never grows past DebugLogFileLimit bytes (a file
// already that long from earlier runs starts anew), a line repeated word for
// word is written once with a count of its repeats, and a line longer than
// kDebugLogLineLimit is cut there. Once the limit is reached one last line
// says so and later lines are left out of the file.
bool DebugLogOpenFile(const std::string& path);
constexpr size_t kDefaultDebugLogFileLimit = size_t(16) << 20;
constexpr size_t kDebugLogLineLimit = 4096;
extern size_t DebugLogFileLimit;
// Back to the sink that writes nothing.
void DebugLogClose();

// Test hook: every formatted line also goes to `capture` while it is set.
void DebugLogSetCapture(std::function<void(std::string_view)> capture);
