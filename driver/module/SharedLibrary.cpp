// Code of the shared library alone: what the module does when the process unloads it. Loading
// does nothing of its own.
#include "driver/ModuleState.h"

namespace {

__attribute__((destructor)) void UnloadDriverModule() { ReleaseModuleState(); }

}  // namespace
