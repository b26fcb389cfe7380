#include "view/QmvExtensionFilter.h"

#include <cstring>
#include <stdexcept>

const std::vector<QmvExtensionFilter::FormatEntry> &QmvExtensionFilter::formats()
{
    static const std::vector<FormatEntry> table = {
        {QT_TR_NOOP("korvenda_project_format_v1"), {QStringLiteral("Kvproject")}},
        {QT_TR_NOOP("korvenda_project_format_v2"), {QStringLiteral("Kvp")}},
        {QT_TR_NOOP("pdf_format"), {QStringLiteral("pdf")}},
        {QT_TR_NOOP("jpeg_format"), {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("jpe")}},
        {QT_TR_NOOP("png_format"), {QStringLiteral("png")}},
        {QT_TR_NOOP("tiff_format"), {QStringLiteral("tif"), QStringLiteral("tiff")}},
        {QT_TR_NOOP("ply_format"), {QStringLiteral("ply")}},
        {QT_TR_NOOP("las_format"), {QStringLiteral("las"), QStringLiteral("laz")}},
        {QT_TR_NOOP("zlas_format"), {QStringLiteral("zlas")}},
        {QT_TR_NOOP("koo_format"), {QStringLiteral("koo")}},
        {QT_TR_NOOP("txt_format"), {QStringLiteral("txt")}},
        {QT_TR_NOOP("xyz_format"), {QStringLiteral("xyz")}},
        {QT_TR_NOOP("dsv_format"), {QStringLiteral("dsv"), QStringLiteral("csv")}},
        {QT_TR_NOOP("pts_format"), {QStringLiteral("pts")}},
        {QT_TR_NOOP("cl3_format"), {QStringLiteral("cl3")}},
        {QT_TR_NOOP("e57_format"), {QStringLiteral("e57")}},
        {QT_TR_NOOP("dxf_format"), {QStringLiteral("dxf")}},
        {QT_TR_NOOP("stl_format"), {QStringLiteral("stl")}},
        {QT_TR_NOOP("obj_format"), {QStringLiteral("obj")}},
        {QT_TR_NOOP("collada_format"), {QStringLiteral("dae")}},
        {QT_TR_NOOP("landxml_format"), {QStringLiteral("xml")}},
        {QT_TR_NOOP("geotiff_format"), {QStringLiteral("tiff"), QStringLiteral("tif")}},
        {QT_TR_NOOP("kml_format"), {QStringLiteral("kml")}},
        {QT_TR_NOOP("kmz_format"), {QStringLiteral("kmz")}},
        {QT_TR_NOOP("shapefile_format"), {QStringLiteral("shp")}},
        {QT_TR_NOOP("cam_calib_korvenda_format"), {QStringLiteral("Kvcamera")}},
        {QT_TR_NOOP("cam_openmvg_format"), {QStringLiteral("json"), QStringLiteral("bin")}},
        {QT_TR_NOOP("gcp_generic_format"), {QStringLiteral("*")}},
        {QT_TR_NOOP("pointcloud_generic_format"), {QStringLiteral("*")}},
        {QT_TR_NOOP("telemetry_generic_format"), {QStringLiteral("*")}},
        {QT_TR_NOOP("profile_caddy_format"), {QStringLiteral("lng"), QStringLiteral("que")}},
        {QT_TR_NOOP("mp4_format"), {QStringLiteral("mp4")}},
        {QT_TR_NOOP("mov_format"), {QStringLiteral("mov")}},
        {QT_TR_NOOP("avi_format"), {QStringLiteral("avi")}},
        {QT_TR_NOOP("path_korvenda_format"), {QStringLiteral("Kvpath")}},
        {QT_TR_NOOP("wkt_format"), {QStringLiteral("prj"), QStringLiteral("wkt")}},
        {QT_TR_NOOP("proj_string_format"), {QStringLiteral("proj")}},
        {QT_TR_NOOP("proj_json_format"), {QStringLiteral("json")}},
        {QT_TR_NOOP("json_format"), {QStringLiteral("json")}},
        {QT_TR_NOOP("volume_korvenda_format"), {QStringLiteral("Kvvolume")}},
        {QT_TR_NOOP("trajectory_pos_format"), {QStringLiteral("PosL"), QStringLiteral("PosI")}},
        {QT_TR_NOOP("trajectory_generic_format"), {QStringLiteral("*")}},
    };
    return table;
}

const QmvExtensionFilter::FormatEntry &QmvExtensionFilter::format(const char *nameKey)
{
    for (const FormatEntry &entry : formats()) {
        if (std::strcmp(entry.nameKey, nameKey) == 0)
            return entry;
    }
    throw std::out_of_range(std::string("unknown file format ") + nameKey);
}

QString QmvExtensionFilter::filterString(bool withAllFormats, const std::vector<FormatEntry> &entries)
{
    QString result;
    QString allPatterns;
    for (const FormatEntry &entry : entries) {
        result += QStringLiteral(";; ") + tr(entry.nameKey) + QStringLiteral(" (");
        for (const QString &extension : entry.extensions) {
            const QString pattern = QStringLiteral("*.") + extension;
            QStringList forms{pattern};
            if (pattern.toLower() != pattern)
                forms << pattern.toLower();
            if (pattern.toUpper() != pattern)
                forms << pattern.toUpper();
            for (const QString &form : forms) {
                result += form + ' ';
                allPatterns += form + ' ';
            }
        }
        result.chop(1);
        result += ')';
    }
    if (withAllFormats) {
        allPatterns.chop(1);
        result.prepend(tr("all_supported_formats") + QStringLiteral(" (") + allPatterns + ')');
    } else {
        result.remove(0, 3);
    }
    return result;
}
