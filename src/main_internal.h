// Shared between the files of the main unit only: the run sequence (main.cpp), the framing of
// the raw log (main_framing.cpp) and the block reader with its progress line
// (main_block_reader.cpp).
#pragma once

#include <cstddef>
#include <cstdio>

#include "data_type.h"

// The progress line of one run on standard error: begun before the log is read (path gives its
// size), advanced by the block reader, erased before the statistics are printed. Erasing twice
// is harmless.
void progress_begin(const char* path);
// The same for a log known by its stream only (the first pass of all-signals mode).
void progress_begin_stream(std::FILE* fp);
void progress_end();

// The frame checksum as calculate_checksum takes it, in the base instruction set whatever the
// processor offers (calculate_checksum takes wider vectors where it has them), for the tests.
U08 Main_checksum_base_set(const U08* buf, int len);

// The first pass of all-signals mode: the log from its current position to its end (or the epoch
// limit), framed as the conversion frames it, every checked frame handed to the signal scan,
// which keeps the number of bytes read for the conversion; then the stream is put back where it
// was. 0 when it cannot be put back (a pipe): the log
// cannot be read twice.
S16 first_pass_over_raw_file(std::FILE* fp_raw);
