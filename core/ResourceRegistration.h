#pragma once

// Makes sure the program's compiled-in data tree (schemas, camera
// calibrations, coordinate-system data, images) is registered with Qt's
// resource system, for loaders that may run before or without the start-up
// registration. Registers once per process; thread-safe. A program linked
// without the resource tree (most test programs) is left as it is.
void ensureResourcesRegistered();
