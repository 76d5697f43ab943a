#include "driver/ModuleState.h"

#include "filters/LzwDecoder.h"

void ReleaseModuleState() { ReleaseLzwLibrary(); }
