#include "camera/GCPParameters.h"

#include <QVariant>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(GCPParametersTest, KindsSizesAndClones)
{
    using Kind = AbstractGCPParameters::TargetType;
    for (const Kind kind : {Kind::Circle, Kind::Square, Kind::AprilTag, Kind::Manual}) {
        const std::unique_ptr<AbstractGCPParameters> made(AbstractGCPParameters::create(kind, 0.0));
        EXPECT_EQ(made->targetType(), kind);
        const std::unique_ptr<AbstractGCPParameters> copy(made->clone());
        EXPECT_EQ(copy->targetType(), kind);
        EXPECT_NE(copy.get(), made.get());
        EXPECT_EQ(AbstractGCPParameters::sizeOf(copy.get()), 0.0) << "a size of 0 is kept";
        EXPECT_EQ(AbstractGCPParameters::hasSize(kind), kind == Kind::Circle || kind == Kind::Square);
    }
    const std::unique_ptr<AbstractGCPParameters> square(AbstractGCPParameters::create(Kind::Square, 0.123456789));
    EXPECT_EQ(AbstractGCPParameters::sizeOf(std::unique_ptr<AbstractGCPParameters>(square->clone()).get()),
              0.123456789);
    EXPECT_EQ(AbstractGCPParameters::sizeOf(nullptr), 0.0);
    EXPECT_EQ(CircleGCPParameters().diameter, 0.27);
}

TEST(GCPParametersTest, KindsTravelInVariantsAndMatchPlainInts)
{
    EXPECT_EQ(QMetaType::type("AbstractGCPParameters::TargetType"),
              qMetaTypeId<AbstractGCPParameters::TargetType>());
    const QVariant kind = QVariant::fromValue(AbstractGCPParameters::AprilTag);
    EXPECT_EQ(kind.value<AbstractGCPParameters::TargetType>(), AbstractGCPParameters::AprilTag);
    EXPECT_EQ(kind.toInt(), 2);
}

} // namespace
