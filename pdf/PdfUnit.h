// Base of the four units of a PdfDocument: a back pointer to the owning document, set once.
#pragma once

class PdfDocument;

class PdfUnit {
public:
    PdfUnit() = default;
    PdfUnit(const PdfUnit&) = delete;
    PdfUnit& operator=(const PdfUnit&) = delete;
    virtual ~PdfUnit();

    void setPdfDoc(PdfDocument* document);
    PdfDocument& pdfDoc() const;
    bool hasPdfDoc() const { return m_pdfDoc != nullptr; }

private:
    PdfDocument* m_pdfDoc = nullptr;
};
