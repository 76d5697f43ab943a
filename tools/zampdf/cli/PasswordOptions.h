// The password of an encrypted input: --password TEXT, --password-file FILE or the
// ZAMPDF_PASSWORD environment variable, in that order. The password is never part of a message.
#pragma once

#include <string>

#include "CommandLine.h"
#include "tools/zampdf/driver/Driver.h"
#include "tools/zampdf/pages/Status.h"

namespace zampdf {

OptionSpec PasswordOption();
OptionSpec PasswordFileOption();

// The password asked for, empty when none is: --password's value, else the bytes of
// --password-file without one line end at their end, else ZAMPDF_PASSWORD. An error names the
// file that cannot be read, never its contents.
Status PasswordOf(const Arguments& arguments, std::string* password);

}  // namespace zampdf
