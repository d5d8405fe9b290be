// Run control: command line, run sequence and the framing of the raw log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "data_type.h"

// Process exit statuses.
constexpr int EXIT_STATUS_OK = 0;       // complete run, or the help text or the version
constexpr int EXIT_STATUS_FAILURE = 1;  // a file could not be used, read, created or written
constexpr int EXIT_STATUS_USAGE = 2;    // no argument, an unknown option or an option value refused
// SIGINT and SIGTERM end a run with 128 and the signal's number (output_staging.h).
constexpr int EXIT_STATUS_SIGINT = 130;
constexpr int EXIT_STATUS_SIGTERM = 143;

// The whole program: options, conversion of one log, exit status.
int Main_run(int argc, char** argv);

// Scans the raw log from its current position to its end (or the epoch limit), dispatches every
// frame whose checksum matches and prints the parse statistics.
// Returns the number of frame starts found (the "total header number").
U32 parsing_raw_file_and_put_obs_nav_record(std::FILE* fp_raw);
U08 calculate_checksum(const U08* buf, int len);

// The progress line drawn on standard error during a long conversion (when standard error is a
// terminal): bytes read of the log's size, or bytes read alone when the size is unknown (0).
// Writes at most cap - 1 characters and a terminating NUL; returns the number of characters.
std::size_t Main_format_progress(char* out, std::size_t cap, std::uint64_t done,
                                 std::uint64_t total);
