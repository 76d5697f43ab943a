#include "reader/DrawnImages.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "pdf/PdfDocument.h"
#include "pdf/PdfObjectAccess.h"
#include "pdf/PdfObjects.h"
#include "pdf/PdfObjectsParser.h"
#include "reader/ContentCipher.h"
#include "reader/ContentDecoder.h"
#include "reader/InheritedAttributes.h"
#include "reader/Orientation.h"
#include "support/Memory.h"
#include "zampdf.h"

namespace {

// Forms nested deeper than this are not followed (a form that draws itself ends here too).
constexpr int32_t kMaxFormNesting = 8;

PdfDocument& PdfDoc(ZamPdfPage* page) { return *page->document->pdfDocument; }

bool HasSubtype(const PdfDictionary& dictionary, const char* subtype) {
    std::string name;
    return dictionary.getName("/Subtype", name) == 0 && name == subtype;
}

// The linear parts (a b c d) of two transformations applied one after the other: first, then
// second, as PDF composes matrices on row vectors.
void Compose(const double first[4], const double second[4], double out[4]) {
    const double a = first[0] * second[0] + first[1] * second[2];
    const double b = first[0] * second[1] + first[1] * second[3];
    const double c = first[2] * second[0] + first[3] * second[2];
    const double d = first[2] * second[1] + first[3] * second[3];
    out[0] = a;
    out[1] = b;
    out[2] = c;
    out[3] = d;
}

// A form XObject's /Matrix (the identity when absent or not six numbers).
void FormMatrix(const PdfDictionary& form, double out[4]) {
    out[0] = out[3] = 1;
    out[1] = out[2] = 0;
    const PdfArray* array = As<PdfArray>(form.find("/Matrix"));
    if (!array || array->getSize() != 6) return;
    double values[4];
    for (size_t k = 0; k < 4; ++k) {
        const PdfValue* element = As<PdfValue>(array->getAt(k));
        if (!element) return;
        const std::string& text = element->getText();
        char* stop = nullptr;
        values[k] = std::strtod(text.c_str(), &stop);
        if (text.empty() || *stop != 0) return;
    }
    for (int k = 0; k < 4; ++k) out[k] = values[k];
}

class ContentWalk {
public:
    ContentWalk(ZamPdfPage* page, std::vector<DrawnImage>& images)
        : m_page(page), m_images(images), m_parser(&PdfDoc(page)) {
        m_parser.setDepth(-1);
    }

    PdfObjectsParser& parser() { return m_parser; }
    // A content stream could not be decoded: what it draws is not known.
    bool unreadable() const { return m_unreadable; }

    // The page's content streams, one content: the transformation and the q levels go on from
    // one stream to the next.
    int32_t walkPage(const PdfDictionary* resources) {
        ContentTransform state;
        for (int32_t i = 0; i < m_page->reading.contentCount; ++i) {
            const int32_t number = m_page->reading.contentList[i];
            PdfStream* stream = As<PdfStream>(m_parser.resolve(number));
            if (!stream) return ZAMPDF_ERR_FORMAT;
            int32_t result = walkStream(*stream, number, resources, state, 0);
            if (result != 0) return result;
        }
        return 0;
    }

private:
    // The decoded bytes of a content stream (a page's or a form's), as its own copy: the page's
    // content buffer is reused for the next stream.
    int32_t contentText(PdfStream& stream, int32_t number, std::string& text) {
        int32_t result = stream.loadData(PdfDoc(m_page).file());
        if (result != 0) return result;
        result = DecodeContent(m_page, stream, ContentCipher(m_page, number));
        if (result != 0) return result;
        text.assign(reinterpret_cast<const char*>(m_page->reading.contentData),
                    static_cast<size_t>(m_page->reading.contentLength));
        return 0;
    }

    int32_t walkStream(PdfStream& stream, int32_t number, const PdfDictionary* resources, ContentTransform& state,
                       int32_t level) {
        std::string text;
        int32_t result = contentText(stream, number, text);
        if (result == ZAMPDF_ERR_MEMORY) return result;
        if (result != 0) {
            m_unreadable = true;
            return 0;
        }
        const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
        const int32_t length = static_cast<int32_t>(text.size());
        int32_t at = 0;
        for (;;) {
            const ContentDraw draw = NextContentDraw(bytes, length, at, state);
            if (draw == ContentDraw::kNone) return 0;
            if (draw == ContentDraw::kInline) {
                DrawnImage image{number, true, state.drawAt, true, {}};
                std::memcpy(image.matrix, state.matrix, sizeof image.matrix);
                m_images.push_back(image);
                continue;
            }
            const std::string name(text, static_cast<size_t>(state.nameAt), static_cast<size_t>(state.nameLength));
            result = drawXObject(name, resources, state, level);
            if (result != 0) return result;
        }
    }

    int32_t drawXObject(const std::string& name, const PdfDictionary* resources, const ContentTransform& state,
                        int32_t level) {
        const PdfDictionary* names =
            resources ? As<PdfDictionary>(ResolveOnce(m_parser, resources->find("/XObject"))) : nullptr;
        PdfStream* xobject = names ? As<PdfStream>(ResolveOnce(m_parser, names->find(name))) : nullptr;
        if (!xobject || xobject->getObjectNumber() < 0) return ZAMPDF_ERR_FORMAT;
        if (HasSubtype(*xobject, "/Image")) {
            DrawnImage image{xobject->getObjectNumber(), false, 0, true, {}};
            std::memcpy(image.matrix, state.matrix, sizeof image.matrix);
            m_images.push_back(image);
            return 0;
        }
        if (!HasSubtype(*xobject, "/Form")) return 0;
        if (level + 1 >= kMaxFormNesting) return ZAMPDF_ERR_FORMAT;
        // The form draws in its /Matrix applied before the transformation in force, from a
        // state of its own; without resources of its own it uses those it is drawn with.
        ContentTransform inner;
        double matrix[4];
        FormMatrix(*xobject, matrix);
        Compose(matrix, state.matrix, inner.matrix);
        const PdfDictionary* own = As<PdfDictionary>(ResolveOnce(m_parser, xobject->find("/Resources")));
        return walkStream(*xobject, xobject->getObjectNumber(), own ? own : resources, inner, level + 1);
    }

    ZamPdfPage* m_page;
    std::vector<DrawnImage>& m_images;
    PdfObjectsParser m_parser;
    bool m_unreadable = false;
};

// The first image XObject the resources name, for a page whose content cannot be read: the image
// that such a page most likely draws, where it is drawn not known.
void FirstListedImage(PdfObjectsParser& parser, const PdfDictionary* resources, std::vector<DrawnImage>& images) {
    const PdfDictionary* names =
        resources ? As<PdfDictionary>(ResolveOnce(parser, resources->find("/XObject"))) : nullptr;
    for (size_t i = 0; names && i < names->getSize(); ++i) {
        const PdfStream* xobject = As<PdfStream>(ResolveOnce(parser, names->getAt(i)->getValue()));
        if (xobject && xobject->getObjectNumber() >= 0 && HasSubtype(*xobject, "/Image")) {
            images.push_back(DrawnImage{xobject->getObjectNumber(), false, 0, false, {1, 0, 0, 1}});
            return;
        }
    }
}

}  // namespace

int32_t FindDrawnImages(ZamPdfPage* page, int32_t pageObject, std::vector<DrawnImage>& images) {
    images.clear();
    try {
        // The page itself with its references kept: resolving them all would load the page tree.
        PdfObjectsParser shallow(&PdfDoc(page));
        shallow.setDepth(0);
        const PdfDictionary* pageDictionary = As<PdfDictionary>(shallow.resolve(pageObject));
        if (!pageDictionary) return ZAMPDF_ERR_FORMAT;
        ContentWalk walk(page, images);
        const PdfDictionary* resources =
            As<PdfDictionary>(ResolveOnce(walk.parser(), FindInherited(shallow, *pageDictionary, "/Resources")));
        const int32_t result = walk.walkPage(resources);
        if (result == 0 && images.empty() && walk.unreadable()) FirstListedImage(walk.parser(), resources, images);
        return result;
    } catch (const std::bad_alloc&) {
        return ZAMPDF_ERR_MEMORY;
    }
}
