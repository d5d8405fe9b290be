// Tracking plot ("-plot FILE"): an SVG picture of the written epochs, one row per satellite in
// a colour scale of C/N0 with the loss-of-lock epochs marked, and below it the number of
// satellites per epoch of each constellation.
#pragma once

#include <string>

#include "data_type.h"

// The value of "-plot": the picture's file name, taken as it is. 0, with one line on standard
// error, when the option came without one (value null) or the name lies in no existing folder
// (or is a folder); 1 otherwise.
S16 Plot_set_file(const char* plot_path);
// Before any file is created: 0 (and a message) when the picture's name is the log itself or
// the name of the observation or navigation file of the log log_name; 1 otherwise.
S16 Plot_check_name(const char* log_name);
// Before the log is read: when a picture was asked for, creates its file under a temporary name
// (output_staging.h) and switches the plot on; log_name titles the picture. 0 (and a message)
// when the file cannot be created; 1 otherwise.
S16 Plot_open(const char* log_name);
S16 Plot_is_enabled();
// One written epoch, read from the store before it is emptied.
void Plot_add_epoch();
// Writes the picture and closes its file; 1 on success, 0 (and a message) when writing failed.
// Nothing happens, with 1, when the plot is off.
S16 Plot_write();
// The picture as Plot_write would write it (for tests).
std::string Plot_render();
// Closes the file if open and returns to the state at program start.
void Plot_reset();
