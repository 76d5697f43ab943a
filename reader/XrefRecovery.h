// Recovery of a file whose cross-reference data cannot be read: the offset map rebuilt from the
// objects found by scanning the whole file, as PDF readers recover damaged files.
#pragma once

#include <cstdint>

#include "handle/ZamPdfDoc.h"

class PdfDictionary;
class PdfObjectsParser;

// Scans the file for objects and trailers and rebuilds the offset map from them:
// - an object is "N G obj" at the start of a line (after spaces), N below kObjectNumberLimit;
//   of two objects with one number the later in the file is taken, as the newer;
// - the members of every object stream found (/Type /ObjStm) are compressed entries, unless
//   the same number stands as an object of its own further on in the file;
// - the trailer is the last "trailer" dictionary of the file that names a catalog (/Root), or
//   else the last cross-reference stream's dictionary that does; without either, a dictionary
//   of its own naming the last object whose dictionary has /Type /Catalog.
// 0 with rootObject, nextObjectNumber, objectCount and the map set and trailer in the parser's
// store; ZAMPDF_ERR_FORMAT, its reason noted, when no catalog is found.
int32_t RebuildXref(ZamPdfDoc* document, PdfObjectsParser& parser, PdfDictionary*& trailer);
