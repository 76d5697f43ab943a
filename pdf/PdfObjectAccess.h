// Reading objects of an existing file by number: the cross-reference offset checked, chains of
// references followed with loops refused, or one reference resolved through a parser.
#pragma once

#include <cstdint>

class PdfDictionary;
class PdfObject;
class PdfObjectsParser;

// Object n through the parser (its depth as set), owned by the parser's store; null for a free
// entry (offset 0) or a number without an entry. What cannot be read is a PdfNullObject.
PdfObject* ResolveObject(PdfObjectsParser& parser, int32_t objectNumber);

// Follows object while it is an indirect reference, resolving each link through the parser. 0 with
// object the final one (null or a PdfNullObject when a link is missing), or ZAMPDF_ERR_FORMAT when
// the chain comes back to an object already on it.
int32_t FollowReferences(PdfObjectsParser& parser, PdfObject*& object);

// The value of key in dictionary, references followed as FollowReferences does: 0 with value
// (null when absent), or ZAMPDF_ERR_FORMAT when the chain loops.
int32_t FindFollowingReferences(PdfObjectsParser& parser, const PdfDictionary& dictionary, const char* key,
                                PdfObject*& value);

// The object, or when it is a reference the object the parser loads for it: one load, whose own
// references are replaced as the parser's depth says (with depth 0 a chain stops at its next
// link), a PdfNullObject when the object cannot be had. Null stays null.
PdfObject* ResolveOnce(PdfObjectsParser& parser, PdfObject* object);
