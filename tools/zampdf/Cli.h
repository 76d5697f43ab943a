// The command line: zampdf create OUT.pdf INPUT... and zampdf demo [DIR].
#pragma once

#include <string>
#include <vector>

#include "Driver.h"

namespace zampdf {

enum ExitCode { kExitOk = 0, kExitUsage = 1, kExitDriver = 2 };

struct Options {
    enum class Command { None, Help, Version, Create, Demo };
    Command command = Command::None;
    std::string output;               // create
    std::vector<std::string> inputs;  // create
    std::string directory;            // demo; empty: a new temporary folder
    DocumentInfo info;
    int dpi = 300;
    bool quiet = false;
};

// False with a message on a usage error. args excludes the program name.
bool ParseArguments(const std::vector<std::string>& args, Options* options, std::string* error);

const char* UsageText();
const char* HelpText();

// The commands; each prints its messages on stderr and returns the exit code.
int RunCreate(const Options& options);
int RunDemo(const Options& options);
int Run(const std::vector<std::string>& args);

}  // namespace zampdf
