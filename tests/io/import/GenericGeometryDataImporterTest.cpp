#include "io/import/GenericGeometryDataImporter.h"

#include "tests/crs/CrsTestSupport.h"
#include "tests/io/import/ImportTestSupport.h"

#include "core/Approximator.h"
#include "crs/CsHandler.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using korvenda::test::assignColumns;
using korvenda::test::epsg;
using korvenda::test::TempDir;
using korvenda::test::writeTextFile;
using T = GenericGeometryDataImporter;
using Data = HolmvarenGeometryData;

namespace {

struct Fixture
{
    TempDir dir;
    Data::Ptr data;
    T importer{data};

    void prepare(const QString &name, const QString &text, std::initializer_list<T::GeometryDataColumnType> columns)
    {
        importer.setFileName(writeTextFile(dir, name, text));
        assignColumns(importer, columns);
        importer.setLocalCsSettings(CsHandler(QStringLiteral("m"), 1.0));
    }
    Eigen::Vector3d world(int index) const
    {
        const QVector3D l = data->points.at(index).location;
        return data->origin + Eigen::Vector3d(l.x(), l.y(), l.z());
    }
    QStringList names() const
    {
        QStringList result;
        for (const auto &p : data->points)
            result << p.name;
        return result;
    }
};

} // namespace

TEST(GenericGeometryDataImporter, NumberedPointsOnTheFileLayer)
{
    Fixture f;
    ASSERT_TRUE(f.data); // a null pointer receives new geometry data
    f.prepare(QStringLiteral("survey.final.txt"),
              QStringLiteral("500000.25;5800000.5;40\n500010.25;5800001.5;41\nbad;0;0\n500020;5800002;42\n"),
              {T::EASTING, T::NORTHING, T::ELEVATION});
    ASSERT_TRUE(f.importer.canImport());
    f.data->rendered = false;
    const int layersBefore = f.data->layers.size(); // the default layer
    QSignalSpy changed(f.data.get(), &Data::geomDataModelChanged);
    HolmvarenCRS crs;
    EXPECT_EQ(runImporter(f.importer, &crs), DsvImporter::Success_Partial);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(f.names(), (QStringList{"1", "2", "4"}));
    ASSERT_EQ(f.data->layers.size(), layersBefore + 1);
    const int layerId = f.data->findLayerByName(QStringLiteral("survey.final"), -1);
    ASSERT_GE(layerId, 0);
    const Data::Layer layer = f.data->layer(layerId);
    EXPECT_EQ(layer.name, "survey.final");
    EXPECT_EQ(layer.color, qRgba(0, 0, 0, 255));
    EXPECT_EQ(layer.line_weight, 1.0f);
    EXPECT_TRUE(layer.visible);
    EXPECT_FALSE(layer.locked);
    EXPECT_TRUE(f.data->rendered);
    for (int i = 0; i < 3; ++i) {
        const auto &p = f.data->points.at(i);
        EXPECT_EQ(p.layer_id, layerId);
        EXPECT_FALSE(p.color);
        EXPECT_TRUE(p.code.isEmpty());
        EXPECT_TRUE(p.display_name && p.display_height && p.display_code);
        EXPECT_NE(p.uid, -1);
    }
    // Float offsets from a double origin keep projected coordinates exact to the millimetre.
    EXPECT_LT((f.world(0) - Eigen::Vector3d(500000.25, 5800000.5, 40)).norm(), 1e-3);
    EXPECT_LT((f.world(1) - Eigen::Vector3d(500010.25, 5800001.5, 41)).norm(), 1e-3);
    EXPECT_LT((f.world(2) - Eigen::Vector3d(500020, 5800002, 42)).norm(), 1e-3);

    // A second import reuses the layer and adds the points again, numbered from 1.
    EXPECT_EQ(runImporter(f.importer, nullptr), DsvImporter::Success_Partial);
    EXPECT_EQ(f.data->layers.size(), layersBefore + 1);
    EXPECT_EQ(f.names(), (QStringList{"1", "2", "4", "1", "2", "4"}));
    EXPECT_EQ(f.data->points.at(3).layer_id, layerId);
    EXPECT_EQ(changed.count(), 2);
}

TEST(GenericGeometryDataImporter, NamesCodesAndColours)
{
    Fixture f;
    const int layersBefore = f.data->layers.size();
    Data::Layer existing(QStringLiteral("points"));
    existing.color = qRgba(10, 20, 30, 255);
    existing.line_weight = 3.0f;
    const int existingId = f.data->addLayer(existing, false);
    f.prepare(QStringLiteral("points.csv"),
              QStringLiteral(";4;5;6;1;2;3;x\n"
                             " A ;1;2;3;255;0;7;wall\n"
                             "C;7;8;9;128.0;0;0;\n"
                             "D;7;8;9;256;0;0;c\n"
                             "E;7;8;9;-1;0;0;c\n"
                             "F;7;8;9;1;2\n"),
              {T::POINT_NAME, T::X, T::Y, T::Z, T::RED, T::GREEN, T::BLUE, T::POINT_CODE});
    EXPECT_EQ(runImporter(f.importer, nullptr), DsvImporter::Success_Partial);
    EXPECT_EQ(f.names(), (QStringList{" A ", "C", "D", "E", "F"}));
    const auto &points = f.data->points;
    EXPECT_EQ(points.at(0).color, qRgba(255, 0, 7, 255));
    EXPECT_EQ(points.at(0).code, "wall");
    for (int i = 1; i < 5; ++i)
        EXPECT_FALSE(points.at(i).color) << i;
    EXPECT_TRUE(points.at(1).code.isEmpty());
    EXPECT_EQ(points.at(2).code, "c");
    EXPECT_EQ(points.at(0).layer_id, existingId);
    EXPECT_EQ(f.data->layer(existingId).color, qRgba(10, 20, 30, 255));
    EXPECT_EQ(f.data->layer(existingId).line_weight, 3.0f);
    EXPECT_EQ(f.data->layers.size(), layersBefore + 1);
    // The first readable position is the origin, also when its name is missing.
    EXPECT_EQ(points.at(0).location, QVector3D(-3, -3, -3));
    EXPECT_LT((f.world(1) - Eigen::Vector3d(7, 8, 9)).norm(), 1e-6);

    // Only red and green: no colour, the lines still succeed.
    Fixture partial;
    partial.prepare(QStringLiteral("rg.txt"), QStringLiteral("1;2;3;4;5\n"), {T::X, T::Y, T::Z, T::RED, T::GREEN});
    EXPECT_EQ(runImporter(partial.importer, nullptr), DsvImporter::Success);
    EXPECT_FALSE(partial.data->points.at(0).color);
}

TEST(GenericGeometryDataImporter, FailuresLeaveTheDataAsItWas)
{
    // Every line failing: Error, the layer exists, no point.
    Fixture f;
    const int layersBefore = f.data->layers.size();
    f.prepare(QStringLiteral("empty.txt"), QStringLiteral("a;b;c\n1;2\n"), {T::X, T::Y, T::Z});
    EXPECT_EQ(runImporter(f.importer, nullptr), DsvImporter::Error);
    EXPECT_EQ(f.data->layers.size(), layersBefore + 1);
    EXPECT_TRUE(f.data->points.isEmpty());

    // A stop after the first line adds neither points nor a layer.
    Fixture stopped;
    QString many;
    for (int i = 0; i < 3000; ++i)
        many += QStringLiteral("%1;2;3\n").arg(i);
    stopped.prepare(QStringLiteral("many.txt"), many, {T::X, T::Y, T::Z});
    QSignalSpy changed(stopped.data.get(), &Data::geomDataModelChanged);
    {
        Approximator::Run run;
        korvenda::test::stopAtFirstReport(run);
        EXPECT_THROW(stopped.importer.import(run.root(), nullptr), std::runtime_error);
    }
    EXPECT_TRUE(stopped.data->points.isEmpty());
    EXPECT_EQ(stopped.data->layers.size(), layersBefore);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(stopped.data->signalsBlocked());

    // A converter that throws (the target is not projected).
    Fixture throwing;
    throwing.prepare(QStringLiteral("geo.txt"), QStringLiteral("52;13;40\n"), {T::LAT, T::LON, T::ALT});
    throwing.importer.setFixedOperationSettings(korvenda::test::firstOperation("4326", "4979"), epsg("4979"));
    EXPECT_THROW(runImporter(throwing.importer, nullptr), std::exception);
    EXPECT_TRUE(throwing.data->points.isEmpty());
    EXPECT_EQ(throwing.data->layers.size(), layersBefore);
}

TEST(GenericGeometryDataImporter, CanImportAndPresets)
{
    using L = std::initializer_list<T::GeometryDataColumnType>;
    const struct
    {
        L columns;
        bool expected;
    } cases[] = {
        {L{T::X, T::Y, T::Z}, true},
        {L{T::X, T::Y, T::Z, T::EASTING}, false},
        {L{T::EASTING, T::WESTING, T::NORTHING, T::ELEVATION}, false},
        {L{T::WESTING, T::SOUTHING, T::ELEVATION}, true},
        {L{T::LAT, T::LON, T::ALT}, false}, // local settings
        {L{T::POINT_NAME, T::RED, T::GREEN, T::BLUE}, false},
    };
    for (const auto &c : cases) {
        Fixture f;
        f.prepare(QStringLiteral("c.txt"), QStringLiteral("1;2;3;4\n"), c.columns);
        EXPECT_EQ(f.importer.canImport(), c.expected) << "case " << (&c - cases);
    }
    Fixture empty;
    empty.prepare(QStringLiteral("e.txt"), QString(), {T::X, T::Y, T::Z});
    EXPECT_FALSE(empty.importer.canImport());

    const auto type = [](T::GeometryDataColumnType t) { return QVariant::fromValue(t); };
    Fixture preset;
    preset.importer.setFileName(writeTextFile(preset.dir, "p.koo", "P1  1 2\t3\n"));
    applyKooColumnPreset(preset.importer);
    EXPECT_EQ(preset.importer.numberOfColumns(), 4);
    EXPECT_EQ(preset.importer.columnType(0), type(T::POINT_NAME));
    EXPECT_EQ(preset.importer.columnType(3), type(T::Z));
    EXPECT_FALSE(preset.importer.columnType(4).isValid());
    applyTxtColumnPreset(preset.importer);
    EXPECT_EQ(preset.importer.columnType(4), type(T::RED));
    EXPECT_EQ(preset.importer.columnType(7), type(T::POINT_CODE));
    EXPECT_TRUE(preset.importer.consecutiveDelimitersAsOne());
    setGeometryDataColumnType(preset.importer, 0, T::EASTING);
    EXPECT_EQ(preset.importer.columnOfType(type(T::EASTING)), 0);
    EXPECT_EQ(QString(QMetaType::typeName(type(T::EASTING).userType())),
              "GenericGeometryDataImporter::GeometryDataColumnType");
}
