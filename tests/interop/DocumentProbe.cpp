#include "DocumentProbe.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <sstream>

#include "InteropSupport.h"
#include "zamtiffn.h"

namespace interop {

std::string DocumentTagText(ZamPdfDoc* document, int32_t id) {
    ZamTag* tag = TagListFind(ZamPdfDocTags(document), id);
    int32_t count = 0;
    if (!tag || TagGetCount(tag, &count) < 0) return "";
    std::string text;
    for (int32_t i = 0; i + 1 < count; ++i) {
        char byte[2] = {0, 0};
        TagGetValues(tag, i, ZAM_ASCII, 2, byte);
        text += byte[0];
    }
    return text;
}

namespace {

void ReadPages(ZamPdfDoc* document, Opened& opened) {
    std::mt19937 sizes(11);
    std::vector<char> buffer(5000);
    for (int32_t number = 1; number <= opened.pages; ++number) {
        ZamPdfPage* page = nullptr;
        int32_t result = ZamPdfPageOpen(document, &page, number, 0);
        std::string data;
        if (result == 0) {
            const int32_t dataSize = PageDataSize(page);
            int32_t readError = 0;
            for (;;) {
                int32_t got = ZamPdfPageRead(page, buffer.data(), 1 + static_cast<int32_t>(sizes() % 5000));
                if (got < 0) {
                    readError = ZamPdfError(document);
                    break;
                }
                data.append(buffer.data(), static_cast<size_t>(got));
            }
            ExpectToldSizeDelivered("page " + std::to_string(number), dataSize, readError, data.size());
            ZamPdfPageClose(page);
        }
        opened.pageResults.push_back(result);
        opened.pageData.push_back(data);
    }
}

}  // namespace

Opened OpenWithDriver(const std::string& pdf, bool readPages, Recovery recover, const std::string& password) {
    Opened opened;
    ZamPdfDoc* document = nullptr;
    if (ZamPdfNew(&document) != 0) {
        opened.result = -1;
        return opened;
    }
    TagSetValues(TagListFind(ZamPdfDocTags(document), ZAMPDF_TAG_FILE_NAME), 0, ZAM_ASCII, 0, pdf.c_str());
    // Read only: the file is not to be created when the open fails.
    TagSetValue(TagListFind(ZamPdfDocTags(document), ZAMPDF_TAG_OPEN_FLAGS), ZAMPDF_IO_READ);
    if (recover != Recovery::kDefault) {
        ZamTag* recovery = TagCreate(ZAMPDF_TAG_RECOVER, ZAM_LONG, 0);
        TagSetValue(recovery, recover == Recovery::kOn ? 1 : 0);
        TagListAdd(ZamPdfDocTags(document), recovery);
    }
    if (!password.empty()) {
        ZamTag* tag = TagCreate(ZAMPDF_TAG_PASSWORD, ZAM_ASCII, 0);
        TagSetValues(tag, 0, ZAM_ASCII, 0, password.c_str());
        TagListAdd(ZamPdfDocTags(document), tag);
    }
    opened.result = ZamPdfDocOpen(document);
    if (opened.result != 0) opened.errorText = DocumentTagText(document, ZAMPDF_TAG_ERROR_TEXT);
    if (opened.result == 0) {
        TagGetValue(TagListFind(ZamPdfDocTags(document), ZAMPDF_TAG_OPEN_STATE), &opened.openState);
        opened.pages = ZamPdfDocPageCount(document);
        const std::pair<const char*, int32_t> keys[] = {
            {"Title", ZAMPDF_TAG_READ_TITLE},     {"Author", ZAMPDF_TAG_READ_AUTHOR},
            {"Subject", ZAMPDF_TAG_READ_SUBJECT}, {"Keywords", ZAMPDF_TAG_READ_KEYWORDS},
            {"Creator", ZAMPDF_TAG_READ_CREATOR}, {"Producer", ZAMPDF_TAG_READ_PRODUCER}};
        for (const auto& key : keys) opened.info[key.first] = DocumentTagText(document, key.second);
        TagGetValues(TagListFind(ZamPdfDocTags(document), ZAMPDF_TAG_ENCRYPTION), 0, ZAM_LONG, 3, opened.encryption);
        if (readPages) ReadPages(document, opened);
        ZamPdfDocClose(document);
    }
    ZamPdfFree(document);
    return opened;
}

Opened PdfInfo(const std::string& pdf, const std::string& options) {
    Opened expected;
    RunResult run = RunCommand("pdfinfo " + options + (options.empty() ? "" : " ") + Quote(pdf));
    expected.result = run.exitCode;
    for (const char* key : {"Title", "Author", "Subject", "Keywords", "Creator", "Producer"}) expected.info[key] = "";
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string key = line.substr(0, colon);
        size_t value = line.find_first_not_of(' ', colon + 1);
        std::string text = value == std::string::npos ? "" : line.substr(value);
        if (key == "Pages") expected.pages = std::stoi(text);
        else if (expected.info.count(key)) expected.info[key] = text;
    }
    return expected;
}

std::vector<std::string> QpdfImageData(const std::string& pdf) {
    std::vector<std::string> data;
    RunResult run = RunCommand("qpdf --show-pages --with-images " + Quote(pdf));
    std::regex pageLine("^page [0-9]+:"), imageLine("^ +/[^:]+: ([0-9]+) 0 R");
    std::istringstream lines(run.out);
    std::string line;
    bool first = false;
    while (std::getline(lines, line)) {
        std::smatch match;
        if (std::regex_search(line, pageLine)) {
            data.emplace_back();
            first = true;
        } else if (first && std::regex_search(line, match, imageLine)) {
            data.back() = RunCommand("qpdf --show-object=" + match[1].str() + " --raw-stream-data " + Quote(pdf)).out;
            first = false;
        }
    }
    return data;
}

}  // namespace interop
