#include "driver/ModuleState.h"

void ReleaseModuleState() {}
