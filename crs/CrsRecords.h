#pragma once

#include "crs/HolmvarenCRS.h"

namespace avro {
class Decoder;
class Encoder;
} // namespace avro

class ProjectCrs;

// The CRS fields of the project record: `user_coord_ref_sys_ids` (the legacy
// codes) and `proj_coord_ref_sys` (the CRS as WKT). Unions have null as
// branch 0; another index than 0 or 1 throws avro::Exception "Union index too big".
namespace HolmvarenAvro {

// The whole `proj_coord_ref_sys` union: null for an invalid CRS, else WKT 2019.
void encodeProjCoordRefSystem(avro::Encoder &e, const HolmvarenCRS &crs);
// Reads the union; an accepted WKT replaces crs, anything else leaves it.
void decodeProjCoordRefSystem(avro::Decoder &d, HolmvarenCRS &crs);
// One `UserCoordRefSystemIds` record; a text that is no int is written as null.
void encodeUserCoordRefSystemIds(avro::Encoder &e, const HolmvarenCRS::Legacy &legacy);
// A stored number above 0 becomes its decimal text, else a null text.
void decodeUserCoordRefSystemIds(avro::Decoder &d, HolmvarenCRS::Legacy &legacy);

// The two fields of a project's CRS, keeping what cannot be rebuilt
// (ProjectCrs): the `user_coord_ref_sys_ids` union...
void encodeProjectCrsIds(avro::Encoder &e, const ProjectCrs &crs);
void decodeProjectCrsIds(avro::Decoder &d, ProjectCrs &crs);
// ... and the `proj_coord_ref_sys` union, which is read after it.
void encodeProjectCrsWkt(avro::Encoder &e, const ProjectCrs &crs);
void decodeProjectCrsWkt(avro::Decoder &d, ProjectCrs &crs);

} // namespace HolmvarenAvro
