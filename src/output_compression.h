// -crx and -gz: the observation file written in Compact RINEX (named .crx instead of .obs, long
// names _MO.crx), every output file gzip-compressed (".gz" appended).
#pragma once

#include <string>

#include "data_type.h"

void Compress_enable_crx();
void Compress_enable_gz();
S16 Compress_crx();
S16 Compress_gz();

// The name of an output under the options: the observation file's ".obs" or ".rnx" becomes
// ".crx" with -crx, and every name gets ".gz" with -gz.
std::string Compress_output_name(const std::string& name, bool observation);

// Worker threads of a gzip-compressed file: the processors the process may use beyond the two the
// conversion and the observation file's writer thread use (none with two or fewer).
unsigned Compress_gzip_threads();

void Compress_reset();
