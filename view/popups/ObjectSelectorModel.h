#pragma once

class HolmvarenProject;

// The check-state tree of a project's transformable objects. Until the tree
// itself comes with the transform dialog, only its test of whether it would
// list any row exists.
class ObjectSelectorModel
{
public:
    // True when a mesh or point cloud can be transformed, the CAD data is not
    // empty, or the project holds external-view groups, trajectories, X-ray
    // sections, camera paths, or alignment data in its bundle (poses,
    // telemetry, ground-control priors, tie points).
    static bool hasTransformableObjects(const HolmvarenProject &project);
};
