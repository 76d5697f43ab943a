// The program: the command line parsed against the command table, then the command run.
#pragma once

#include <string>
#include <vector>

namespace zampdf {

// Runs the tool; args excludes the program name. Returns the exit code.
int Run(const std::vector<std::string>& args);

}  // namespace zampdf
