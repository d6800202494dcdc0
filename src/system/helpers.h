// The program's helpers (mxq-saver, mxq-idle): found beside the running program (a build) or in
// its libexec folder (an install), and run in its place.
#pragma once

#include <string>

namespace mxq {

// The helper's path; empty when there is none.
std::string HelperPath(const char* name);
// The program mxq from a helper's place: beside it (a build) or in the install's bin folder;
// empty when there is none.
std::string ProgramPath();

// Replaces the process with the helper, run with the same arguments; returns when there is none.
void ExecHelper(const char* name, char** argv);

}  // namespace mxq
