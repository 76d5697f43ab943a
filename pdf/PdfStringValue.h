// The bytes a PDF string stands for: a hexadecimal string decoded, a literal string with its
// escape sequences and line ends interpreted.
#pragma once

#include <string>

class PdfString;

std::string StringBytes(const PdfString& string);

// The stored text of a hexadecimal string (between its angle brackets) as bytes: two digits a
// byte, whitespace (space, LF, CR, TAB, FF) skipped, a last digit without its pair taken as
// followed by 0. Other characters are not rejected: they count with their own code.
std::string HexStringBytes(const std::string& text);

// The stored text of a literal string (between its parentheses) as bytes: \n \r \t \b \f \( \)
// \\ and octal \ddd escapes, a backslash before a line end joins the lines, any other backslash
// is dropped, and every line end (CR, CR LF, LF) becomes one LF.
std::string LiteralStringBytes(const std::string& text);
