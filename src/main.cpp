// Placeholder: the real unit replaces this file.
#include "main.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

int Main_run(int argc, char** argv) { return {}; }
void parsing_raw_file_and_put_obs_nav_record(std::FILE* fp_raw) {}
U08 calculate_checksum(const U08* buf, int len) { return {}; }
