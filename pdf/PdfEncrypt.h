// The security state of a document. Until the security handler reads a trailer, a document is
// not encrypted.
#pragma once

#include "pdf/PdfUnit.h"

class PdfEncrypt : public PdfUnit {
public:
    ~PdfEncrypt() override;

    bool isEncrypted() const { return m_encrypted; }

private:
    bool m_encrypted = false;
};
