#include "core/tr_exception.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// An importer-style subclass that fixes its pair, as the grid-file error does.
class MissingGridFile : public tr_exception
{
public:
    MissingGridFile()
        : tr_exception("GenericImporterBase", "missing_grid_file")
    {
    }
};

} // namespace

TEST(TrException, WhatIsTheUntranslatedKey)
{
    const tr_exception e("AvroTrException", "file_corrupt");
    EXPECT_STREQ(e.what(), "file_corrupt");
    EXPECT_STREQ(e.context(), "AvroTrException");
    EXPECT_EQ(e.translated(), "Input file is corrupted");
}

TEST(TrException, KeyMissingFromTheCatalogueShowsAsItself)
{
    const tr_exception e("AvroTrException", "no_such_key");
    EXPECT_EQ(e.translated(), "no_such_key");
}

TEST(TrException, SubclassIsCaughtAsTrException)
{
    QString shown;
    try {
        throw MissingGridFile();
    } catch (const tr_exception &e) {
        shown = e.translated();
    }
    EXPECT_EQ(shown, "At least one missing grid file");

    bool caughtAsStd = false;
    try {
        throw MissingGridFile();
    } catch (const std::exception &e) {
        caughtAsStd = std::strcmp(e.what(), "missing_grid_file") == 0;
    }
    EXPECT_TRUE(caughtAsStd);
}

// Every message raised as a tr_exception has its English text in the catalogue.
struct CatalogueEntry
{
    const char *context;
    const char *key;
    const char *english;
};

class TrExceptionCatalogue : public ::testing::TestWithParam<CatalogueEntry>
{
};

TEST_P(TrExceptionCatalogue, EnglishTextIsInTheCatalogue)
{
    const CatalogueEntry entry = GetParam();
    EXPECT_EQ(tr_exception(entry.context, entry.key).translated(), QString::fromUtf8(entry.english));
}

INSTANTIATE_TEST_SUITE_P(
    AllKeys, TrExceptionCatalogue,
    ::testing::Values(
        CatalogueEntry{"AvroTrException", "file_non_existent", "Input file does not exist"},
        CatalogueEntry{"AvroTrException", "file_cannot_read", "Could not open input file for reading"},
        CatalogueEntry{"AvroTrException", "file_cannot_write", "Could not open output file for writing"},
        CatalogueEntry{"AvroTrException", "file_read_failed", "Reading from input file failed"},
        CatalogueEntry{"AvroTrException", "file_write_failed", "Writing to output file failed"},
        CatalogueEntry{"AvroTrException", "file_cannot_seek", "Unable to reposition within file"},
        CatalogueEntry{"AvroTrException", "file_corrupt", "Input file is corrupted"},
        CatalogueEntry{"AvroTrException", "data_decoding_failed", "Input file is invalid"},
        CatalogueEntry{"AvroTrException", "data_encoding_failed",
                       "Output file encoding failed due to internal issues"},
        CatalogueEntry{"AvroTrException", "data_incompatible_image_formats", "Image formats are incompatible"},
        CatalogueEntry{"AvroTrException", "data_metadata_schema_missing", "Missing file structure information"},
        CatalogueEntry{"GenericImporterBase", "invalid_operation", "Provided operation is invalid"},
        CatalogueEntry{"GenericImporterBase", "invalid_target_crs", "Target coordinate system is invalid"},
        CatalogueEntry{"GenericImporterBase", "missing_target_crs",
                       "No target coordinate system set for output data"},
        CatalogueEntry{"GenericImporterBase", "missing_source_crs",
                       "No source coordinate system set for input data"},
        CatalogueEntry{"GenericImporterBase", "utm_zone_not_found",
                       "No suitable UTM zone was found for input data"},
        CatalogueEntry{"GenericImporterBase", "no_operations_found",
                       "Transformation between the selected coordinate systems is not possible. Check that "
                       "the image coordinates correspond with area of the selected coordinate system."},
        CatalogueEntry{"GenericImporterBase", "no_operations_after_filter",
                       "No operations matching file filters between source and target coordinate systems "
                       "was found"},
        CatalogueEntry{"GenericImporterBase", "area_detection_empty_result",
                       "Area detection from in input data returned an empty area"},
        CatalogueEntry{"GenericImporterBase", "missing_grid_file", "At least one missing grid file"},
        CatalogueEntry{"TrueOrthophotoCalculation", "error_calculating",
                       "There was an error calculating true orthophoto. There may be insufficient memory on "
                       "grapchics card. Please close other applications and try again."},
        CatalogueEntry{"QmvXrayTab", "no_point_cloud_in_xray",
                       "Recalculating this X-ray is not possible because source point cloud was deleted."},
        CatalogueEntry{"DelaunayMeshCalculator", "too_few_points",
                       "Too few points on selected layers to create mesh"},
        CatalogueEntry{"DelaunayMeshCalculator", "no_triangles",
                       "The points on selected layers lie on one line, no mesh can be created from them"},
        CatalogueEntry{"QmvUtils", "exception_bad_alloc", "Unable to allocate enough memory."},
        CatalogueEntry{"ApproximatorHalter", "stopped", "Process stopped by user"}));
