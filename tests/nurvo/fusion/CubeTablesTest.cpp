#include "nurvo/fusion/CubeTables.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>

namespace {

Eigen::Vector3d corner(int c) {
  return Eigen::Vector3d(cornerPositions[c][0], cornerPositions[c][1], cornerPositions[c][2]);
}

}  // namespace

TEST(CubeTablesTest, OppositesNegateOffsetsAndPositionsFollowOffsets) {
  for (int kind = 0; kind < 3; ++kind)
    for (int e = 0; e < neighbourOffsets::counts[kind]; ++e) {
      EXPECT_EQ(neighbourIndices[kind][e], e);
      const int o = oppositeNeighbour[kind][e];
      EXPECT_EQ(oppositeNeighbour[kind][o], e);
      for (int a = 0; a < 3; ++a) {
        const int offset = neighbourOffsets::offset(kind, e)[a];
        EXPECT_EQ(neighbourOffsets::offset(kind, o)[a], -offset) << kind << " " << e;
        const float position = (offset + 1) / 2.0f;
        const auto& table = kind == 0 ? cornerPositions[e] : kind == 1 ? edgeMidpoints[e] : faceCentres[e];
        EXPECT_EQ(table[a], position) << kind << " " << e << " " << a;
      }
    }
  for (int c = 0; c < 8; ++c)
    for (int a = 0; a < 3; ++a)
      EXPECT_EQ(cornerDirections[c][a], neighbourOffsets::corners[c][a] * 0.57735f);
}

TEST(CubeTablesTest, TetrahedraArePositiveAndFillTheCell) {
  double volume = 0;
  for (const auto& t : cubeTetrahedra) {
    Eigen::Matrix3d m;
    m << corner(t[1]) - corner(t[0]), corner(t[2]) - corner(t[0]), corner(t[3]) - corner(t[0]);
    EXPECT_DOUBLE_EQ(m.determinant(), 1.0);
    volume += m.determinant() / 6;
    EXPECT_TRUE((t[0] == 3 || t[1] == 3 || t[2] == 3 || t[3] == 3) && (t[0] == 5 || t[1] == 5 || t[2] == 5 || t[3] == 5));
  }
  EXPECT_DOUBLE_EQ(volume, 1.0);
}
