// Outputs replaced only by a whole run: every output file of a run is written under a temporary
// name of its own in the folder of its final name and renamed over the final name only when the
// run has succeeded. On a failure, SIGINT or SIGTERM the temporaries are removed, so that an
// earlier file of a final name stays as it was and no half-written file is ever left under it.
// Two runs writing the same names at once each write their own temporaries: each final file is
// whole, the later rename wins.
#pragma once

#include <string>

#include "data_type.h"

// The file a final name stands for: a symbolic link followed to its target (through any number
// of links, up to the system's limit), so that the temporary lies beside the file that is
// replaced and the link stays a link.
std::string Stage_resolve_link(const std::string& final_name);

// A run of the program begins: the outputs staged from now on get temporaries (until the
// commit or the discard). Without it (the writers' units driven alone) every output is written
// directly under its final name.
void Stage_begin_run();

// Stages one output: *write_name_p gets the name to create and write. That is a new temporary
// beside the final file; or, when the final name exists and is no regular file (a device such as
// /dev/null, a pipe), the final name itself, written directly as it is. 0, with errno set, when
// no temporary can be created there.
S16 Stage_output(const std::string& final_name, std::string* write_name_p);

// Gives a staged output another final name before the commit (a name known only at the end of
// the run, such as a long file name). 0 when final_name is no staged output (it was written
// directly) or the new name does not fit.
S16 Stage_set_final_name(const std::string& final_name, const std::string& new_final_name);

// Removes a staged output before the end of the run (its temporary, named write_name, is
// deleted; the commit leaves its final name alone). 0 when write_name is no staged temporary.
S16 Stage_drop(const std::string& write_name);

// A folder created for the outputs: removed again (when still empty) if the run fails.
void Stage_note_created_folder(const std::string& path);

// The run succeeded: renames every temporary over its final name, in the order staged. 0 when a
// rename failed; that one and the ones after it are removed, and each failure has been reported
// with the system's reason on standard error.
S16 Stage_commit();
// The run failed: removes every temporary (and a folder created for them).
void Stage_discard();

// From here until Stage_restore_signals, SIGINT and SIGTERM remove the temporaries, print one
// line on standard error and end the process with 130 and 143 (128 and the signal's number, as a
// shell reports a process the signal ended).
void Stage_catch_signals();
void Stage_restore_signals();

// One line on standard error: "convert_veltrox_raw: WHAT NAME: REASON", REASON the system's text
// for errnum.
void Stage_report_error(const char* what, const std::string& name, int errnum);

// One line on standard error for a file the run refuses: "convert_veltrox_raw: NAME: WHY".
void Stage_report_refusal(const std::string& name, const char* why);

// Forgets every output staged (removing nothing), as at program start.
void Stage_reset();
