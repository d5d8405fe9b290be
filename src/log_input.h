// The bytes of the raw log as the framing reads them: a plain log as it lies in the file, a
// gzip-compressed one (loggers store their logs so) decompressed as it is read. A log is taken as
// compressed when it starts with the gzip magic bytes or when its name ends in ".gz"; several
// gzip members one after the other read as one log, as gzip -d reads them. Corrupt compressed
// data ends the log like a read error; a compressed log that stops before its end (a logger
// stopped mid-stream) gives what it holds, with one warning when the run ends.
#pragma once

#include <cstddef>
#include <cstdio>

#include "data_type.h"

// The log of this run, by its name ("-" or null for a log without a name).
void Log_input_begin(const char* path);

// Starts the log again from the file's current position (a new pass over the same log).
void Log_input_restart();

// Reads up to cap bytes of the log into dst; returns how many, 0 at the end of the log or after
// an error. *file_bytes gets the number of bytes read from the file itself.
std::size_t Log_input_read(std::FILE* fp, U08* dst, std::size_t cap, std::size_t* file_bytes);

// Whether the log is being decompressed.
S16 Log_input_is_compressed();

// What is wrong with the compressed data a pass met ("corrupt compressed data"), null when
// nothing is: the run counts it as a read error.
const char* Log_input_error();

// The end of the run's input: prints the warning of a compressed log that stopped before its end
// (or that had bytes after its end) on standard error, and lets go of the inflater.
void Log_input_finish();

void Log_input_reset();
