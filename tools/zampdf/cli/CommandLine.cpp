/*
 * Turns the program's arguments into an Invocation and writes the usage and help texts from the
 * same tables of commands and options. Parsing is one pass from left to right: the first operand
 * selects the command, whose options are known only from there on, and each option is stored under
 * its full name for later lookup. Requests for help or the version are acted on only after the
 * pass, before the operands are counted, so a faulty option is still reported first.
 */
#include "CommandLine.h"

#include <cstring>

namespace zampdf {

bool Arguments::has(const std::string& name) const {
    for (const auto& option : m_options)
        if (option.first == name) return true;
    return false;
}

// Searched from the back: of an option given more than once the last one wins, while values()
// gives them all in the order of the command line.
std::string Arguments::value(const std::string& name, const std::string& fallback) const {
    for (auto it = m_options.rbegin(); it != m_options.rend(); ++it)
        if (it->first == name) return it->second;
    return fallback;
}

std::vector<std::string> Arguments::values(const std::string& name) const {
    std::vector<std::string> values;
    for (const auto& option : m_options)
        if (option.first == name) values.push_back(option.second);
    return values;
}

// Built once and kept for the whole run, since FindOption hands out pointers into it. The third
// field, the value's name, is null here: none of these takes a value.
const std::vector<OptionSpec>& CommonOptions() {
    static const std::vector<OptionSpec> options = {
        {"--quiet", "-q", nullptr, "no warnings and no progress line"},
        {"--verbose", nullptr, nullptr, "also tell how each page is carried and what is skipped"},
        {"--help", "-h", nullptr, "this help"},
        {"--version", "-v", nullptr, "the version"},
    };
    return options;
}

namespace {

const OptionSpec* FindOption(const std::vector<OptionSpec>& options, const std::string& name) {
    for (const OptionSpec& option : options)
        if (name == option.name || (option.shortName && name == option.shortName)) return &option;
    return nullptr;
}

const Command* FindCommand(const std::vector<const Command*>& table, const std::string& name) {
    for (const Command* command : table)
        if (name == command->name) return command;
    return nullptr;
}

// Options of a command: the common ones first, then its own.
const OptionSpec* FindAnyOption(const Command* command, const std::string& name) {
    // A common option hides one of the same name in the command; without a command only the common
    // ones are known.
    const OptionSpec* option = FindOption(CommonOptions(), name);
    if (!option && command) option = FindOption(command->options, name);
    return option;
}

std::string OptionLabel(const OptionSpec& option) {
    std::string label = option.name;
    if (option.valueName) label += std::string(" ") + option.valueName;
    if (option.shortName) label += std::string(", ") + option.shortName;
    return label;
}

// Sets the help beside the label in a column that starts after 22 characters. "  --quiet, -q" has
// 13 and is padded with 9 spaces; a label of 22 or more gets a line of its own and its help starts
// below. Each newline inside the help begins another indented line.
void AppendOptions(const std::vector<OptionSpec>& options, std::string* text) {
    for (const OptionSpec& option : options) {
        std::string label = "  " + OptionLabel(option);
        const char* help = option.help;
        bool first = true;
        while (*help || first) {
            const char* end = std::strchr(help, '\n');
            size_t length = end ? static_cast<size_t>(end - help) : std::strlen(help);
            std::string line = first ? label : std::string();
            if (line.size() < 22)
                line.resize(22, ' ');
            else if (first) {
                *text += line + "\n";
                line.assign(22, ' ');
            }
            *text += line + std::string(help, length) + "\n";
            first = false;
            help += length;
            if (*help == '\n') ++help;
        }
    }
}

}  // namespace

bool ParseCommandLine(const std::vector<std::string>& args, const std::vector<const Command*>& table,
                      Invocation* invocation, std::string* error) {
    *invocation = Invocation();
    bool help = false;
    bool version = false;
    bool optionsEnded = false;
    bool helpCommand = false;  // `zampdf help [COMMAND]`
    const Command* command = nullptr;
    Arguments& arguments = invocation->arguments;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone - is an operand, and after -- everything is, even the command's name if it has
        // not come yet.
        const bool isOption = !optionsEnded && arg.size() >= 2 && arg[0] == '-';
        if (!isOption) {
            // Once a command is chosen, the word help is a plain operand like the rest; after help
            // itself, the next operand is the command to explain, looked up after the loop.
            if (command || helpCommand) {
                arguments.addOperand(arg);
                continue;
            }
            if (arg == "help") {
                helpCommand = true;
                continue;
            }
            command = FindCommand(table, arg);
            if (!command) {
                *error = "unknown command '" + arg + "'";
                return false;
            }
            invocation->command = command;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = arg;
        std::string value;
        bool hasValue = false;
        const size_t equals = arg.find('=');
        // Only long options are split, at the first =: --name=a=b has the value a=b. hasValue
        // tells --name= from --name, which takes the next argument.
        if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            hasValue = true;
        }
        const OptionSpec* option = FindAnyOption(command, name);
        if (!option) {
            // Before the command only common options are known. If some command has this one, the
            // message says where it belongs, naming the first such command in the table.
            if (!command && !helpCommand) {
                for (const Command* other : table)
                    if (FindOption(other->options, name)) {
                        *error = name + " belongs after the command's name (zampdf " + other->name + " ... " +
                                 name + ")";
                        return false;
                    }
            }
            *error = command ? "unknown option " + name + " for " + command->name : "unknown option " + name;
            return false;
        }
        // From here on the full name stands for both spellings, so -h is compared and stored as
        // --help.
        name = option->name;
        if (!option->valueName) {
            if (hasValue) {
                *error = name + " takes no value";
                return false;
            }
            if (name == "--help") help = true;
            if (name == "--version") version = true;
            arguments.addOption(name);
            continue;
        }
        if (!hasValue) {
            if (i + 1 >= args.size()) {
                *error = name + " needs a value";
                return false;
            }
            // The next argument is the value whatever it looks like, even with a leading dash, and
            // the loop does not see it again.
            value = args[++i];
        }
        std::string why;
        if (option->checkValue && !option->checkValue(value, &why)) {
            *error = name + " " + why + ", not '" + value + "'";
            return false;
        }
        arguments.addOption(name, value);
    }
    if (helpCommand) {
        invocation->action = Invocation::Action::kHelp;
        if (!arguments.operands().empty()) {
            invocation->command = FindCommand(table, arguments.operands()[0]);
            if (!invocation->command) {
                *error = "no help for '" + arguments.operands()[0] + "': there is no such command";
                return false;
            }
        }
        return true;
    }
    // Tested before the operands are counted, so help for a command needs none of its operands.
    // With both flags given, help wins over version.
    if (help) {
        invocation->action = Invocation::Action::kHelp;
        return true;
    }
    if (version) {
        invocation->action = Invocation::Action::kVersion;
        return true;
    }
    if (!command) {
        *error = "no command given";
        return false;
    }
    const size_t count = arguments.operands().size();
    if (count < command->minOperands) {
        *error = std::string(command->name) + " needs " + command->synopsis;
        // The synopsis is cut from " [options]" on, so that the message names operands only: "FILE
        // [options]" leaves "needs FILE".
        const size_t options = error->find(" [options]");
        if (options != std::string::npos) error->erase(options);
        return false;
    }
    if (count > command->maxOperands) {
        *error = std::string(command->name) + " takes at most " + std::to_string(command->maxOperands) +
                 (command->maxOperands == 1 ? " operand" : " operands") + ", not " + std::to_string(count);
        return false;
    }
    // Runs last, so the command's own check can count on a permitted number of operands and on
    // option values that passed their checks.
    if (command->check && !command->check(arguments, error)) return false;
    return true;
}

std::string UsageText(const std::vector<const Command*>& table, const Command* command) {
    std::string text;
    const char* lead = "usage: ";
    for (const Command* entry : table) {
        // Compared by address: command must be one of the table's own entries, or no line is
        // written.
        if (command && entry != command) continue;
        text += std::string(lead) + "zampdf " + entry->name + " " + entry->synopsis + "\n";
        lead = "       ";
    }
    if (!command) text += std::string(lead) + "zampdf help [COMMAND] | --help | --version\n";
    return text;
}

std::string CommandHelpText(const Command& command) {
    std::string text = std::string("zampdf ") + command.name + " " + command.synopsis + "\n";
    text += std::string("  ") + command.summary + "\n\n";
    if (*command.description) text += std::string(command.description) + "\n";
    if (!command.options.empty()) {
        text += "Options:\n";
        AppendOptions(command.options, &text);
        text += "\n";
    }
    text += "Common options:\n";
    AppendOptions(CommonOptions(), &text);
    text += "  --                  ends the options: every later argument is an operand\n";
    return text;
}

std::string ProgramHelpText(const std::vector<const Command*>& table) {
    std::string text =
        "zampdf - images to PDF and PDF pages through the zampdf driver (libzampdf.so)\n"
        "\n"
        "zampdf [common options] COMMAND [operands and options]\n"
        "\n"
        "Commands:\n";
    for (const Command* command : table) {
        std::string line = std::string("  ") + command->name;
        // The summaries start at column 12, counted from 0: two spaces and a name of 4 make 6,
        // padded to 12. A name of 10 or more gets one space instead.
        line.resize(line.size() < 12 ? 12 : line.size() + 1, ' ');
        text += line + command->summary + "\n";
        text += std::string(12, ' ') + "zampdf " + command->name + " " + command->synopsis + "\n";
    }
    text +=
        "  help      a command's operands and options in full\n"
        "            zampdf help COMMAND\n"
        "\n"
        "Common options (before or after the command):\n";
    AppendOptions(CommonOptions(), &text);
    text +=
        "  --                  ends the options: every later argument is an operand\n"
        "\n"
        "Messages go to stderr. Exit status: 0 success, 1 usage error or an input that\n"
        "cannot be read or carried, 2 driver error (shown with its code and text).\n";
    return text;
}

}  // namespace zampdf
