// libtiff's messages: errors are kept for the tool's own message, warnings are dropped.
#pragma once

#include <tiffio.h>

#include <memory>
#include <string>

#include "InputFile.h"

namespace zampdf {

// A TIFF file opened for reading through the file's shared descriptor, read and never mapped,
// with libtiff's single allocations bounded by the working memory a page may use: sizes read
// from the file's tags cannot make libtiff allocate more.
//
// libtiff reads a directory in many small pieces (its entry count, its entries, the offset of the
// next one, each value stored apart): small reads are served from an aligned block of the file
// read at once, so that a directory costs a read or two instead of a dozen system calls. Larger
// reads (strips, tiles) go to the file directly.
class TiffReading {
public:
    TiffReading();
    ~TiffReading();
    TiffReading(const TiffReading&) = delete;
    TiffReading& operator=(const TiffReading&) = delete;

    // False with the reason in TakeTiffError on failure.
    bool open(std::shared_ptr<InputFile> file);
    void close();
    TIFF* tiff() const { return m_tiff; }

    struct Reader;

private:
    std::unique_ptr<Reader> m_reader;
    TIFF* m_tiff = nullptr;
};

void InstallTiffHandlers();
// The text of the last libtiff error of this thread, cleared by the call; fallback when libtiff
// gave none.
std::string TakeTiffError(const char* fallback = "libtiff gives no reason");

}  // namespace zampdf
