// The manual page and the bash completion against the built program: every command, option and
// exit status that --help names, and every environment variable the tool reads, is documented,
// and the completion offers every command and option.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "ToolTestSupport.h"

namespace {

struct Output {
    int status = -1;
    std::string text;
};

// Runs a shell command; its standard output (and standard error when asked).
Output Capture(const std::string& command, bool withErrors = false) {
    Output out;
    FILE* pipe = popen((command + (withErrors ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.text.append(buffer, got);
    int status = pclose(pipe);
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

const std::string kTool = std::string(ZAMPDF_BIN_DIR) + "/zampdf";
const std::string kManPage = std::string(ZAMPDF_SOURCE_DIR) + "/tools/zampdf/doc/zampdf.1";
const std::string kCompletion = std::string(ZAMPDF_SOURCE_DIR) + "/tools/zampdf/doc/zampdf.bash";

// The roff source as plain text: escaped dashes as dashes, font changes removed.
std::string ManText() {
    std::string source = ReadText(kManPage);
    std::string text;
    for (size_t i = 0; i < source.size(); ++i) {
        if (source[i] == '\\' && i + 1 < source.size()) {
            char next = source[i + 1];
            if (next == '-') {
                text += '-';
                ++i;
                continue;
            }
            if (next == 'f' && i + 2 < source.size()) {
                i += 2;
                continue;
            }
        }
        text += source[i];
    }
    return text;
}

// The lines of one section (from ".SH NAME" to the next ".SH").
std::string ManSection(const std::string& man, const std::string& name) {
    size_t start = man.find("\n.SH " + name + "\n");
    if (start == std::string::npos) return std::string();
    start += 5 + name.size() + 1;
    size_t end = man.find("\n.SH ", start);
    return man.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::set<std::string> Commands(const std::string& help) {
    std::set<std::string> commands;
    static const std::regex line(R"((^|\n)[ \t]*(usage:[ \t]*)?zampdf[ \t]+([a-z][a-z0-9-]*))");
    for (auto it = std::sregex_iterator(help.begin(), help.end(), line); it != std::sregex_iterator(); ++it)
        commands.insert((*it)[3]);
    return commands;
}

// Every option of zampdf spelled in a text: "--word" or "-x" at the start of a word, unless the
// word before it is another program's name ("runs qpdf --check").
std::set<std::string> Options(const std::string& text) {
    const std::set<std::string> commands = Commands(text);
    std::set<std::string> options;
    static const std::regex option(R"((^|[\s\[|,(])(--[a-z][a-z0-9-]*|-[A-Za-z])(?=[\s\]|,)=.]|$))");
    static const std::regex program(R"((^|\s)([a-z][a-z0-9]*)[ \t]+$)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it) {
        const size_t at = static_cast<size_t>(it->position(2));
        const size_t lineStart = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
        const std::string before = text.substr(lineStart, at - lineStart);
        std::smatch word;
        if (std::regex_search(before, word, program) && word[2] != "zampdf" && !commands.count(word[2])) continue;
        options.insert((*it)[2]);
    }
    return options;
}

bool HasWord(const std::string& text, const std::string& word) {
    return std::regex_search(text, std::regex("(^|[^A-Za-z0-9-])" + std::regex_replace(word, std::regex("-"), "\\-") +
                                              "($|[^A-Za-z0-9-])"));
}

// The help of the whole program and of each command, as far as the program has one.
std::string AllHelp() {
    Output help = Capture(Quoted(kTool) + " --help");
    EXPECT_EQ(help.status, 0);
    std::string all = help.text;
    for (const std::string& command : Commands(help.text)) {
        for (const std::string& ask : {command + " --help", "help " + command}) {
            Output more = Capture(Quoted(kTool) + " " + ask);
            if (more.status == 0 && more.text != help.text) all += "\n" + more.text;
        }
    }
    return all;
}

TEST(ManualPage, NamesEveryCommandAndOptionOfTheHelp) {
    const std::string help = AllHelp();
    const std::string man = ManText();
    ASSERT_FALSE(man.empty()) << kManPage;
    const std::set<std::string> commands = Commands(help);
    ASSERT_TRUE(commands.count("create") && commands.count("demo")) << help;
    const std::string section = ManSection(man, "COMMANDS");
    for (const std::string& command : commands)
        EXPECT_TRUE(std::regex_search(section, std::regex("(^|\n)\\.SS \"?" + command + "( |\"|\n)")))
            << "no .SS " << command << " under COMMANDS in zampdf.1";
    const std::set<std::string> options = Options(help);
    ASSERT_TRUE(options.count("--help") && options.count("--version")) << help;
    const std::string optionText = ManSection(man, "OPTIONS") + ManSection(man, "COMMANDS");
    for (const std::string& option : options)
        EXPECT_TRUE(HasWord(optionText, option)) << option << " of --help is not in zampdf.1";
}

TEST(ManualPage, NamesEveryExitStatusOfTheHelp) {
    const std::string help = Capture(Quoted(kTool) + " --help").text;
    std::smatch found;
    ASSERT_TRUE(std::regex_search(help, found, std::regex(R"(Exit status:([\s\S]*))"))) << help;
    const std::string statuses = found[1];
    std::set<std::string> codes;
    static const std::regex code(R"((^|[\s:,;])(\d+)\s+[a-z])");
    for (auto it = std::sregex_iterator(statuses.begin(), statuses.end(), code); it != std::sregex_iterator(); ++it)
        codes.insert((*it)[2]);
    ASSERT_GE(codes.size(), 2u) << statuses;
    const std::string section = ManSection(ManText(), "EXIT STATUS");
    for (const std::string& value : codes)
        EXPECT_TRUE(std::regex_search(section, std::regex("(^|\n)\\.B " + value + "\n")))
            << "exit status " << value << " is not under EXIT STATUS in zampdf.1";
}

TEST(ManualPage, NamesEveryEnvironmentVariableTheProgramReads) {
    // The program's own sources and those of the driver and the host libraries it loads.
    Output uses = Capture("cd " + Quoted(ZAMPDF_SOURCE_DIR) +
                          " && grep -rhoE --include='*.cpp' --include='*.h' 'getenv *\\( *\"[A-Za-z_0-9]+\"'"
                          " tools/zampdf platform support pdf handle reader writer driver host");
    std::set<std::string> variables;
    static const std::regex name(R"re("([A-Za-z_0-9]+)")re");
    for (auto it = std::sregex_iterator(uses.text.begin(), uses.text.end(), name); it != std::sregex_iterator(); ++it)
        variables.insert((*it)[1]);
    ASSERT_TRUE(variables.count("TMPDIR")) << "the scan of the sources found no getenv: " << uses.text;
    const std::string section = ManSection(ManText(), "ENVIRONMENT");
    for (const std::string& variable : variables)
        EXPECT_TRUE(std::regex_search(section, std::regex("(^|\n)\\.B " + variable + "\n")))
            << variable << " is read by the program or the driver but not under ENVIRONMENT in zampdf.1";
}

TEST(ManualPage, FormatsWithoutWarnings) {
    if (Capture("command -v groff").status != 0) {
        if (std::getenv("CI")) FAIL() << "groff is missing";
        GTEST_SKIP() << "groff is not installed";
    }
    Output lint = Capture("groff -man -Tutf8 -ww -z " + Quoted(kManPage), true);
    EXPECT_EQ(lint.status, 0);
    EXPECT_EQ(lint.text, "") << "groff warnings";
}

// The words bash offers after the given command line (the last word is the one completed).
std::set<std::string> Completions(const std::string& line, const std::string& folder = ".") {
    const std::string script = "shopt -s extglob; source " + Quoted(kCompletion) +
                               "; cd " + Quoted(folder) + " || exit 9; COMP_LINE=" + Quoted(line) +
                               "; read -ra COMP_WORDS <<< \"$COMP_LINE\"; [[ $COMP_LINE == *' ' ]] && "
                               "COMP_WORDS+=(''); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _zampdf; "
                               "printf '%s\\n' \"${COMPREPLY[@]}\"";
    Output out = Capture("bash -c " + Quoted(script), true);
    EXPECT_EQ(out.status, 0) << out.text;
    std::set<std::string> words;
    std::istringstream lines(out.text);
    for (std::string word; std::getline(lines, word);)
        if (!word.empty()) words.insert(word);
    return words;
}

TEST(BashCompletion, OffersTheCommandsAndOptionsOfTheHelp) {
    const std::string help = AllHelp();
    EXPECT_EQ(Completions("zampdf "), Commands(help));
    EXPECT_EQ(Completions("zampdf --quiet "), Commands(help)) << "an option before the command";
    if (Commands(help).count("help")) {
        EXPECT_EQ(Completions("zampdf help "), Commands(help));
    }
    std::set<std::string> offered;
    for (const std::string& command : Commands(help)) {
        std::set<std::string> words = Completions("zampdf " + command + " -");
        offered.insert(words.begin(), words.end());
    }
    for (const std::string& option : Options(help)) EXPECT_TRUE(offered.count(option)) << option;
    EXPECT_EQ(Completions("zampdf create --t"), (std::set<std::string>{"--title"}));
}

TEST(BashCompletion, OffersFilesByCommand) {
    zampdf::testing::TempDir dir;
    for (const char* name : {"scan.tif", "photo.jpg", "notes.txt", "old.pdf"})
        zampdf::testing::WriteFile(dir.file(name), {});
    ASSERT_EQ(Capture("mkdir " + Quoted(dir.file("pages"))).status, 0);
    EXPECT_EQ(Completions("zampdf create ", dir.path()),
              (std::set<std::string>{"scan.tif", "photo.jpg", "old.pdf", "pages"}));
    EXPECT_EQ(Completions("zampdf demo ", dir.path()), (std::set<std::string>{"pages"}));
    EXPECT_EQ(Completions("zampdf create out.pdf --dpi 3", dir.path()), (std::set<std::string>{"300"}));
    EXPECT_TRUE(Completions("zampdf create out.pdf --title ", dir.path()).empty());
}

}  // namespace
