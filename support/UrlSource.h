// URL sources of the default I/O functions: names beginning "http:", "https:" or "ftp:" (in any
// case), alone or combined with a base URL, are read through the URL layer of platform/
// (Internet.h), which is loaded for each URL-capable record and released with it. When it
// cannot be loaded once, it is never tried again in the process and URL names are local file
// names. URL sources are read-only.
//
// "http:" and "https:" resources are positioned by the URL layer; "ftp:" resources by reading
// forward and opening again (emulated seeking), as an FTP transfer cannot be positioned.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Internet.h"

// The URL fields of an open record of the default I/O functions.
struct UrlState {
    platform::InternetModule wininet;  // loaded for this record
    platform::InternetHandle session;  // offline: served from the cache only
    platform::InternetHandle url;      // set: the record is a URL record
    platform::InternetReadFileFn readFunction;        // looked up on first use
    platform::InternetSetFilePointerFn seekFunction;  // looked up on first use
    int32_t emulatedSeeking;   // "ftp:"
    int32_t emulatedPosition;  // bytes delivered since the URL was (re)opened
    int32_t knownSize;         // size once read to its end; 0 while unknown
};

// Whether the name begins "http:", "https:" or "ftp:", in any case.
bool IsUrlName(const char* name);

// Loads the URL layer for the record when the process has it, the base URL is not empty or the
// normalised name is a URL; then *name (a buffer of nameSize bytes holding the name as given)
// becomes the normalised name combined with the base URL. True when the name was combined.
bool UrlPrepare(UrlState* state, const char* baseUrl, const char* normalisedName, char* name, size_t nameSize);

// Opens the URL: from the cache, or downloaded into it first. False when it cannot be opened (the
// caller goes on with the name as a local file).
bool OpenUrl(UrlState* state, const char* name);

// Bytes read (0 at the end), or -1.
int32_t ReadUrl(UrlState* state, void* buffer, int32_t count);

// The new position, or -1. name is the record's URL, opened again to restart an "ftp:" transfer.
int32_t SeekUrl(UrlState* state, const char* name, int32_t offset, int32_t origin);

// Closes the URL and its session and releases the URL layer.
void ReleaseUrl(UrlState* state);

// Tests: whether loading the URL layer failed in this process.
bool UrlLayerMissing();
