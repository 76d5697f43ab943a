/*
 * Gathers the records returned by the command functions into one table, built on the first call
 * and shared by every later caller.
 */
#include "CommandTable.h"

namespace zampdf {

const std::vector<const Command*>& CommandTable() {
    static const std::vector<const Command*> table = {
        &CreateCommand(),
        &DemoCommand(),
        &ExtractCommand(),
        &FormatsCommand(),
        &InfoCommand(),
        &AppendCommand(),
        &ReplaceCommand(),
        &DeleteCommand(),
        &MoveCommand(),
    };
    return table;
}

}  // namespace zampdf
