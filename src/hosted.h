// The entry of a daemon's saver, shared by mxq and mxq-hosted: the hosted saver without the
// toolkit. mxq hands a hosted run to mxq-hosted, which does not even load the toolkit's
// libraries, and runs it itself where that program is not installed beside it.
#pragma once

#include "system/command_line.h"
#include "system/quit_signals.h"
#include "system/saver_options.h"

namespace mxq {

// Replaces the process with mxq-hosted, run with the same arguments, when it lies beside the
// program (a build) or in its libexec folder (an install); returns when there is none.
void ExecHostedProgram(char** argv);

// Draws in the window the options name until the daemon ends it; the exit code (a run that a
// quit signal ended dies by that signal instead).
int RunHosted(const SaverOptions& options, QuitSignals& quitSignals);

}  // namespace mxq
