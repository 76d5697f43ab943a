// The document and page handles the driver has given out and not yet released. A host holds
// them as bare pointers, so a pointer it passes may be one it was never given, one of the other
// kind, or one the driver has since freed; every export looks its handle up here before touching
// it. Hosts may use documents on several threads: the registry is shared and locked, and the
// calls that release a handle take it out in the same step that finds it, so that of two releases
// of one handle exactly one goes ahead.
#pragma once

#include <cstdint>

#include "handle/ZamPdfDoc.h"

// Enters a handle about to be given out. 0, or ZAMPDF_ERR_MEMORY when the registry cannot grow
// (the handle is then not given out).
int32_t RegisterDocument(const ZamPdfDoc* document) noexcept;
int32_t RegisterPage(const ZamPdfPage* page) noexcept;

// Whether the handle was given out and is not yet released; false for null.
bool IsLiveDocument(const ZamPdfDoc* document) noexcept;
bool IsLivePage(const ZamPdfPage* page) noexcept;

// Takes the handle out; whether it was live. Once out, every export refuses it.
bool ForgetDocument(const ZamPdfDoc* document) noexcept;
bool ForgetPage(const ZamPdfPage* page) noexcept;
