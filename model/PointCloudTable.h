#pragma once

#include <cstdint>

class HolmvarenPointCloud;
class LegacyBufferBuilder;
class LegacyBufferTable;
class LegacyBufferVerifier;

// The legacy PointCloudTable: the CloudTable, the legacy class names (codes
// other than 0) and the point classes, which readers ignore.

// Builds the table (children first); returns its reference, never 0.
uint64_t writePointCloudTable(LegacyBufferBuilder &builder, const HolmvarenPointCloud &cloud);
// Fills a freshly made cloud from a table that verifyPointCloudTable passed,
// then rebuilds its class map from the codes of its points.
void readPointCloudTable(const LegacyBufferTable &table, HolmvarenPointCloud &cloud);
// The table, its CloudTable (required) and its class tables.
bool verifyPointCloudTable(LegacyBufferVerifier &verifier, uint64_t table);
