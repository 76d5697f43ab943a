// The standalone JBIG2 file (T.88 annex D.4) around segments of the embedded organisation.
#pragma once

#include <cstdint>

namespace zampdf {

// The file header: the ID string, flags 1 (sequential organisation, the page count known) and
// one page. The segments a PDF embeds (its /JBIG2Globals' first, then the page's own) follow it
// unchanged: each segment's header before its data, as the sequential organisation lays them.
extern const uint8_t kJbig2FileHeader[13];

}  // namespace zampdf
