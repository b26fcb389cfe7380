#include "crs/CrsUtils.h"
#include "crs/HolmvarenCRSDatabase.h"

#include <gtest/gtest.h>

namespace {

// Registers PROJ's own data folder (proj.db and the shipped grids) as the
// program's start-up does.
class CrsTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { HolmvarenCRS::Database::addSearchPath(CrsUtils::systemCrsDataFolder()); }
};

const auto *const environment = ::testing::AddGlobalTestEnvironment(new CrsTestEnvironment);

} // namespace
