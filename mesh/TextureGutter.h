#pragma once

class QImage;

// Grows the opaque area (alpha 255) of an ARGB32 image into its non-opaque
// surroundings: every non-opaque pixel within Euclidean distance gutter of an
// opaque one takes that pixel's whole ARGB value (the nearest; on equal
// distance the first in row-then-column order of the window). Filled pixels
// never feed others. A gutter of 0 or below, or an empty image, changes nothing.
void addGutter(QImage &image, int gutter);
