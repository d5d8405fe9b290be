// Run control: command line, run sequence and the framing of the raw log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "data_type.h"

// Process exit statuses.
constexpr int EXIT_STATUS_OK = 0;       // complete run, or the help text
constexpr int EXIT_STATUS_FAILURE = 1;  // a file could not be opened, created or written
constexpr int EXIT_STATUS_USAGE = 2;    // no argument at all, or an option value refused

// The whole program: options, conversion of one log, exit status.
int Main_run(int argc, char** argv);

// Scans the raw log from its current position to its end (or the epoch limit), dispatches every
// frame whose checksum matches and prints the parse statistics.
void parsing_raw_file_and_put_obs_nav_record(std::FILE* fp_raw);
U08 calculate_checksum(const U08* buf, int len);

// The progress line drawn on standard error during a long conversion (when standard error is a
// terminal): bytes read of the log's size, or bytes read alone when the size is unknown (0).
// Writes at most cap - 1 characters and a terminating NUL; returns the number of characters.
std::size_t Main_format_progress(char* out, std::size_t cap, std::uint64_t done,
                                 std::uint64_t total);
