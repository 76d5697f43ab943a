#include "pdf/PdfUnit.h"

#include "support/Assert.h"

PdfUnit::~PdfUnit() = default;

// A unit belongs to exactly one document, attached right after the document built its members.
void PdfUnit::setPdfDoc(PdfDocument* document) {
    ZAM_ASSERT(m_pdfDoc == nullptr);
    m_pdfDoc = document;
}

PdfDocument& PdfUnit::pdfDoc() const {
    ZAM_ASSERT(m_pdfDoc);
    return *m_pdfDoc;
}
