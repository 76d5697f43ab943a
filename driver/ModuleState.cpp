#include "driver/ModuleState.h"

#include "reader/LzwLibrary.h"

void ReleaseModuleState() { ReleaseLzwLibrary(); }
