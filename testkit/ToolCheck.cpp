/*
 * Answers whether what a test needs is there, asking the system afresh on each call. MissingTools
 * puts each name through Present, which looks up an absolute path itself and hands a program or
 * Python module to a shell in text escaped by Quoted. CpuList formats what AllowedCpus reads from
 * the kernel, so a failed affinity query ends as an empty string.
 */
#include "ToolCheck.h"

#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace toolcheck {
namespace {

// Wraps text as one single-quoted shell word; a quote inside closes the word, adds an escaped
// quote and reopens it, so it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

bool Present(const std::string& tool) {
    const std::string kModule = "python3:";
    // An absolute path only has to exist; F_OK does not ask whether it can be run.
    if (!tool.empty() && tool[0] == '/') return access(tool.c_str(), F_OK) == 0;
    const bool module = tool.compare(0, kModule.size(), kModule) == 0;
    const std::string probe = module ? "/usr/bin/python3 -c " + Quoted("import " + tool.substr(kModule.size()))
                                     : "command -v " + Quoted(tool);
    // Quoted a second time because system() already runs a shell, which must pass the whole probe,
    // redirections included, to the inner sh as one argument.
    return std::system(("sh -c " + Quoted(probe + " >/dev/null 2>&1")).c_str()) == 0;
}

}  // namespace

std::vector<std::string> MissingTools(const std::vector<std::string>& tools) {
    std::vector<std::string> missing;
    for (const std::string& tool : tools)
        if (!Present(tool)) missing.push_back(tool);
    return missing;
}

bool OnCi() {
    const char* ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}

std::vector<int> AllowedCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    return cpus;
}

std::string CpuList(size_t count) {
    const std::vector<int> cpus = AllowedCpus();
    if (count == 0 || cpus.size() < count) return "";
    std::string list;
    for (size_t i = 0; i < count; ++i) list += (i ? "," : "") + std::to_string(cpus[i]);
    return list;
}

}  // namespace toolcheck
