#pragma once

// The scene of the texturing benchmarks: 18 rendered 1600 x 1200 JPEG views
// of a textured 200 x 200 ground (three rows of six), made once.
#include "mesh/MeshTexturizerPrivate.h"
#include "tests/mesh/ColoringScene.h"

#include <cmath>
#include <iostream>
#include <sstream>

inline korvenda::test::ColoringScene &texturingScene()
{
    using korvenda::test::Rgb8;
    static korvenda::test::ColoringScene *s = [] {
        auto *made = new korvenda::test::ColoringScene(1600, 1200);
        made->addEighteenViews([](double x, double y) {
            const double v = 0.5 + 0.25 * std::sin(1.3 * x) + 0.25 * std::cos(0.9 * y + 0.4 * x);
            return Rgb8{int(40 + 180 * v), int(200 - 150 * v), int(128 + 100 * std::sin(0.2 * x * y))};
        });
        return made;
    }();
    return *s;
}

// Quiets standard output while it lives.
struct QuietStdout
{
    std::ostringstream sink;
    std::streambuf *old = std::cout.rdbuf(sink.rdbuf());
    ~QuietStdout() { std::cout.rdbuf(old); }
};

// The texturing steps over mesh and the scene's photographs.
inline MeshTexturizer::Private texturingSteps(HolmvarenMesh &mesh)
{
    MeshTexturizer::Private steps;
    steps.imageSet = &texturingScene().imageSet;
    steps.mesh = &mesh;
    return steps;
}
