/*
 * Loads the PDF driver at run time and creates or edits PDF documents through its function table.
 * A library must be loaded before an output is built on it, since the output copies the table, and
 * must outlive that output. An output starts with create or openExisting, takes page edits, and
 * ends with close or abandon; the destructor abandons what is still open. Settings travel as tags,
 * put in place before the document is opened or the page data is written. Negative driver results
 * become a Status with the code and a text, and a full-disk code is checked against the file size
 * limit when pages are added or the document is closed. A held file's handle and original close
 * function live in globals shared by all outputs.
 */
#include "Driver.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Orientation.h"

namespace zampdf {

const char* DriverErrorText(int32_t code) {
    switch (code) {
    case ZAMPDF_ERR_FAILED: return "page read or write failed";
    case ZAMPDF_ERR_PAGE_NUMBER: return "page number beyond the page count";
    case ZAMPDF_ERR_SHORT_READ: return "fewer bytes than asked (end of data)";
    case ZAMPDF_ERR_FORMAT: return "structure not readable or not supported";
    case ZAMPDF_ERR_COLOR_SPACE: return "colour space not supported";
    case ZAMPDF_ERR_MEMORY: return "memory exhausted";
    case ZAMPDF_ERR_RANGE: return "page range outside the pages, or an invalid parameter";
    case ZAMPDF_ERR_WRITE: return "a write failed, or the file is read-only";
    case ZAMPDF_ERR_CLOSE: return "closing the file failed";
    case ZAMPDF_ERR_CREATE: return "creating the file failed";
    case ZAMPDF_ERR_DISK_FULL: return "the disk is full, or a write stored fewer bytes";
    case ZAMPDF_ERR_INVALID_HANDLE: return "the system reported an invalid handle";
    case ZAMPDF_ERR_ACCESS: return "access denied";
    case ZAMPDF_ERR_NOT_FOUND: return "file or path not found";
    case ZAMPDF_ERR_OPEN: return "opening the file failed";
    case ZAMPDF_ERR_SEEK: return "setting or reading the file position failed";
    case ZAMPDF_ERR_NO_DRIVER: return "the RAM-disk driver lacks the operation";
    case ZAMPDF_ERR_NO_DATA: return "no image bytes left";
    case ZAMPDF_ERR_SYSTEM: return "too many open files, no memory, or a name too long";
    case ZAMPDF_ERR_DELETE: return "deleting the file failed";
    case ZAMPDF_ERR_LOCK: return "lock violation";
    case ZAMPDF_ERR_SHARING: return "sharing buffer exceeded";
    case ZAMPDF_ERR_READ: return "reading the file failed";
    case ZAMPDF_ERR_HOST_VERSION: return "the host tag library is too old or has no version";
    case ZAMPDF_ERR_NO_LZW: return "LZW decompression not available";
    case ZAMPDF_ERR_FOREIGN_FILE: return "Cannot modify file. File must be created by the Zamkit.";
    case ZAMPDF_ERR_BUSY: return "another program is writing the file";
    case ZAMPDF_ERR_ENCRYPTED: return "the file is encrypted: it needs a password, or the driver cannot read its encryption";
    case ZAMPDF_ERR_PASSWORD: return "the password does not open this document";
    default: return "unknown error";
    }
}

std::string DescribeDriverError(int32_t code, const std::string& detail) {
    return "driver error " + std::to_string(code) + " (" + DriverErrorText(code) + (detail.empty() ? "" : ": " + detail) +
           ")";
}

std::string DocumentErrorText(const ZamPdfFunctions& functions, ZamPdfDoc* document) {
    if (!document) return std::string();
    ZamTagList* tags = functions.DocTags(document);
    ZamTag* tag = tags ? TagListFind(tags, ZAMPDF_TAG_ERROR_TEXT) : nullptr;
    int32_t count = 0;
    // The count includes the closing NUL, so a count of 1 is an empty text.
    if (!tag || TagGetCount(tag, &count) < 0 || count <= 1) return std::string();
    std::string text(static_cast<size_t>(count), '\0');
    if (TagGetValues(tag, 0, ZAM_ASCII, count, &text[0]) < 0) return std::string();
    // Cuts the buffer at the first NUL, which drops the terminator and any padding. The string's
    // own terminator bounds strlen even if the tag filled every byte.
    text.resize(std::strlen(text.c_str()));
    return text;
}

// ---- DriverLibrary --------------------------------------------------------------------------

DriverLibrary::~DriverLibrary() {
    // Function pointers copied from the table are dead once the library is unloaded, so no
    // PdfOutput may still be in use here.
    if (m_module) dlclose(m_module);
}

std::string DriverLibrary::defaultPath() {
    // The driver is looked for as the dynamic loader looks for the program's own libraries:
    // LD_LIBRARY_PATH, the program's run path (which leads to the library folder of its build
    // or installation, multiarch or not), the system's folders. A dlopen by bare name would
    // search the run path of its caller instead, which is not the program when a sanitizer
    // runtime wraps dlopen.
    std::string found;
    // A null name gives a handle for the main program itself, whose search path is the one wanted.
    if (void* program = dlopen(nullptr, RTLD_LAZY)) {
        Dl_serinfo size{};
        // The first query only gives the size and the number of folders; the second, with a buffer
        // of that size, fills in the names.
        if (dlinfo(program, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size >= sizeof(Dl_serinfo)) {
            // The buffer is made of whole Dl_serinfo elements to get their alignment, and the
            // extra one makes up for the division rounding down. If an element took 32 bytes and
            // the size were 100, 3 + 1 elements would give 128 bytes.
            std::vector<Dl_serinfo> buffer(size.dls_size / sizeof(Dl_serinfo) + 1);
            Dl_serinfo* paths = buffer.data();
            // The second query expects the size and count from the first one to be in the buffer
            // already.
            paths->dls_size = size.dls_size;
            paths->dls_cnt = size.dls_cnt;
            if (dlinfo(program, RTLD_DI_SERINFO, paths) == 0) {
                // The loop ends at the first folder with a readable driver, so the order of the
                // search path decides between several copies.
                for (unsigned int i = 0; i < paths->dls_cnt && found.empty(); ++i) {
                    std::string candidate = std::string(paths->dls_serpath[i].dls_name) + "/" + ZAMPDF_DRIVER_FILE;
                    if (access(candidate.c_str(), R_OK) == 0) found = candidate;
                }
            }
        }
        dlclose(program);
    }
    // With no match the bare file name is returned, which leaves the search to the dlopen in load.
    return found.empty() ? std::string(ZAMPDF_DRIVER_FILE) : found;
}

Status DriverLibrary::load(const std::string& path) {
    // RTLD_NOW resolves the driver's undefined functions here, so a missing one fails the load and
    // not some later call. RTLD_LOCAL keeps its symbols from being used to resolve libraries
    // loaded afterwards. On the error returns below the handle stays in m_module for the
    // destructor to close.
    m_module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_module) {
        // The text is fetched once and kept, because reading it clears it: a second dlerror would
        // return null.
        const char* error = dlerror();
        return Status::driverError(0, "cannot load the driver " + path + ": " + (error ? error : "unknown error"));
    }
    using Setup = int32_t (*)(int32_t*, ZamDriverFn*);
    auto setup = reinterpret_cast<Setup>(dlsym(m_module, "ZamIFSetup"));
    if (!setup) return Status::driverError(0, path + " has no ZamIFSetup");
    // The table is handed over as a plain array of function pointers, so the members of
    // ZamPdfFunctions must stay in the driver's slot order.
    int32_t result = setup(&m_version, reinterpret_cast<ZamDriverFn*>(&m_table));
    if (result < 0) return Status::driverError(result, "ZamIFSetup failed: " + DescribeDriverError(result));
    // The version must match exactly. The table has been filled by this point, so a caller has to
    // go by the Status and not by whether the functions are set.
    if (m_version != ZAMPDF_INTERFACE_VERSION)
        return Status::driverError(0, "the driver has interface version " + std::to_string(m_version) + ", not " +
                                          std::to_string(ZAMPDF_INTERFACE_VERSION));
    return Status::success();
}

// ---- PdfOutput ------------------------------------------------------------------------------

bool ReachesSizeLimit(uint64_t fileSize, uint64_t freeBytes) {
    // The driver refuses a write that would carry its 32-bit offsets past 2^31 - 1 as a full
    // disk. A page's data reaches it in pieces of at most 16 MiB, and the page's closing objects
    // are small: a file that close to the limit with room left on its disk reached the limit.
    constexpr uint64_t kLimit = 0x7FFFFFFFu;
    constexpr uint64_t kLargestPiece = uint64_t(1) << 24;
    // The sum of piece and closing objects is 16781312 bytes, so a file counts as close to the
    // limit from 2130702336 bytes on. The free space must exceed the same sum; otherwise the disk
    // may really be full.
    return fileSize + kLargestPiece + 4096 > kLimit && freeBytes > kLargestPiece + 4096;
}

namespace {

bool ReachedSizeLimit(int32_t code, const std::string& path) {
    if (code != ZAMPDF_ERR_DISK_FULL) return false;
    struct stat st {};
    struct statvfs disk {};
    // When either query fails the answer is no, and the caller reports the driver's own disk-full
    // error.
    if (stat(path.c_str(), &st) != 0 || statvfs(path.c_str(), &disk) != 0) return false;
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize; the cast makes the
    // product 64 bits wide.
    return ReachesSizeLimit(static_cast<uint64_t>(st.st_size), static_cast<uint64_t>(disk.f_bavail) * disk.f_frsize);
}

}  // namespace

namespace {

// Removes a half-written output, but never anything that is not a regular file.
void RemoveOutput(const std::string& path) {
    struct stat st {};
    // lstat looks at a symbolic link itself and not at its target, so a link is left in place, as
    // is a device such as /dev/null.
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(path.c_str());
}

// The list's tag id, created with the given type when the list has none; null when it cannot be
// added, the reason in *result.
ZamTag* FindOrAddTag(ZamTagList* list, int32_t id, int32_t type, int32_t* result) {
    ZamTag* tag = TagListFind(list, id);
    // A tag already in the list keeps its own type; the type argument matters only for a new one.
    // *result is written only when a tag has to be created.
    if (tag) return tag;
    tag = TagCreate(id, type, 0);
    if (!tag) {
        *result = ZAMPDF_ERR_MEMORY;
        return nullptr;
    }
    *result = TagListAdd(list, tag);
    if (*result < 0) {
        // The list did not take the tag, so it is still owned here. An added tag is left to the
        // list.
        TagDestroy(tag);
        return nullptr;
    }
    return tag;
}

// Sets a tag of the list, creating it with the given type when the list has none.
int32_t SetTag(ZamTagList* list, int32_t id, int32_t type, int32_t value) {
    int32_t result = 0;
    ZamTag* tag = FindOrAddTag(list, id, type, &result);
    if (!tag) return result;
    // A RATIONAL takes the value as its numerator over 1.
    return TagSetValue(tag, value);
}

int32_t SetText(ZamTagList* list, int32_t id, const std::string& text) {
    int32_t result = 0;
    ZamTag* tag = FindOrAddTag(list, id, ZAM_ASCII, &result);
    if (!tag) return result;
    return TagSetValues(tag, 0, ZAM_ASCII, 0, text.c_str());
}

// The colour map as the host gives it: all red values, then green, then blue, 16 bits each.
int32_t SetColourMap(ZamTagList* list, const std::vector<uint8_t>& palette) {
    // The palette holds 8-bit red, green and blue side by side for each entry, and its length is
    // taken to be a multiple of 3.
    const int32_t entries = static_cast<int32_t>(palette.size() / 3);
    std::vector<uint16_t> values(palette.size());
    // Multiplying by 257 repeats the byte in both halves of the 16 bits, so 255 becomes 65535 and
    // 0 stays 0. With 256 entries, the green of entry 1 goes from palette[4] to values[257].
    for (int32_t i = 0; i < entries; ++i)
        for (int p = 0; p < 3; ++p) values[p * entries + i] = static_cast<uint16_t>(palette[3 * i + p] * 257);
    const int32_t count = static_cast<int32_t>(values.size());
    ZamTag* tag = TagListFind(list, ZAMPDF_TAG_COLOR_MAP);
    bool created = false;
    if (!tag) {
        tag = TagCreate(ZAMPDF_TAG_COLOR_MAP, ZAM_SHORT, count);
        if (!tag) return ZAMPDF_ERR_MEMORY;
        created = true;
    }
    int32_t result = TagSetValues(tag, 0, ZAM_SHORT, count, values.data());
    // A tag that was already in the list may have had another count, so it is set to this
    // palette's.
    if (result >= 0) result = TagSetCount(tag, count);
    // A new tag joins the list only after its values are set, so a failure leaves no half-filled
    // colour map behind. A tag found in the list is never destroyed here.
    if (created) {
        if (result >= 0) result = TagListAdd(list, tag);
        if (result < 0) TagDestroy(tag);
    }
    return result;
}

// Passes the bytes a PageSource streams on to one open driver page. It owns nothing: the function
// table, document and page must outlive it, and addPage closes the page.
class DriverPageSink : public ByteSink {
public:
    DriverPageSink(const ZamPdfFunctions& f, ZamPdfDoc* document, ZamPdfPage* page)
        : m_functions(f), m_document(document), m_page(page) {}
    Status write(const uint8_t* data, size_t size) override {
        while (size > 0) {
            // The cap also keeps the size within the driver's 32-bit count. 40 MiB go out as
            // pieces of 16, 16 and 8 MiB; an empty write makes no call.
            const size_t piece = size > (1u << 24) ? (1u << 24) : size;
            int32_t written = m_functions.PageWrite(m_page, data, static_cast<int32_t>(piece));
            if (written != static_cast<int32_t>(piece)) {
                // A negative return only says that the write failed, so the code is asked from the
                // document. A short count has no code of its own and becomes a write error.
                int32_t code = written < 0 ? m_functions.Error(m_document) : ZAMPDF_ERR_WRITE;
                // Guards against a document that reports no error after a failed write: the Status
                // must carry an error code.
                if (code >= 0) code = ZAMPDF_ERR_FAILED;
                return Status::driverError(code, DescribeDriverError(code));
            }
            data += piece;
            size -= piece;
        }
        return Status::success();
    }

private:
    const ZamPdfFunctions& m_functions;
    ZamPdfDoc* m_document;
    ZamPdfPage* m_page;
};

}  // namespace

namespace {

// The close of a held file: the driver's Close slot of a document whose file stays open, with
// its writer lock, until ReleaseFile. The tool holds one document's file at a time.
IOFuncs g_heldTable{};
// 0 means that no handle is held, which is why HoldingClose passes over a handle of 0.
int32_t g_heldHandle = 0;

// Stands in the driver's function table as a plain function with no object to reach, hence the
// globals. It reports success without closing the handle it is given; the result of the real close
// comes from releaseFile.
int32_t HoldingClose(int32_t handle) {
    if (handle == 0) return 0;
    // Only one handle can be held, so an earlier one is closed before its number is overwritten.
    if (g_heldHandle != 0) g_heldTable.Close(g_heldHandle);
    g_heldHandle = handle;
    return 0;
}

}  // namespace

PdfOutput::~PdfOutput() {
    // An output that was never closed counts as failed: a new file is removed, an existing one
    // stays.
    if (m_open) abandon();
    if (m_document) m_functions.Free(m_document);
    // Comes last so that a held writer lock lasts until the driver is done with the document.
    releaseFile();
}

Status PdfOutput::releaseFile() {
    // m_holding keeps an output that did not ask for holding from closing a handle held for
    // another. A second call finds the handle at 0 and does nothing.
    if (!m_holding || g_heldHandle == 0) return Status::success();
    const int32_t handle = g_heldHandle;
    // Cleared before the close, so a close that fails is not tried again on the same handle by the
    // destructor.
    g_heldHandle = 0;
    const int32_t result = g_heldTable.Close(handle);
    if (result < 0) return Status::driverError(result, "cannot close " + m_path + ": " + DescribeDriverError(result));
    return Status::success();
}

Status PdfOutput::sizeLimitError(int32_t code, const std::string& what) {
    return Status::driverError(code, m_path + " reached 2 GiB, the largest file a zampdf PDF can be, at " + what + " (" +
                                         DescribeDriverError(code) + ")");
}

Status PdfOutput::fail(int32_t code, const std::string& what) {
    // Adds the document's own error text when there is one; with a null document, as after a
    // failed New, that text is empty.
    return Status::driverError(code, what + ": " + DescribeDriverError(code, DocumentErrorText(m_functions, m_document)));
}

Status PdfOutput::create(const std::string& path, const DocumentInfo& info) {
    int32_t result = m_functions.New(&m_document);
    if (result < 0) {
        // Keeps the fail below and the destructor from using whatever New left in the pointer.
        m_document = nullptr;
        return fail(result, "cannot make a document");
    }
    ZamTagList* tags = m_functions.DocTags(m_document);
    if (!tags) return fail(ZAMPDF_ERR_FORMAT, "the document has no tags");
    struct Text {
        int32_t id;
        const std::string* value;
    };
    // The table points at the strings of info, without copies; the loop below skips empty ones, so
    // their tags are not created.
    const Text texts[] = {{ZAMPDF_TAG_WRITE_TITLE, &info.title},
                          {ZAMPDF_TAG_WRITE_AUTHOR, &info.author},
                          {ZAMPDF_TAG_WRITE_SUBJECT, &info.subject},
                          {ZAMPDF_TAG_WRITE_KEYWORDS, &info.keywords}};
    // From here each step runs only if the ones before it succeeded, so the code reported is that
    // of the first failure.
    result = SetText(tags, ZAMPDF_TAG_FILE_NAME, path);
    // Create the file, replacing any file of that name, without trying to read it first.
    if (result >= 0)
        result = SetTag(tags, ZAMPDF_TAG_OPEN_FLAGS, ZAM_LONG,
                        ZAMPDF_OPEN_CREATE | ZAMPDF_OPEN_NO_EXISTING | ZAMPDF_IO_READ_WRITE);
    if (result >= 0) result = SetTag(tags, ZAMPDF_TAG_FORMAT, ZAM_LONG, ZAMPDF_FORMAT_PDF);
    for (const Text& text : texts)
        if (result >= 0 && !text.value->empty()) result = SetText(tags, text.id, *text.value);
    if (result >= 0 && info.pdfa != ZAMPDF_PDFA_NONE) result = SetTag(tags, ZAMPDF_TAG_PDFA, ZAM_LONG, info.pdfa);
    if (result < 0) return fail(result, "cannot set the document tags");
    result = m_functions.DocOpen(m_document);
    if (result < 0) return fail(result, "cannot create " + path);
    // Before this point the destructor only frees the document; from here on it also closes the
    // file and removes it.
    m_open = true;
    m_path = path;
    return Status::success();
}

Status PdfOutput::openExisting(const std::string& path, bool holdFile) {
    int32_t result = m_functions.New(&m_document);
    if (result < 0) {
        m_document = nullptr;
        return fail(result, "cannot make a document");
    }
    ZamTagList* tags = m_functions.DocTags(m_document);
    if (!tags) return fail(ZAMPDF_ERR_FORMAT, "the document has no tags");
    // Set before anything can fail, since it is what stops close and abandon from removing the
    // user's file.
    m_existing = true;
    if (holdFile) {
        IOFuncs table{};
        m_functions.GetIOFns(m_document, &table);
        // The original functions are saved before Close is replaced. Saved afterwards,
        // g_heldTable.Close would be HoldingClose itself and the handle would never really be
        // closed. The changed table is installed before DocOpen so that it is in force for the
        // whole life of the open file.
        g_heldTable = table;
        table.Close = HoldingClose;
        m_functions.SetIOFns(m_document, &table);
        m_holding = true;
    }
    result = SetText(tags, ZAMPDF_TAG_FILE_NAME, path);
    // Read and write, never created: a file that is missing stays missing.
    if (result >= 0) result = SetTag(tags, ZAMPDF_TAG_OPEN_FLAGS, ZAM_LONG, ZAMPDF_IO_READ_WRITE);
    if (result < 0) return fail(result, "cannot set the document tags");
    result = m_functions.DocOpen(m_document);
    m_path = path;
    if (result < 0) {
        // A failed open may already have closed its file through HoldingClose, which would leave
        // the handle and its lock held. The result is dropped because the open's error is the one
        // to report.
        releaseFile();
        return fail(result, "cannot open " + path);
    }
    m_open = true;
    return Status::success();
}

int32_t SetDocumentValue(ZamTagList* tags, int32_t id, int32_t value) { return SetTag(tags, id, ZAM_LONG, value); }

void ForgetText(std::string* text) {
    // Writes through a volatile pointer must be carried out; plain ones to a string about to be
    // emptied could be optimised away. The loop runs before clear, which sets the size to 0
    // without wiping the bytes.
    volatile char* bytes = text->empty() ? nullptr : &(*text)[0];
    for (size_t i = 0; i < text->size(); ++i) bytes[i] = 0;
    text->clear();
}

int32_t SetDocumentPassword(ZamTagList* tags, const std::string& password) {
    // Without a password and without a tag there is nothing to reset, so no empty tag is created.
    if (password.empty() && !TagListFind(tags, ZAMPDF_TAG_PASSWORD)) return 0;
    return SetText(tags, ZAMPDF_TAG_PASSWORD, password);
}

int32_t PdfOutput::pageCount() const { return m_document ? m_functions.DocPageCount(m_document) : 0; }

int32_t PdfOutput::documentValue(int32_t id, int32_t fallback) const {
    ZamTagList* tags = m_document ? m_functions.DocTags(m_document) : nullptr;
    ZamTag* tag = tags ? TagListFind(tags, id) : nullptr;
    int32_t value = fallback;
    // A failed read returns the fallback itself, whatever TagGetValue may have put in value.
    if (!tag || TagGetValue(tag, &value) < 0) return fallback;
    return value;
}

Status PdfOutput::addPage(PageSource& source, int32_t number, int32_t mode) {
    // The number is worked out before the page is opened: 0 in a document of 12 pages becomes 13,
    // for the driver as well as for error texts.
    if (number <= 0) number = pageCount() + 1;
    const std::string what = "page " + std::to_string(number) + " (" + source.name() + ")";
    ZamPdfPage* page = nullptr;
    int32_t result = m_functions.PageOpen(m_document, &page, number, mode);
    if (result < 0) return fail(result, "cannot open " + what);
    ZamTagList* tags = m_functions.PageTags(page);
    const PageTags& t = source.tags();
    // A page without a tag list turns into a format error, which skips the settings below and
    // leaves through their common error path.
    result = tags ? 0 : ZAMPDF_ERR_FORMAT;
    if (result >= 0) result = SetTag(tags, ZAMPDF_TAG_WIDTH, ZAM_LONG, t.width);
    if (result >= 0) result = SetTag(tags, ZAMPDF_TAG_HEIGHT, ZAM_LONG, t.height);
    if (result >= 0) result = SetTag(tags, ZAMPDF_TAG_BITS_PER_SAMPLE, ZAM_LONG, t.bitsPerSample);
    if (result >= 0) result = SetTag(tags, ZAMPDF_TAG_SAMPLES_PER_PIXEL, ZAM_LONG, t.samplesPerPixel);
    if (result >= 0) result = SetTag(tags, ZAMPDF_TAG_COMPRESSION, ZAM_LONG, t.compression);
    if (result >= 0) result = SetTag(tags, ZAMPDF_TAG_PHOTOMETRIC, ZAM_SHORT, t.photometric);
    if (result >= 0) result = SetTag(tags, ZAMPDF_TAG_ORIENTATION, ZAM_LONG, DriverOrientation(t.orientation));
    if (result >= 0) result = SetTag(tags, ZAMPDF_TAG_X_RESOLUTION, ZAM_RATIONAL, t.resolution);
    // A vertical resolution of 0 or less means the same as the horizontal one: 300 and 0 give 300
    // for both.
    if (result >= 0)
        result = SetTag(tags, ZAMPDF_TAG_Y_RESOLUTION, ZAM_RATIONAL, t.resolutionY > 0 ? t.resolutionY : t.resolution);
    if (result >= 0 && t.photometric == kPhotometricPalette) result = SetColourMap(tags, t.palette);
    if (result >= 0 && t.predictor > kPredictorNone) result = SetTag(tags, ZAMPDF_TAG_PREDICTOR, ZAM_SHORT, t.predictor);
    if (result < 0) {
        // The page must be closed on this path too. Its result is ignored, as the tag error came
        // first.
        m_functions.PageClose(page);
        return fail(result, "cannot set the tags of " + what);
    }
    DriverPageSink sink(m_functions, m_document, page);
    Status status = source.stream(sink);
    // The page is closed before the stream's status is looked at, so a failed stream does not
    // leave it open. When both fail, the stream's error is reported as the earlier one.
    result = m_functions.PageClose(page);
    if (!status.ok()) {
        if (status.isDriverError()) {
            // A disk-full code is tested first because it may really mean the size limit, which
            // needs a different message.
            if (ReachedSizeLimit(status.driverCode(), m_path)) return sizeLimitError(status.driverCode(), what);
            // The sink has already put the driver's description into the message, so going through
            // fail would repeat it.
            return Status::driverError(status.driverCode(), "writing " + what + ": " + status.message());
        }
        // An error of the source itself, not of the driver, is passed on unchanged.
        return status;
    }
    if (result < 0) {
        if (ReachedSizeLimit(result, m_path)) return sizeLimitError(result, what);
        return fail(result, "cannot finish " + what);
    }
    return Status::success();
}

Status PdfOutput::deletePages(int32_t first, int32_t last) {
    // The range is not checked here: one the driver refuses comes back as a negative result, and
    // the message names the pages asked for.
    int32_t result = m_functions.DocPageDelete(m_document, first, last);
    if (result < 0) return fail(result, "cannot delete pages " + std::to_string(first) + " to " + std::to_string(last));
    return Status::success();
}

Status PdfOutput::movePages(int32_t first, int32_t last, int32_t destination) {
    int32_t result = m_functions.DocPageMove(m_document, first, last, destination);
    if (result < 0)
        return fail(result, "cannot move pages " + std::to_string(first) + " to " + std::to_string(last) +
                                " before page " + std::to_string(destination));
    return Status::success();
}

Status PdfOutput::close() {
    // Closing twice, or closing after abandon, does nothing and succeeds.
    if (!m_open) return Status::success();
    // Cleared before DocClose, so that after a failure the destructor does not close the document
    // a second time.
    m_open = false;
    int32_t result = m_functions.DocClose(m_document);
    if (result < 0) {
        // Measured before the file is removed, since the test needs its size on disk.
        const bool limit = ReachedSizeLimit(result, m_path);
        if (!m_existing) RemoveOutput(m_path);
        if (limit) return sizeLimitError(result, "its cross-reference table");
        return fail(result, "cannot finish " + m_path);
    }
    return Status::success();
}

void PdfOutput::abandon() {
    if (!m_open) return;
    m_open = false;
    // The result is ignored because the file is being given up. The close comes before the
    // removal; an existing file is neither removed nor cut back here.
    m_functions.DocClose(m_document);
    if (!m_existing) RemoveOutput(m_path);
}

}  // namespace zampdf
