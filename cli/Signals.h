#pragma once

// Every signal whose default would end the process mid-job (a hangup, Ctrl-C, Ctrl-\,
// SIGTERM, a timer, a CPU limit...) instead stops a running job at its next block, so that
// the output it was writing is thrown away and no partial file is left under any name.
// SIGPIPE and SIGXFSZ that the kernel raises for one of our own writes are no stop: the
// write fails (EPIPE, EFBIG) and whoever made it decides, so that a closed standard error
// never decides what becomes of the output.

namespace cli {

void CatchStopSignals();
// The signal that asked to stop, 0 while none has.
int StopSignal();

}  // namespace cli
