#include "pdf/PdfDocument.h"

#include "zampdf.h"

PdfFile::PdfFile(IOFuncs* ioFunctions) : m_ioFunctions(ioFunctions) {}

PdfFile::~PdfFile() = default;

int32_t PdfFile::read(void* buffer, int32_t count) {
    if (m_handle == -1) return ZAMPDF_ERR_FORMAT;
    return m_ioFunctions->Read(m_handle, buffer, count);
}

int32_t PdfFile::write(const void*, int32_t) { return ZAMPDF_ERR_FORMAT; }

int32_t PdfFile::seek(int32_t offset, int32_t origin) {
    if (m_handle == -1) return -1;
    return m_ioFunctions->Seek(m_handle, offset, origin);
}

int32_t PdfFile::setHandle(int32_t handle) {
    m_handle = handle;
    return 0;
}

PdfXref::~PdfXref() = default;

bool PdfXref::contains(int32_t objectNumber) const {
    return m_offsets.count(objectNumber) != 0 || m_compressed.count(objectNumber) != 0;
}

int32_t PdfXref::offsetOf(int32_t objectNumber, int32_t& offset) const {
    auto it = m_offsets.find(objectNumber);
    if (it == m_offsets.end()) return ZAMPDF_ERR_FORMAT;
    offset = it->second;
    return 0;
}

int32_t& PdfXref::entry(int32_t objectNumber) { return m_offsets[objectNumber]; }

void PdfXref::setCompressed(int32_t objectNumber, const PdfCompressedEntry& entry) {
    m_offsets.erase(objectNumber);
    m_compressed[objectNumber] = entry;
}

bool PdfXref::compressedEntry(int32_t objectNumber, PdfCompressedEntry& entry) const {
    auto it = m_compressed.find(objectNumber);
    if (it == m_compressed.end()) return false;
    entry = it->second;
    return true;
}

PdfCompressedObjects::~PdfCompressedObjects() = default;

PdfInfo::~PdfInfo() = default;


PdfDocument::PdfDocument(IOFuncs* ioFunctions) : m_file(ioFunctions) {
    m_file.setPdfDoc(this);
    m_info.setPdfDoc(this);
    m_xref.setPdfDoc(this);
    m_encrypt.setPdfDoc(this);
}
