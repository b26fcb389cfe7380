#pragma once

// The project-coordinate position that a cloud's points are relative to:
// project position = origin + local position.
struct Origin
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    friend bool operator==(const Origin &a, const Origin &b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
    friend bool operator!=(const Origin &a, const Origin &b) { return !(a == b); }
};
