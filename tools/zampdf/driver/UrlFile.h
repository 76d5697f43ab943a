// Documents named by URLs ("http:", "https:", "ftp:"), which the driver's own I/O functions
// read: the tool learns what it needs of such a file through the driver's I/O table, as a host
// without its own URL access would.
#pragma once

#include <string>

#include "tools/zampdf/pages/Status.h"

namespace zampdf {

// Whether the name begins "http:", "https:" or "ftp:", in any case.
bool IsUrlOperand(const std::string& name);

// The text with the user information of every URL in it ("user:password@" after "scheme://")
// replaced by "***@", so that no message or listing shows a password.
std::string WithoutCredentials(const std::string& text);

// The size of the resource and its first bytes (at most headSize), read through the default
// I/O table of a driver document handle.
Status ReadUrlHead(const std::string& url, size_t headSize, long long* size, std::string* head);

}  // namespace zampdf
