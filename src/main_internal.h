// Shared between the files of the main unit only: the run sequence (main.cpp), the framing of
// the raw log (main_framing.cpp) and the block reader with its progress line
// (main_block_reader.cpp).
#pragma once

#include <cstddef>

// The progress line of one run on standard error: begun before the log is read (path gives its
// size), advanced by the block reader, erased before the statistics are printed. Erasing twice
// is harmless.
void progress_begin(const char* path);
void progress_end();
