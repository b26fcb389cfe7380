#pragma once

class Bundle;
class Pose;

// Moves the bundle onto its telemetry: estimates the similarity carrying the
// centres of oriented views onto their priors' camera positions (precise priors
// first, weighted by reciprocal precision; then all with unit weights) and
// applies it. False leaves the bundle untouched.
bool alignToPosePriors(Bundle &bundle, bool robust);

// Maps poses, tie points and GCP positions by X' = scale * transform(X); priors,
// views and intrinsics stay. Emits no signal: the caller announces the change.
void applySimilarity(Bundle &bundle, const Pose &transform, double scale);
