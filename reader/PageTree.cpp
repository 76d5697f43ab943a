#include "reader/PageTree.h"

#include <cstring>
#include <unordered_set>
#include <vector>

#include "pdf/PdfNumbers.h"
#include "pdf/PdfObjects.h"
#include "pdf/PdfObjectsParser.h"
#include "reader/InheritedAttributes.h"
#include "pdf/PdfObjectAccess.h"
#include "pdf/PdfDocument.h"
#include "handle/PageTables.h"

namespace {

int32_t SetElement(ZamTag* tag, int32_t index, int32_t value) {
    int32_t result = TagSetValues(tag, index, ZAM_LONG, 1, &value);
    return result < 0 ? result : 0;
}

// A /Pages node's /MediaBox, when it is a direct array of four: its third and fourth elements;
// an element that is not a number leaves that value and the ones after it.
void ReadNodeMediaBox(ZamPdfDoc* document, const PdfDictionary& node) {
    const PdfArray* array = As<PdfArray>(node.find("/MediaBox"));
    if (!array || array->getSize() != 4) return;
    int32_t value = 0;
    if (getInt(array->getAt(2), value) != 0) return;
    document->mediaWidth = value;
    if (getInt(array->getAt(3), value) != 0) return;
    document->mediaHeight = value;
}

// The XObjects named in the page's own /Resources, in dictionary order.
int32_t CollectPageImages(ZamPdfDoc* document, PdfObjectsParser& parser, const PdfDictionary& page,
                          int32_t pageObject, PageTreeSummary& summary) {
    // A page without /Resources uses those of its nearest ancestor that has them.
    PdfObject* resources = FindInherited(parser, page, "/Resources");
    int32_t result = FollowReferences(parser, resources);
    if (result != 0) return result;
    PdfDictionary* resourceDictionary = AsDictionary(resources);
    PdfObject* xobjects = nullptr;
    if (resourceDictionary) {
        result = FindFollowingReferences(parser, *resourceDictionary, "/XObject", xobjects);
        if (result != 0) return result;
    }
    PdfDictionary* names = AsDictionary(xobjects);
    const size_t count = names ? names->getSize() : 0;
    if (count != 1) summary.oneImagePerPage = false;
    for (size_t i = 0; i < count; ++i) {
        const PdfReference* value = As<PdfReference>(names->getAt(i)->getValue());
        if (!value) return ZAMPDF_ERR_FORMAT;
        const int32_t image = value->getReferencedNumber();
        if (i == 0) {
            result = SetElement(document->pageImageList, ++document->pageImageCount, image);
            if (result != 0) return result;
        }
        result = SetElement(document->imageList, ++document->imageCount, image);
        if (result == 0) result = SetElement(document->imagePageList, document->imageCount, pageObject);
        if (result != 0) return result;
    }
    return 0;
}

// A rectangle in 1/1000 point.
struct Box {
    bool valid = false;
    int32_t values[4] = {0, 0, 0, 0};
};

// The dictionary's /MediaBox when it is an array of four numbers (references followed).
int32_t ReadBox(PdfObjectsParser& parser, const PdfDictionary& dictionary, Box& box) {
    PdfObject* entry = nullptr;
    int32_t result = FindFollowingReferences(parser, dictionary, "/MediaBox", entry);
    if (result != 0) return result;
    const PdfArray* array = As<PdfArray>(entry);
    if (!array || array->getSize() != 4) return 0;
    Box read;
    for (size_t i = 0; i < 4; ++i) {
        PdfObject* element = array->getAt(i);
        result = FollowReferences(parser, element);
        if (result != 0) return result;
        double value = 0;
        if (!ReadNumber(element, value)) return 0;
        // A box whose thousandths of a point do not fit 32 bits is unusable, as a non-number is.
        const double thousandths = value * 1000 + (value < 0 ? -0.5 : 0.5);
        if (!(thousandths > -2147483649.0 && thousandths < 2147483648.0)) return 0;
        read.values[i] = static_cast<int32_t>(thousandths);
    }
    read.valid = true;
    box = read;
    return 0;
}

// A /Pages node whose kids are being visited, and the box its kids inherit.
struct OpenNode {
    int32_t object;
    std::vector<int32_t> kids;
    size_t next;
    Box box;
};

// Visits node (kid of parent): a /Page is recorded, a /Pages node's kids are entered into the
// node table and pushed for the walk to continue with.
int32_t VisitNode(ZamPdfDoc* document, PdfObjectsParser& parser, int32_t node, int32_t parent,
                  std::vector<OpenNode>& path, PageTreeSummary& summary) {
    PdfDocument& pdf = *document->pdfDocument;
    // Made only for a problem noted: the walk visits every page.
    auto name = [node] { return "page tree node " + std::to_string(node); };
    // Checked before the object is read, where the read-ahead then finds the object's bytes: a
    // check behind the read would send the read-ahead back to the object's start.
    const bool headerInPlace = summary.pageHeadersInPlace && HeaderInPlace(pdf, node);
    PdfDictionary* dictionary = AsDictionary(ResolveObject(parser, node));
    // In recovery a kid lost with the rest of a cut file is passed over: the pages before it read.
    if (!dictionary && parent != 0 && pdf.recovery()) return 0;
    if (!dictionary) {
        pdf.noteProblem(name() + " is missing or not a dictionary");
        return ZAMPDF_ERR_FORMAT;
    }
    std::string type;
    if (dictionary->getName("/Type", type) != 0) {
        pdf.noteProblem(name() + " has no /Type");
        return ZAMPDF_ERR_FORMAT;
    }

    Box box;
    if (!path.empty()) box = path.back().box;
    int32_t result = ReadBox(parser, *dictionary, box);
    if (result != 0) return result;

    if (type == "/Page") {
        // US Letter for a page that no node gives a box, as viewers show it.
        static const int32_t kLetter[4] = {0, 0, 612000, 792000};
        const int32_t* values = box.valid ? box.values : kLetter;
        summary.mediaBoxes.insert(summary.mediaBoxes.end(), values, values + 4);
        if (parent != document->pagesObject) summary.flatUnderRoot = false;
        const PdfReference* parentEntry = As<PdfReference>(dictionary->find("/Parent"));
        if (!parentEntry || parentEntry->getReferencedNumber() != parent) summary.flatUnderRoot = false;
        if (!headerInPlace) summary.pageHeadersInPlace = false;
        const int32_t k = ++document->pageCount;
        result = SetElement(document->pageList, k, node);
        if (result == 0) result = StorePageRow(document, k, node, parent);
        if (result == 0) result = CollectPageImages(document, parser, *dictionary, node, summary);
        return result;
    }
    if (type != "/Pages") {
        pdf.noteProblem(name() + " has /Type " + type + ", neither /Pages nor /Page");
        return ZAMPDF_ERR_FORMAT;
    }
    if (parent != 0) summary.flatUnderRoot = false;
    ReadNodeMediaBox(document, *dictionary);
    PdfObject* kids = nullptr;
    result = dictionary->find("/Kids") ? FindFollowingReferences(parser, *dictionary, "/Kids", kids) : 0;
    if (result != 0) return result;
    const PdfArray* array = As<PdfArray>(kids);
    if (!array) {
        pdf.noteProblem(name() + " has no /Kids array");
        return ZAMPDF_ERR_FORMAT;
    }
    OpenNode open{node, {}, 0, box};
    open.kids.reserve(array->getSize());
    for (size_t i = 0; i < array->getSize(); ++i) {
        const PdfReference* kid = As<PdfReference>(array->getAt(i));
        if (!kid) {
            pdf.noteProblem(name() + " has a kid that is not an indirect reference");
            return ZAMPDF_ERR_FORMAT;
        }
        open.kids.push_back(kid->getReferencedNumber());
    }
    if (open.kids.size() >= static_cast<size_t>(INT32_MAX)) return ZAMPDF_ERR_FORMAT;
    result = AppendNodeKids(document, node, parent, open.kids.data(), static_cast<int32_t>(open.kids.size()));
    if (result != 0) return result;
    path.push_back(std::move(open));
    return 0;
}

}  // namespace

bool HeaderInPlace(PdfDocument& pdf, int32_t objectNumber) {
    int32_t offset = 0;
    if (pdf.xref().offsetOf(objectNumber, offset) != 0) return false;
    // "n 0 obj" (a negative n with its sign) and the byte after it.
    char expected[24];
    char digits[12];
    int digitCount = 0;
    const int64_t number = objectNumber;
    for (uint64_t n = static_cast<uint64_t>(number < 0 ? -number : number); digitCount == 0 || n > 0; n /= 10)
        digits[digitCount++] = static_cast<char>('0' + n % 10);
    int length = 0;
    if (number < 0) expected[length++] = '-';
    while (digitCount > 0) expected[length++] = digits[--digitCount];
    std::memcpy(expected + length, " 0 obj", 6);
    length += 6;
    if (pdf.file().seek(offset, 0) != offset) return false;
    char found[24] = {0};
    const int32_t want = length + 1;
    int32_t got = 0;
    while (got < want) {
        const int32_t n = pdf.file().read(found + got, want - got);
        if (n <= 0) return false;
        got += n;
    }
    const char after = found[length];
    return std::memcmp(found, expected, static_cast<size_t>(length)) == 0 &&
           (after == ' ' || after == '\n' || after == '\r' || after == '\t' || after == '<');
}

int32_t WalkPageTree(ZamPdfDoc* document, PageTreeSummary* summaryOut) {
    PageTreeSummary summary;
    PdfObjectsParser parser(document->pdfDocument);
    parser.setDepth(0);
    PdfDocument& pdf = *document->pdfDocument;
    PdfDictionary* catalog = AsDictionary(ResolveObject(parser, document->rootObject));
    if (!catalog) {
        pdf.noteProblem("the catalog (object " + std::to_string(document->rootObject) +
                        ") is missing or not a dictionary");
        return ZAMPDF_ERR_FORMAT;
    }
    const PdfReference* pages = As<PdfReference>(catalog->find("/Pages"));
    if (!pages) {
        pdf.noteProblem("the catalog has no /Pages reference");
        return ZAMPDF_ERR_FORMAT;
    }
    document->pagesObject = pages->getReferencedNumber();
    document->pageCount = document->pageImageCount = document->imageCount = 0;
    parser.clearStore();

    // Depth first without recursion, so that no tree can exhaust the stack: the path holds the
    // /Pages nodes whose kids are being visited. Each node may be reached once: a second visit
    // is a loop or a shared kid, which a page tree cannot have.
    std::unordered_set<int32_t> reached;
    std::vector<OpenNode> path;
    int32_t node = document->pagesObject;
    int32_t parent = 0;
    for (;;) {
        if (!reached.insert(node).second) {
            pdf.noteProblem("the page tree reaches object " + std::to_string(node) +
                            " twice: a loop, or a kid shared by two nodes");
            return ZAMPDF_ERR_FORMAT;
        }
        int32_t result = VisitNode(document, parser, node, parent, path, summary);
        parser.clearStore();
        if (result != 0) return result;
        while (!path.empty() && path.back().next == path.back().kids.size()) path.pop_back();
        if (path.empty()) break;
        OpenNode& top = path.back();
        parent = top.object;
        node = top.kids[top.next++];
    }
    if (summaryOut) *summaryOut = summary;
    return 0;
}
