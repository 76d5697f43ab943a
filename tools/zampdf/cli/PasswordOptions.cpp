/*
 * Defines the two password options and reads the password into the caller's string, which goes
 * through ForgetText before anything is stored in it. The first source present decides, even when
 * it gives an empty password.
 */
#include "PasswordOptions.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zampdf {

OptionSpec PasswordOption() {
    return {"--password", nullptr, "TEXT",
            "the user or owner password of an encrypted file (UTF-8); seen by other\n"
            "users of the machine in the process list: prefer --password-file"};
}

OptionSpec PasswordFileOption() {
    return {"--password-file", nullptr, "FILE", "the password as the contents of FILE, without its last line end"};
}

Status PasswordOf(const Arguments& arguments, std::string* password) {
    ForgetText(password);
    if (arguments.has("--password")) {
        *password = arguments.value("--password");
        return Status::success();
    }
    if (arguments.has("--password-file")) {
        const std::string path = arguments.value("--password-file");
        FILE* file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
        if (!file) return Status::inputError("cannot read the password file " + path + ": " + std::strerror(errno));
        char chunk[256];
        size_t got = 0;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) password->append(chunk, got);
        const bool failed = std::ferror(file) != 0;
        // The compiler may drop a plain memset of a buffer that is not read again; writes through
        // a volatile pointer have to stay, so the password's bytes do not remain on the stack.
        volatile char* wipe = chunk;
        for (size_t i = 0; i < sizeof chunk; ++i) wipe[i] = 0;
        if (file != stdin) std::fclose(file);
        if (failed) {
            ForgetText(password);
            return Status::inputError("cannot read the password file " + path);
        }
        // The order matters: "abc\r\n" loses both characters, while "abc\n\n" loses only the last
        // one.
        if (!password->empty() && password->back() == '\n') password->pop_back();
        if (!password->empty() && password->back() == '\r') password->pop_back();
        return Status::success();
    }
    if (const char* variable = std::getenv("ZAMPDF_PASSWORD")) *password = variable;
    return Status::success();
}

}  // namespace zampdf
