#include "writer/ArchivalOutput.h"

#include <cstdio>
#include <cstring>

#include "pdf/PdfDocument.h"
#include "support/Md5.h"
#include "writer/ArchivalMetadata.h"
#include "writer/OutputBuffer.h"
#include "writer/OutputProfile.h"
#include "writer/OutputText.h"

namespace {

// Escaped information values are at most twice the 255 bytes the dictionary holds.
constexpr size_t kEscapedSize = 512;

std::string Escaped(const std::string& text) {
    char escaped[kEscapedSize];
    EscapeLiteralString(text.c_str(), escaped, sizeof(escaped));
    return escaped;
}

// The permanent half of the /ID: kept from the file's first version when its XMP names it, else
// a digest of what makes this document (its creation date, its name, how far it has come).
void DocumentIdOf(ZamPdfDoc* document, const std::string& creationDate, uint8_t id[16]) {
    ArchivalState& state = document->archival;
    if (!state.documentIdKnown) {
        Md5Context context;
        Md5Init(&context);
        Md5Update(&context, creationDate.data(), creationDate.size());
        char name[kFileNameSize] = {0};
        if (ZamTag* tag = TagListFind(document->tags, ZAMPDF_TAG_FILE_NAME))
            if (TagGetValues(tag, 0, ZAM_ASCII, sizeof(name), name) < 0) name[0] = '\0';
        Md5Update(&context, name, std::strlen(name));
        const int32_t counts[2] = {document->nextObjectNumber, document->position};
        Md5Update(&context, counts, sizeof(counts));
        Md5Final(&context, state.documentId);
        state.documentIdKnown = true;
    }
    std::memcpy(id, state.documentId, 16);
}

// The changing half: this version's digest of the permanent half, the date and the file's length.
void InstanceIdOf(ZamPdfDoc* document, const std::string& modifyDate, uint8_t id[16]) {
    ArchivalState& state = document->archival;
    Md5Context context;
    Md5Init(&context);
    Md5Update(&context, state.documentId, 16);
    Md5Update(&context, modifyDate.data(), modifyDate.size());
    const int32_t counts[2] = {document->nextObjectNumber, document->position};
    Md5Update(&context, counts, sizeof(counts));
    Md5Final(&context, state.instanceId);
    std::memcpy(id, state.instanceId, 16);
}

void AddEntry(OutputBuffer& out, const char* key, const std::string& value) {
    if (!value.empty()) out.format("/%s (%s)\n", key, Escaped(value).c_str());
}

// The output intent and its profile, as two new objects.
int32_t AddOutputIntent(ZamPdfDoc* document, bool colour, OutputBuffer& out, int32_t& intent) {
    std::string profile;
    if (!MakeOutputProfile(colour, profile)) return ZAMPDF_ERR_MEMORY;
    PdfXref& xref = document->pdfDocument->xref();
    const int32_t profileObject = document->nextObjectNumber++;
    intent = document->nextObjectNumber++;
    xref.entry(profileObject) = out.position();
    out.format("%d 0 obj\n<</N %d\n/Length %d>>\nstream\n", profileObject, colour ? 3 : 1,
               static_cast<int32_t>(profile.size()));
    out.bytes(profile.data(), static_cast<int32_t>(profile.size()));
    out.text("\nendstream\nendobj\n");
    xref.entry(intent) = out.position();
    out.format("%d 0 obj\n<</Type /OutputIntent\n/S /GTS_PDFA1\n/OutputConditionIdentifier (%s)\n/Info (%s)\n"
               "/DestOutputProfile %d 0 R>>\nendobj\n",
               intent, OutputConditionOf(colour), OutputConditionOf(colour), profileObject);
    document->archival.outputIntentObject = intent;
    document->archival.profileComponents = colour ? 3 : 1;
    return 0;
}

}  // namespace

const char* HeaderOf(int32_t level) {
    switch (level) {
    case ZAMPDF_PDFA_1B: return "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    case ZAMPDF_PDFA_2B: return "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    default: return "%PDF-1.1\n";
    }
}

bool ArchivalAllowsCompression(int32_t level, int32_t compression) {
    return level == ZAMPDF_PDFA_NONE || compression != ZAMPDF_COMPRESSION_LZW;
}

int32_t AddArchivalObjects(ZamPdfDoc* document, int32_t object, const InformationValues& values, OutputBuffer& out,
                           ArchivalObjects& objects) {
    ArchivalState& state = document->archival;
    PdfXref& xref = document->pdfDocument->xref();
    ArchivalInformation info{};
    info.level = state.level;
    info.title = ArchivalText(values.title);
    info.author = ArchivalText(values.author);
    info.subject = ArchivalText(values.subject);
    info.keywords = ArchivalText(values.keywords);
    info.creator = ArchivalText(values.creator);
    info.producer = ArchivalText(values.producer);
    // An edit keeps the date of the first version; the XMP copy is made from the dictionary's
    // date, so both name the same instant to the second.
    std::string creationDate = values.creationDate;
    std::string kept;
    if (state.createDate[0] && PdfDateOf(state.createDate, kept)) creationDate = kept;
    if (!IsoDateOf(creationDate, info.createDate) || !IsoDateOf(values.creationDate, info.modifyDate))
        return ZAMPDF_ERR_FORMAT;
    DocumentIdOf(document, creationDate, info.documentId);
    InstanceIdOf(document, values.creationDate, info.instanceId);

    xref.entry(object) = out.position();
    out.format("%d 0 obj\n<<\n/CreationDate (%s)\n/ModDate (%s)\n", object, creationDate.c_str(),
               values.creationDate.c_str());
    AddEntry(out, "Producer", info.producer);
    AddEntry(out, "Creator", info.creator);
    AddEntry(out, "Title", info.title);
    AddEntry(out, "Author", info.author);
    AddEntry(out, "Subject", info.subject);
    AddEntry(out, "Keywords", info.keywords);
    out.text(">>\nendobj\n");

    // The metadata stream keeps its number: the catalog that names it need not change.
    objects.catalogChanged = state.metadataObject == 0;
    if (state.metadataObject == 0) state.metadataObject = document->nextObjectNumber++;
    objects.metadata = state.metadataObject;
    const std::string packet = XmpPacket(info);
    xref.entry(objects.metadata) = out.position();
    out.format("%d 0 obj\n<</Type /Metadata\n/Subtype /XML\n/Length %d>>\nstream\n", objects.metadata,
               static_cast<int32_t>(packet.size()));
    out.bytes(packet.data(), static_cast<int32_t>(packet.size()));
    out.text("\nendstream\nendobj\n");

    // An output intent of RGB serves every page; a gray one only a document without colour.
    const bool fits = state.outputIntentObject != 0 &&
                      (state.profileComponents == 3 || (state.profileComponents == 1 && !state.colourPages));
    if (!fits) {
        int32_t result = AddOutputIntent(document, state.colourPages, out, objects.outputIntent);
        if (result < 0) return result;
        objects.catalogChanged = true;
    }
    objects.outputIntent = state.outputIntentObject;
    return 0;
}

void AddArchivalCatalog(int32_t catalog, int32_t pages, const ArchivalObjects& objects, OutputBuffer& out) {
    out.format("%d 0 obj\n<</Type /Catalog\n/Pages %d 0 R\n/Metadata %d 0 R\n/OutputIntents [%d 0 R]>>\nendobj\n",
               catalog, pages, objects.metadata, objects.outputIntent);
}

std::string ArchivalTrailerId(const ZamPdfDoc* document) {
    std::string text = "\n/ID [<";
    char hex[3];
    for (int half = 0; half < 2; ++half) {
        const uint8_t* id = half == 0 ? document->archival.documentId : document->archival.instanceId;
        for (int i = 0; i < 16; ++i) {
            std::snprintf(hex, sizeof(hex), "%02X", id[i]);
            text += hex;
        }
        text += half == 0 ? "><" : ">]";
    }
    return text;
}
