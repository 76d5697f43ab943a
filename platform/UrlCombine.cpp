// InternetCombineUrl: RFC 3986 reference resolution (the reference's parts where it has them,
// the base's otherwise, the paths merged and their dot segments removed), without any other
// canonicalisation (no escaping, no case folding).
#include <cstring>
#include <string>

#include "platform/Files.h"
#include "platform/Internet.h"

namespace platform {
namespace {

struct UrlParts {
    bool hasScheme = false, hasAuthority = false, hasQuery = false, hasFragment = false;
    std::string scheme, authority, path, query, fragment;
};

bool SchemeCharacter(char c, bool first) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first) return letter;
    return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Splits a reference by the regular expression of RFC 3986, appendix B.
UrlParts Split(const std::string& text) {
    UrlParts parts;
    size_t at = 0;
    size_t colon = text.find(':');
    if (colon != std::string::npos && colon > 0) {
        bool scheme = true;
        for (size_t i = 0; i < colon && scheme; ++i) scheme = SchemeCharacter(text[i], i == 0);
        if (scheme && text.find_first_of("/?#") > colon) {
            parts.hasScheme = true;
            parts.scheme = text.substr(0, colon);
            at = colon + 1;
        }
    }
    if (text.compare(at, 2, "//") == 0) {
        size_t end = text.find_first_of("/?#", at + 2);
        if (end == std::string::npos) end = text.size();
        parts.hasAuthority = true;
        parts.authority = text.substr(at + 2, end - at - 2);
        at = end;
    }
    size_t end = text.find_first_of("?#", at);
    if (end == std::string::npos) end = text.size();
    parts.path = text.substr(at, end - at);
    at = end;
    if (at < text.size() && text[at] == '?') {
        end = text.find('#', at);
        if (end == std::string::npos) end = text.size();
        parts.hasQuery = true;
        parts.query = text.substr(at + 1, end - at - 1);
        at = end;
    }
    if (at < text.size() && text[at] == '#') {
        parts.hasFragment = true;
        parts.fragment = text.substr(at + 1);
    }
    return parts;
}

// The path with its "." and ".." segments removed, as reference resolution does: ".." takes away
// the segment before it, and never climbs above the root.
std::string RemoveDotSegments(std::string input) {
    std::string output;
    while (!input.empty()) {
        if (input.compare(0, 3, "../") == 0) {
            input.erase(0, 3);
        } else if (input.compare(0, 2, "./") == 0) {
            input.erase(0, 2);
        } else if (input.compare(0, 3, "/./") == 0) {
            input.erase(0, 2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.compare(0, 4, "/../") == 0 || input == "/..") {
            input = input.size() == 3 ? std::string("/") : input.substr(3);
            size_t slash = output.rfind('/');
            output.erase(slash == std::string::npos ? 0 : slash);
        } else if (input == "." || input == "..") {
            input.clear();
        } else {
            size_t next = input.find('/', input[0] == '/' ? 1 : 0);
            if (next == std::string::npos) next = input.size();
            output += input.substr(0, next);
            input.erase(0, next);
        }
    }
    return output;
}

std::string Merge(const UrlParts& base, const std::string& path) {
    if (base.hasAuthority && base.path.empty()) return "/" + path;
    size_t slash = base.path.rfind('/');
    return slash == std::string::npos ? path : base.path.substr(0, slash + 1) + path;
}

std::string Join(const UrlParts& parts) {
    std::string text;
    if (parts.hasScheme) text += parts.scheme + ":";
    if (parts.hasAuthority) text += "//" + parts.authority;
    text += parts.path;
    if (parts.hasQuery) text += "?" + parts.query;
    if (parts.hasFragment) text += "#" + parts.fragment;
    return text;
}

bool Resolve(const std::string& baseText, const std::string& relativeText, std::string* result) {
    UrlParts relative = Split(relativeText);
    if (baseText.empty() || relative.hasScheme) {
        *result = relativeText;
        return true;
    }
    UrlParts base = Split(baseText);
    if (!base.hasScheme) return false;
    UrlParts target;
    target.hasScheme = true;
    target.scheme = base.scheme;
    if (relative.hasAuthority) {
        target.hasAuthority = true;
        target.authority = relative.authority;
        target.path = RemoveDotSegments(relative.path);
        target.hasQuery = relative.hasQuery;
        target.query = relative.query;
    } else {
        target.hasAuthority = base.hasAuthority;
        target.authority = base.authority;
        if (relative.path.empty()) {
            target.path = base.path;
            target.hasQuery = relative.hasQuery || base.hasQuery;
            target.query = relative.hasQuery ? relative.query : base.query;
        } else {
            target.path = RemoveDotSegments(relative.path[0] == '/' ? relative.path : Merge(base, relative.path));
            target.hasQuery = relative.hasQuery;
            target.query = relative.query;
        }
    }
    target.hasFragment = relative.hasFragment;
    target.fragment = relative.fragment;
    *result = Join(target);
    return true;
}

}  // namespace

bool InternetCombineUrl(const char* base, const char* relative, char* buffer, uint32_t* length, uint32_t) {
    if (!relative || !length || (!buffer && *length > 0)) {
        SetLastSystemError(kErrorInvalidParameter);
        return false;
    }
    std::string combined;
    try {
        if (!Resolve(base ? base : "", relative, &combined)) {
            SetLastSystemError(kErrorInternetUnrecognizedScheme);
            return false;
        }
    } catch (const std::bad_alloc&) {
        SetLastSystemError(kErrorNotEnoughMemory);
        return false;
    }
    if (combined.size() + 1 > *length) {
        *length = static_cast<uint32_t>(combined.size() + 1);
        SetLastSystemError(kErrorInsufficientBuffer);
        return false;
    }
    std::memcpy(buffer, combined.c_str(), combined.size() + 1);
    *length = static_cast<uint32_t>(combined.size());
    SetLastSystemError(kErrorNone);
    return true;
}

}  // namespace platform
