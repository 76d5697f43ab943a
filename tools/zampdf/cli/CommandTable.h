// The tool's commands. Each command's file defines its record; the table lists them in the order
// `zampdf --help` shows them. A new command is a record in its own file, a declaration here and
// one line in the table (CommandTable.cpp).
#pragma once

#include <vector>

#include "CommandLine.h"

namespace zampdf {

const Command& CreateCommand();
const Command& DemoCommand();
const Command& ExtractCommand();
const Command& FormatsCommand();
const Command& InfoCommand();
const Command& AppendCommand();
const Command& ReplaceCommand();
const Command& DeleteCommand();
const Command& MoveCommand();

const std::vector<const Command*>& CommandTable();

}  // namespace zampdf
