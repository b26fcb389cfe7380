#pragma once

#include <cstdint>
#include <memory>

class Bundle;
class LegacyBufferBuilder;
class LegacyBufferTable;
class LegacyBufferVerifier;

// The bundle table of legacy projects (".Kvproject"): views, intrinsics with
// their priors, poses, pose priors, ground control points with priors, tie
// points and the local flag, in the legacy table layout.

// Writes the table and returns its reference (0 for a null bundle). Throws
// std::logic_error for a camera without legacy form (the spherical one).
uint64_t writeBundleFlatBuffers(LegacyBufferBuilder &builder, const Bundle *bundle);
// Fills bundle from a verified table: an existing bundle is cleared first
// (announcing it); a null table stops there; a null target gets a new bundle.
// Required fields a table lacks read as defaults.
void readBundleFlatBuffers(std::shared_ptr<Bundle> &bundle, const LegacyBufferTable &table);
// Checks the table at position and everything it refers to.
bool verifyLegacyBundle(LegacyBufferVerifier &verifier, uint64_t table);
