#include "Program.h"

#include <csignal>
#include <cstdio>

#include "CommandTable.h"
#include "Messages.h"

namespace zampdf {

int Run(const std::vector<std::string>& args) {
    const std::vector<const Command*>& table = CommandTable();
    Invocation invocation;
    std::string error;
    if (!ParseCommandLine(args, table, &invocation, &error)) {
        Message(error);
        std::fputs(UsageText(table, invocation.command).c_str(), stderr);
        return kExitUsage;
    }
    switch (invocation.action) {
    case Invocation::Action::kHelp: {
        const std::string text =
            invocation.command ? CommandHelpText(*invocation.command) : ProgramHelpText(table);
        std::fputs(text.c_str(), stdout);
        return kExitOk;
    }
    case Invocation::Action::kVersion: std::printf("zampdf %s\n", ZAMPDF_VERSION_TEXT); return kExitOk;
    case Invocation::Action::kRun: break;
    }
    // Past a file-size limit (ulimit -f) a write fails with EFBIG, reported and cleaned up by
    // the command like a full disk, instead of the signal ending the process mid-file.
    std::signal(SIGXFSZ, SIG_IGN);
    return invocation.command->run(invocation.arguments);
}

}  // namespace zampdf
