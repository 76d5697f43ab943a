/*
 * Reads an existing PDF through the driver's function table and turns driver failures into Status
 * errors that name the file. Everything the driver must know before opening goes into document
 * tags, so recovery and password have to be set on the input before open runs. After that openPage
 * replaces the current page and copies its tags into a PageDescription, and read fetches that
 * page's bytes until it reports the end. One document handle and at most one page handle are held,
 * and the page is closed before its document.
 */
#include "PdfInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "UrlFile.h"
#include "zamtiffn.h"

namespace zampdf {
namespace {

// An absent tag and a tag whose value cannot be read both give -1, so callers cannot tell the two
// apart.
int32_t TagNumber(ZamTagList* tags, int32_t id) {
    ZamTag* tag = TagListFind(tags, id);
    int32_t value = -1;
    if (!tag || TagGetValue(tag, &value) < 0) return -1;
    return value;
}

}  // namespace

bool ParseImageMode(const std::string& text, ImageMode* mode) {
    if (text == "first") *mode = ImageMode::kFirst;
    else if (text == "stack") *mode = ImageMode::kStack;
    else if (text == "image") *mode = ImageMode::kImage;
    else return false;
    return true;
}

// The checks run from the most specific to the most general, so that the message names the real
// cause. URLs pass at once because there is no local file to stat. A lone "-" is refused before
// stat, which would otherwise look for a file of that name; "./-" still reaches such a file.
Status CheckInputFile(const std::string& path, const std::string& doing) {
    if (IsUrlOperand(path)) return Status::success();
    if (path == "-") return Status::inputError(doing + " -: standard input is not read here; name a file");
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return Status::inputError(doing + " " + path + ": " + std::strerror(errno));
    if (S_ISDIR(st.st_mode)) return Status::inputError(doing + " " + path + ": a folder, not a file");
    if (!S_ISREG(st.st_mode)) return Status::inputError(doing + " " + path + ": not a regular file");
    // The driver keeps a document's name in 512 bytes with its end mark.
    if (path.size() > 511) {
        return Status::inputError(doing + " " + path + ": the name is " + std::to_string(path.size()) +
                                  " bytes long; the driver takes names of at most 511 (a relative name or a link is shorter)");
    }
    // Opened here only to learn the system's reason (rights, a lock held by the system) before
    // the driver, which tells only that the open failed; a FIFO cannot get here.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Status::inputError(doing + " " + path + ": " + std::strerror(errno));
    close(fd);
    return Status::success();
}

// A document that was created but never opened successfully is freed without DocClose, which is
// what m_open records. A borrowed document (m_owned false) is left alone, though a page opened
// through this input is still closed.
PdfInput::~PdfInput() {
    closePage();
    if (m_document && m_owned) {
        if (m_open) m_functions.DocClose(m_document);
        m_functions.Free(m_document);
    }
}

Status PdfInput::fail(int32_t code, const std::string& what) const {
    return Status::driverError(code, m_path + ": " + what + ": " + DescribeDriverError(code, DocumentErrorText(m_functions, m_document)));
}

Status PdfInput::open(const std::string& path, ImageMode mode) {
    m_path = path;
    Status status = CheckInputFile(path, "cannot open");
    if (!status.ok()) return status;
    int32_t result = m_functions.New(&m_document);
    if (result != 0) return fail(result, "cannot start a document");
    // Name, flags, image mode, recovery and password must all be in the tags before DocOpen below.
    ZamTagList* tags = m_functions.DocTags(m_document);
    TagSetValues(TagListFind(tags, ZAMPDF_TAG_FILE_NAME), 0, ZAM_ASCII, 0, path.c_str());
    // Read only: a missing file is not to be created.
    TagSetValue(TagListFind(tags, ZAMPDF_TAG_OPEN_FLAGS), ZAMPDF_IO_READ);
    TagSetValue(TagListFind(tags, ZAMPDF_TAG_IMAGE_MODE), static_cast<int32_t>(mode));
    if (m_recovery) {
        result = SetDocumentValue(tags, ZAMPDF_TAG_RECOVER, 1);
        if (result < 0) return fail(result, "cannot turn recovery on");
    }
    result = SetDocumentPassword(tags, m_password);
    if (result < 0) return fail(result, "cannot give the password");
    result = m_functions.DocOpen(m_document);
    // The driver read the password at the open: neither the tag nor this input keeps it.
    if (!m_password.empty()) SetDocumentPassword(tags, std::string());
    // Done before the result is checked, so that a refused open drops the password as well.
    ForgetText(&m_password);
    if (result != 0) return fail(result, "cannot open the file");
    // Set only on success: pageCount asks the driver, and the destructor calls DocClose, only when
    // this is true.
    m_open = true;
    return Status::success();
}

// Writes the same tag that open fills in, this time on the open document. Only a negative result
// counts as failure.
Status PdfInput::useImageMode(ImageMode mode) {
    const int32_t result =
        TagSetValue(TagListFind(m_functions.DocTags(m_document), ZAMPDF_TAG_IMAGE_MODE), static_cast<int32_t>(mode));
    return result < 0 ? fail(result, "cannot set the image mode") : Status::success();
}

std::string PdfInput::errorText() const { return DocumentErrorText(m_functions, m_document); }

int32_t PdfInput::pageCount() const { return m_open ? m_functions.DocPageCount(m_document) : 0; }

// Any page still open is closed first, so a caller can walk through the pages without calling
// closePage between them. When the page cannot be opened, the description is left untouched.
Status PdfInput::openPage(int32_t number, PageDescription* description) {
    closePage();
    int32_t result = m_functions.PageOpen(m_document, &m_page, number, 0);
    if (result != 0) {
        // Whatever the failed call left in the pointer must not reach PageClose at the next
        // closePage.
        m_page = nullptr;
        return fail(result, "page " + std::to_string(number));
    }
    ZamTagList* tags = m_functions.PageTags(m_page);
    PageDescription& d = *description;
    // Resets every field, so that a reused description keeps no colour map or stacked parts from
    // the page before.
    d = PageDescription();
    d.width = TagNumber(tags, ZAMPDF_TAG_WIDTH);
    d.height = TagNumber(tags, ZAMPDF_TAG_HEIGHT);
    d.bitsPerSample = TagNumber(tags, ZAMPDF_TAG_BITS_PER_SAMPLE);
    d.samplesPerPixel = TagNumber(tags, ZAMPDF_TAG_SAMPLES_PER_PIXEL);
    d.compression = TagNumber(tags, ZAMPDF_TAG_COMPRESSION);
    d.photometric = TagNumber(tags, ZAMPDF_TAG_PHOTOMETRIC);
    d.orientation = TagNumber(tags, ZAMPDF_TAG_ORIENTATION);
    d.resolution = TagNumber(tags, ZAMPDF_TAG_X_RESOLUTION);
    d.verticalResolution = TagNumber(tags, ZAMPDF_TAG_Y_RESOLUTION);
    d.paletteEntries = TagNumber(tags, ZAMPDF_TAG_PALETTE_ENTRIES);
    d.dotRange = TagListFind(tags, ZAMPDF_TAG_DOT_RANGE) != nullptr;
    d.predictor = TagNumber(tags, ZAMPDF_TAG_PREDICTOR);
    d.t4Options = TagNumber(tags, ZAMPDF_TAG_T4_OPTIONS);
    d.drawnImages = TagNumber(tags, ZAMPDF_TAG_DRAWN_IMAGES);
    d.dataSize = TagNumber(tags, ZAMPDF_TAG_DATA_SIZE);
    ZamTag* map = TagListFind(tags, ZAMPDF_TAG_COLOR_MAP);
    int32_t count = 0;
    // The upper bound is three colours of 65536 entries, as many as a 16-bit sample can index; an
    // 8-bit palette has 3 * 256 = 768 values. A count outside the range leaves the map empty.
    if (map && TagGetCount(map, &count) >= 0 && count > 0 && count <= 3 * 65536) {
        d.colorMap.resize(static_cast<size_t>(count));
        // A map that could not be read is emptied rather than passed on as the zeros resize put
        // there.
        if (TagGetValues(map, 0, ZAM_SHORT, count, d.colorMap.data()) < 0) d.colorMap.clear();
    }
    ZamTag* parts = TagListFind(tags, ZAMPDF_TAG_STACKED_PARTS);
    // The values come in pairs, rows then bytes, so three stacked images give a count of 6. An odd
    // count cannot be paired and is ignored.
    if (parts && TagGetCount(parts, &count) >= 0 && count > 0 && count % 2 == 0) {
        d.stackedParts.resize(static_cast<size_t>(count));
        if (TagGetValues(parts, 0, ZAM_LONG, count, d.stackedParts.data()) < 0) d.stackedParts.clear();
    }
    return Status::success();
}

// Has three outcomes: bytes delivered (*got set), end of the image (*done set, still a success),
// or an error. A result of 0 bytes is not the end by itself; only ZAMPDF_ERR_NO_DATA sets *done.
Status PdfInput::read(uint8_t* buffer, int32_t size, int32_t* got, bool* done) {
    *got = 0;
    *done = false;
    int32_t result = m_functions.PageRead(m_page, buffer, size);
    if (result >= 0) {
        *got = result;
        return Status::success();
    }
    // The negative result only says that the read stopped; the reason is asked of the document.
    int32_t error = m_functions.Error(m_document);
    *done = error == ZAMPDF_ERR_NO_DATA;
    if (*done) return Status::success();
    return fail(error, "reading the image");
}

// Clearing the pointer lets openPage and the destructor call this whether or not a page is open.
void PdfInput::closePage() {
    if (m_page) m_functions.PageClose(m_page);
    m_page = nullptr;
}

}  // namespace zampdf
