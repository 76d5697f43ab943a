// The boundary between the driver and its C callers: every export runs its body through one
// guard, so that no exception crosses the C ABI.
#pragma once

#include <type_traits>

#include "handle/ZamPdfDoc.h"

// Runs body and returns its result. An exception ends the body: the standard containers of the
// object model throw std::bad_alloc, which is the memory error, and whatever else might be thrown
// is reported the same way rather than left to unwind into C. The export then returns
// onException, and a document given as recordIn gets ZAMPDF_ERR_MEMORY as its lastError.
template <typename Body>
std::invoke_result_t<Body&> GuardExport(Body&& body, std::invoke_result_t<Body&> onException,
                                        ZamPdfDoc* recordIn = nullptr) noexcept {
    try {
        return body();
    } catch (...) {
        if (recordIn) recordIn->lastError = ZAMPDF_ERR_MEMORY;
        return onException;
    }
}
