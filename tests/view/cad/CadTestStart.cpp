#include "view/cad/CadEvents.h"

// The CAD types are registered before anything else of the test program, as
// start-up does before any controller exists.
namespace {
const bool registeredFirst = (cad::registerEventTypes(), true);
}
