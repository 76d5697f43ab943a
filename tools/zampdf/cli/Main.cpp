// zampdf: a host of the PDF driver. It loads libzampdf.so at run time, asks ZamIFSetup for the
// function table and uses nothing else of the driver.
#include <string>
#include <vector>

#include "Program.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return zampdf::Run(args);
}
