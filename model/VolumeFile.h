#pragma once

class HolmvarenVolume;
class QString;

namespace Approximator {
class Proxy;
}

// The volume file ".Kvvolume": a framed container over the schema resource
// ":/avro/volume.json" holding `_types` and one Volume record. The load/save
// format of volumes wraps these two.

// Writes volume to path; the old file is replaced only when everything was
// written. With progress, bytes count against an estimate and a stop throws. Throws the container's file errors, "data_encoding_failed" for an
// encoding error, std::runtime_error when the schema resource is missing.
void writeVolumeFile(const QString &path, const HolmvarenVolume &volume, Approximator::Proxy *progress);
// Reads path into volume (a newly made one, left partly filled on failure).
// Throws the container's file errors and "data_decoding_failed" for a
// record that does not decode or fails validation.
void readVolumeFile(const QString &path, HolmvarenVolume &volume, Approximator::Proxy *progress);
