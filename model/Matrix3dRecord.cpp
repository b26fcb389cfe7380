#include "model/Matrix3dRecord.h"

namespace HolmvarenAvro {

void encodeMatrix3d(avro::Encoder &e, const Eigen::Matrix3d &value)
{
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            e.encodeDouble(value(row, column));
}

void decodeMatrix3d(avro::Decoder &d, Eigen::Matrix3d &value)
{
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            value(row, column) = d.decodeDouble();
}

} // namespace HolmvarenAvro
