// Whether the programs and files a test needs are there, for the interoperability tests and the
// unit tests alike: under CI (CI=true) a test that misses one fails, elsewhere it is skipped.
#pragma once

#include <string>
#include <vector>

namespace toolcheck {

// The names of those given that are missing: a program looked for on PATH, "python3:NAME" a
// module that /usr/bin/python3 must import, and a path beginning with '/' a file that must exist.
std::vector<std::string> MissingTools(const std::vector<std::string>& tools);
bool OnCi();

// The CPUs this process may run on (its affinity mask), in increasing order.
std::vector<int> AllowedCpus();
// The first count CPUs of AllowedCpus() as a list for taskset ("3,5"); empty when there are
// fewer.
std::string CpuList(size_t count);

}  // namespace toolcheck

// Fails under CI, skips elsewhere, when a tool is missing (GoogleTest's macros, in a test body).
#define REQUIRE_TOOLS(...)                                                                       \
    do {                                                                                         \
        auto missing_ = ::toolcheck::MissingTools({__VA_ARGS__});                                \
        if (!missing_.empty()) {                                                                 \
            if (::toolcheck::OnCi()) FAIL() << "missing tool under CI: " << missing_.front();   \
            GTEST_SKIP() << "missing tool: " << missing_.front();                                \
        }                                                                                        \
    } while (0)
