// `zuvo-preview run`: the real program on the simulated desktop, in virtual
// time, driven period by period from the message loop's idle hook.
#pragma once

#include "options.h"

namespace preview {

// Runs RunApp on a fresh simulated desktop as the options say, then writes
// the outputs they ask for. Throws InputError for a bad script, RunError
// when the program or an output fails and Interrupted when a signal asks to
// stop between periods; nothing is written then.
void RunPreview(const RunOptions& options);

}  // namespace preview
