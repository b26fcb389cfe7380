#include "core/ResourceRegistration.h"

#include <mutex>

// The registration functions that rcc generates for the resource trees
// (resources/CMakeLists.txt). Weak: a program linked without a tree sees null.
int qInitResources_korvenda() __attribute__((weak));
int qInitResources_korvenda_generated() __attribute__((weak));

void ensureResourcesRegistered()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Qt ignores a tree that is already registered, so the start-up
        // registration and this one do not conflict.
        if (qInitResources_korvenda)
            qInitResources_korvenda();
        if (qInitResources_korvenda_generated)
            qInitResources_korvenda_generated();
    });
}
