// The command line of the tool: `zampdf [COMMON OPTIONS] COMMAND [OPERANDS AND OPTIONS]`.
//
// Each command is described by one `Command` record: its name, operands, texts for --help, the
// options it takes and the function that runs it. The records are listed in one table
// (CommandTable.cpp); the parser, the usage lines and the help texts all come from that table, so a
// new command is one record and one line in the table.
//
// Parsing rules, the same for every command:
// - options may come before or after the operands; "--" ends the options, so that every later
//   argument is an operand even when it starts with '-';
// - "-" alone is an operand (standard input or output, for the commands that take it);
// - an option with a value takes it as "--name=VALUE" or as the next argument "--name VALUE";
// - a switch given twice is the same as once; an option with a value given twice keeps both
//   values in order (Arguments::values), and Arguments::value gives the last one;
// - before the command's name only the common options are known (--help, --version, --quiet,
//   --verbose); after it, the common options and the command's own.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace zampdf {

// kExitBusy: an edit found its file being written by another program for all of --wait.
enum ExitCode { kExitOk = 0, kExitUsage = 1, kExitDriver = 2, kExitBusy = 3 };

struct OptionSpec {
    const char* name;       // "--title"
    const char* shortName;  // "-q", or nullptr
    const char* valueName;  // "T" for an option that takes a value; nullptr for a switch
    const char* help;       // one or more lines for --help, without the option's name
    // Checks a value when the option is parsed: false with *error set (a sentence without the
    // option's name) refuses it as a usage error. nullptr: any value.
    bool (*checkValue)(const std::string& value, std::string* error) = nullptr;
};

// The operands and options of one command as given.
class Arguments {
public:
    const std::vector<std::string>& operands() const { return m_operands; }
    // A switch or an option with a value that was given at least once.
    bool has(const std::string& name) const;
    // The last value of an option, or fallback when it was not given.
    std::string value(const std::string& name, const std::string& fallback = std::string()) const;
    // Every value of an option, in the order given.
    std::vector<std::string> values(const std::string& name) const;

    bool quiet() const { return has("--quiet"); }
    bool verbose() const { return has("--verbose") && !quiet(); }

    // Used by the parser and by tests.
    void addOperand(std::string operand) { m_operands.push_back(std::move(operand)); }
    void addOption(std::string name, std::string value = std::string()) {
        m_options.emplace_back(std::move(name), std::move(value));
    }

private:
    std::vector<std::string> m_operands;
    std::vector<std::pair<std::string, std::string>> m_options;  // name, value ("" for a switch)
};

constexpr size_t kAnyNumber = static_cast<size_t>(-1);

struct Command {
    const char* name;         // "create"
    const char* synopsis;     // the operands and options after the name: "OUT.pdf INPUT... [options]"
    const char* summary;      // one line for the list of commands
    const char* description;  // the paragraphs of `zampdf help NAME`, before the options
    std::vector<OptionSpec> options;
    size_t minOperands;
    size_t maxOperands;  // kAnyNumber: no limit
    // Runs the command; messages go to stderr; returns the exit code.
    int (*run)(const Arguments& arguments);
    // Checks what the option records cannot (how operands and options go together): false with
    // *error set is a usage error. nullptr: nothing more to check.
    bool (*check)(const Arguments& arguments, std::string* error) = nullptr;
};

// The options every command takes.
const std::vector<OptionSpec>& CommonOptions();

// What the command line asks for.
struct Invocation {
    enum class Action { kRun, kHelp, kVersion };
    Action action = Action::kRun;
    const Command* command = nullptr;  // Run; Help: the command asked about, or nullptr for all
    Arguments arguments;
};

// False with a message on a usage error; *invocation->command is then the command whose usage
// should be shown, when one was named. args excludes the program name.
bool ParseCommandLine(const std::vector<std::string>& args, const std::vector<const Command*>& table,
                      Invocation* invocation, std::string* error);

// "usage: zampdf create OUT.pdf INPUT... [options]" for one command, or every usage line.
std::string UsageText(const std::vector<const Command*>& table, const Command* command);
// The help of one command: usage, description, its options and the common ones.
std::string CommandHelpText(const Command& command);
// The help of the program: what it is, every command with its summary, the common options.
std::string ProgramHelpText(const std::vector<const Command*>& table);

}  // namespace zampdf
