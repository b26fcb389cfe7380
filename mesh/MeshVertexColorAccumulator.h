#pragma once

// Weighted colour contributions gathered for one mesh vertex: sums of weight x
// channel (0..255 scale) and the sum of weights. A zero weight means the
// vertex received nothing.
struct MeshVertexColorAccumulator
{
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float weight = 0.0f;

    void add(float r, float g, float b, float w)
    {
        red += r * w;
        green += g * w;
        blue += b * w;
        weight += w;
    }

    // Turns the sums into the mean colour with weight 1; no change without weight.
    void normalize()
    {
        if (weight > 0.0f) {
            red /= weight;
            green /= weight;
            blue /= weight;
            weight = 1.0f;
        }
    }
};
