// Process-wide state kept until the driver module is unloaded.
#pragma once

// Releases what the module loaded at run time (the LZW decoder library). Called at unload.
void ReleaseModuleState();
