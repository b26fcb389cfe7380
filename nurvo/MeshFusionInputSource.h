#pragma once

// The polymorphic base of the inputs of the adaptive mesh fusion.
class MeshFusionInputSource
{
public:
    virtual ~MeshFusionInputSource() = default;
};
