#pragma once

// Standard output carries each command's result, so losing any of it is a failure, as in
// the GNU tools: a full disk or an I/O error behind `>` must not pass for success.

#include <string>

namespace cli {

// Flushes standard output, keeping the system's reason should it fail: the C library
// forgets it once it has thrown the unwritten bytes away.
void FlushOutput();

// Flushes standard output. Returns `status` when everything printed reached it, or when
// its reader closed its end early (`| head`), wanting no more. Otherwise says on standard
// error that the output was lost and why, and returns 1 — unless `written` names the file
// the command wrote all the same: then the loss is a warning and `status` stands, since
// the exit status tells what became of that file.
int Finished(int status, const std::string& written = {});

}  // namespace cli
