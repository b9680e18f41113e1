#pragma once

// SIGINT and SIGTERM stop a running job at its next block instead of killing the process,
// so that the output it was writing is thrown away and no partial file is left.

namespace cli {

void CatchStopSignals();
// The signal that asked to stop, 0 while none has.
int StopSignal();

}  // namespace cli
