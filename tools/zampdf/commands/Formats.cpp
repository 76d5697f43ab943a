// `zampdf formats`: what the driver's format catalogue offers a host, asked through the driver's
// exports alone: its name, the pixel types it writes, the compressions of each and the default
// tags of every choice.
#include <cstdio>
#include <string>

#include "tools/zampdf/cli/CommandTable.h"
#include "tools/zampdf/cli/Messages.h"
#include "tools/zampdf/driver/Driver.h"
#include "zamtiffn.h"

namespace zampdf {
namespace {

int RunFormats(const Arguments&) {
    DriverLibrary driver;
    Status status = driver.load();
    if (!status.ok()) return Report(status);
    const ZamPdfFunctions& f = driver.functions();

    char name[ZAM_FORMAT_NAME_SIZE] = {};
    int32_t result = f.GetName(name);
    if (result != 0) return Report(Status::driverError(result, "the driver gave no name"));
    int32_t value = 0;
    char format[ZAM_FORMAT_NAME_SIZE] = {};
    uint16_t types = 0;
    // A host library the driver refuses leaves the catalogue empty; the driver has said why.
    result = f.GetFormatCount(0, 0, &types);
    if (result <= 0 || types == 0) {
        return Report(Status::driverError(ZAMPDF_ERR_HOST_VERSION, "the driver offers no formats"));
    }
    result = f.GetFormatName(0, 0, 0, format, &value);
    if (result != 0) return Report(Status::driverError(result, "reading the format's name"));
    std::printf("%s\nformat %s, value 0x%08X\n", name, format, static_cast<unsigned>(value));

    for (int32_t k = 1; k <= types; ++k) {
        char typeName[ZAM_FORMAT_NAME_SIZE] = {};
        int32_t typeCode = 0;
        uint16_t compressions = 0;
        if ((result = f.GetFormatName(k, 0, 0, typeName, &typeCode)) != 0 ||
            (result = f.GetFormatCount(k, 0, &compressions)) < 0) {
            return Report(Status::driverError(result, "reading pixel type " + std::to_string(k)));
        }
        std::printf("\n%s (0x%08X)\n", typeName, static_cast<unsigned>(typeCode));
        for (int32_t j = 1; j <= compressions; ++j) {
            char compressionName[ZAM_FORMAT_NAME_SIZE] = {};
            int32_t compressionCode = 0;
            result = f.GetFormatName(k, j, 0, compressionName, &compressionCode);
            if (result != 0) {
                return Report(Status::driverError(result, "reading compression " + std::to_string(j) + " of " + typeName));
            }
            std::string line = "  " + std::string(compressionName) + " (" + std::to_string(compressionCode) + "):";
            // Default tags, one by one until the catalogue has no more.
            for (int32_t i = 1;; ++i) {
                char tag[ZAM_FORMAT_NAME_SIZE] = {};
                int32_t tagValue = 0;
                if (f.GetFormatName(k, j, i, tag, &tagValue) != 0) break;
                line += " " + std::string(tag) + "=" + std::to_string(tagValue);
            }
            std::printf("%s\n", line.c_str());
        }
    }
    return kExitOk;
}

}  // namespace

const Command& FormatsCommand() {
    static const Command command = {
        "formats",
        "",
        "the pixel types and compressions the driver writes, with their default tags",
        "Lists what the driver's format catalogue offers a host, asked through the\n"
        "driver's exports: the driver's name and format, each pixel type with its\n"
        "code, and for each of its compressions the default tags of that choice\n"
        "(tag=value, in the catalogue's order).\n",
        {},
        0,
        0,
        RunFormats,
    };
    return command;
}

}  // namespace zampdf
