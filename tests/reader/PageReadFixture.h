// The fixture of the page reading tests: a file built object by object in memory, opened as the
// open of an existing file leaves it (cross-reference map, page and image lists), its pages opened
// and read through the exports in pieces of seeded sizes.
#pragma once

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "handle/ZamPdfDoc.h"
#include "pdf/PdfDocument.h"
#include "testkit/MemoryIO.h"
#include "testkit/PdfFileBuilder.h"
#include "zampdf.h"

namespace pagereadtest {

class PageRead : public ::testing::Test {
protected:
    void SetUp() override {
        testio::Reset();
        m_file = pdffile::PdfFileBuilder();
    }
    void TearDown() override {
        if (m_page) ZamPdfPageClose(m_page);
        if (m_document) ZamPdfFree(m_document);
    }

    void object(int32_t number, const std::string& text) { m_file.object(number, text); }
    void stream(int32_t number, const std::string& entries, const std::string& data) {
        m_file.stream(number, entries, data);
    }
    // An image XObject whose data is stored as given.
    void image(int32_t number, int width, int height, const std::string& entries, const std::string& data) {
        stream(number, "/Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                           std::to_string(height) + " " + entries,
               data);
    }
    // A page with its content stream (number + 1) and these XObjects.
    void page(int32_t number, const std::string& content, const std::string& xobjects,
              const std::string& extra = "/MediaBox [0 0 612 792]") {
        object(number, "<< /Type /Page " + extra + " /Contents " + std::to_string(number + 1) +
                           " 0 R /Resources << /XObject << " + xobjects + " >> >> >>");
        stream(number + 1, "", content);
    }

    // Opens the document as the reader leaves an existing file.
    void open(const std::vector<int32_t>& pages, const std::vector<std::pair<int32_t, int32_t>>& images = {}) {
        testio::SetContents("in.pdf", m_file.bytes());
        ASSERT_EQ(ZamPdfNew(&m_document), 0);
        IOFuncs table = testio::Table();
        ZamPdfSetIOFns(m_document, &table);
        m_document->ioHandle = table.Open("in.pdf", 0, 0, nullptr, 0);
        m_document->position = 0;
        m_document->pdfDocument->file().setHandle(m_document->ioHandle);
        for (const auto& entry : m_file.offsets())
            m_document->pdfDocument->xref().entry(entry.first) = static_cast<int32_t>(entry.second);
        m_document->fileLength = static_cast<int32_t>(m_file.bytes().size());
        m_document->foreignFile = 1;
        if (!pages.empty()) {
            TagSetValues(m_document->pageList, 1, ZAM_LONG, static_cast<int32_t>(pages.size()), pages.data());
        }
        for (size_t i = 0; i < images.size(); ++i) {
            TagSetValues(m_document->imageList, static_cast<int32_t>(i + 1), ZAM_LONG, 1, &images[i].first);
            TagSetValues(m_document->imagePageList, static_cast<int32_t>(i + 1), ZAM_LONG, 1, &images[i].second);
        }
        m_document->pageCount = static_cast<int32_t>(pages.size());
        m_document->imageCount = static_cast<int32_t>(images.size());
    }
    void mode(int32_t mode) { TagSetValue(TagListFind(ZamPdfDocTags(m_document), ZAMPDF_TAG_IMAGE_MODE), mode); }

    int32_t openPage(int32_t number) {
        if (m_page) ZamPdfPageClose(m_page);
        m_page = nullptr;
        return ZamPdfPageOpen(m_document, &m_page, number, 0);
    }
    int32_t tag(int32_t id) const {
        int32_t value = -1;
        ZamTag* tag = TagListFind(ZamPdfPageTags(m_page), id);
        if (!tag || TagGetValue(tag, &value) < 0) return -1;
        return value;
    }
    // Every byte of the page in pieces up to maxPiece (seeded sizes); the results of the calls
    // in *calls when given. Ends at the first -1, which must say ZAMPDF_ERR_NO_DATA.
    std::string readAll(int maxPiece, uint32_t seed = 1, std::vector<int32_t>* calls = nullptr) {
        std::mt19937 sizes(seed);
        std::string out;
        std::vector<char> piece(static_cast<size_t>(maxPiece));
        for (int guard = 0; guard < 1000000; ++guard) {
            int32_t size = maxPiece == 1 ? 1 : 1 + static_cast<int32_t>(sizes() % static_cast<uint32_t>(maxPiece));
            int32_t got = ZamPdfPageRead(m_page, piece.data(), size);
            if (calls) calls->push_back(got);
            if (got < 0) {
                EXPECT_EQ(ZamPdfError(m_document), ZAMPDF_ERR_NO_DATA);
                break;
            }
            EXPECT_LE(got, size);
            out.append(piece.data(), static_cast<size_t>(got));
        }
        return out;
    }

    // The document's error text tag.
    std::string errorText() const {
        ZamTag* tag = TagListFind(ZamPdfDocTags(m_document), ZAMPDF_TAG_ERROR_TEXT);
        char text[200] = {0};
        if (tag) TagGetValues(tag, 0, ZAM_ASCII, sizeof text - 1, text);
        return std::string(text);
    }

    pdffile::PdfFileBuilder m_file;
    ZamPdfDoc* m_document = nullptr;
    ZamPdfPage* m_page = nullptr;
};

inline const std::string kUpright = "q 612 0 0 792 0 0 cm /Im0 Do Q";
// Two images drawn one above the other, each over half the page.
inline const std::string kBothHalves = "q 612 0 0 396 0 396 cm /Im0 Do Q q 612 0 0 396 0 0 cm /Im1 Do Q";

}  // namespace pagereadtest
