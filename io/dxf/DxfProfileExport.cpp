#include "io/dxf/DxfProfileExport.h"

#include "crs/CsHandler.h"
#include "io/dxf/DxfWriter.h"
#include "io/formats/SaveFile.h"
#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenTransverseProfile.h"

#include <cmath>
#include <functional>

namespace {

const QString kAxes = QStringLiteral("KRV_coordinate_system");

QString layerOf(const HolmvarenProfile &profile)
{
    return QStringLiteral("KRV_") + profile.name;
}

QString twoDecimals(double value)
{
    return QString::number(value, 'f', 2);
}

// Runs body over a file written all or nothing; false when it cannot be.
bool writeDrawing(const QString &fileName, const std::function<void(DxfWriter &)> &body)
{
    SaveFile file(fileName);
    if (!file.open())
        return false;
    {
        DxfWriter writer(&file.device());
        body(writer);
        writer.finish();
        if (writer.failed())
            return false;
    }
    return file.commit();
}

} // namespace

void writeDxfPolyline3d(DxfWriter &writer, const std::vector<double> &x, const std::vector<double> &y,
                        const std::vector<double> &z, const QString &layer, bool closed, float thickness)
{
    if (x.empty() || x.size() != y.size() || x.size() != z.size())
        return;
    writer.writeKeyword(0, "POLYLINE");
    writer.writeHandle();
    writer.writeString(8, layer);
    writer.writeReal(39, thickness);
    writer.writeKeyword(100, "AcDbEntity");
    writer.writeKeyword(100, "AcDb3dPolyline");
    writer.writeInteger(66, 1);
    writer.writeCoordinates(10, Eigen::Vector3d::Zero());
    writer.writeInteger(70, closed ? 9 : 8);
    for (std::size_t i = 0; i < x.size(); ++i) {
        writer.writeVertexHead(layer, "AcDb3dPolylineVertex");
        writer.writeCoordinates(10, Eigen::Vector3d(x[i], y[i], z[i]));
    }
    writer.writeSeqEnd();
}

void writeProfileLines3d(DxfWriter &writer, const CsHandler &handler, const std::vector<HolmvarenProfile::Ptr> &profiles)
{
    const CsHandler out = handler.normalized();
    for (const HolmvarenProfile::Ptr &profile : profiles) {
        std::vector<double> x, y, z;
        for (const Eigen::Vector3d &p : profile->line3d) {
            const Eigen::Vector3d w = profile->origin + p;
            x.push_back(out.firstValue(w.x(), w.y()));
            y.push_back(out.secondValue(w.x(), w.y()));
            z.push_back(out.thirdValue(w.z()));
        }
        writeDxfPolyline3d(writer, x, y, z, layerOf(*profile), false, 0.0f);
    }
}

bool exportProfileLinesDxf(const std::vector<HolmvarenProfile::Ptr> &profiles, const QString &fileName,
                           const CsHandler &handler)
{
    return writeDrawing(fileName, [&](DxfWriter &writer) {
        writer.writeHeader({});
        writeProfileLines3d(writer, handler, profiles);
    });
}

bool exportProfilesDxf(const ProfileGroups &groups, const QString &fileName, const ProfileSheetLayout &layout,
                       const CsHandler &handler)
{
    const CsHandler out = handler.normalized();
    const double hF = out.horizontalUnit().factor;
    const double vF = out.verticalUnit().factor;
    const double hMin = layout.minimumHeight / vF;
    const double hMax = layout.maximumHeight / vF;
    const double hStep = layout.heightStep / vF;
    const float marker = static_cast<float>(0.01 / hF);
    return writeDrawing(fileName, [&](DxfWriter &writer) {
        writer.setupLayers();
        std::size_t i = 0;
        for (const auto &entry : groups) {
            const std::vector<HolmvarenProfile::Ptr> &group = entry.second;
            if (group.empty() || !group.front()->rendered || i >= layout.groupStart.size() ||
                i >= layout.groupLength.size() || i >= layout.stationStep.size())
                continue;
            const HolmvarenProfile &lead = *group.front();
            const double x0 = layout.groupStart[i].x() / hF;
            const double xEnd = x0 + layout.groupLength[i] / hF;
            const double xStep = layout.stationStep[i] / hF;
            const double off = double(i) * 1.4 * std::abs(hMax - hMin);
            const double yBase = hMin - off;
            const double yTop = hMax - off;
            const double labelY = hMin - 0.05 / vF - off;

            double t = 0.0;
            if (lead.isTransverse()) {
                t = static_cast<const HolmvarenTransverseProfile &>(lead).transverseDistanceLeft / hF;
                const double xa = x0 + t;
                writer.writeLine(kAxes, true, xa, yBase, xa, yTop, 0.0f);
                writer.writeAlignedText("0.00", kAxes, 1, 3, xa, hMin - 0.05 - off, 0.0, 0.0f, 0.1f, 0.0f);
                writer.writeMarkerCircle(kAxes, 7, 0.01f, xa, yBase, 0.0, 0.0f);
            }
            writer.writeLine(kAxes, false, x0, yBase, xEnd, yBase, 0.0f);
            writer.writeLine(kAxes, false, x0, yBase, x0, yTop, 0.0f);
            // Steps that are not positive draw no ticks.
            if (xEnd > x0 && xStep > 0) {
                for (double x = x0; x < xEnd; x += xStep) {
                    writer.writeAlignedText(twoDecimals(x - t), kAxes, 1, 3, x, labelY, 0.0, 0.0f, 0.1f, 0.0f);
                    writer.writeMarkerCircle(kAxes, 7, marker, x, yBase, 0.0, 0.0f);
                    writer.writeLine(QStringLiteral("profiles_line"), false, x, yBase, x, yTop, 0.0f);
                }
            }
            writer.writeLine(QStringLiteral("profiles_grid"), false, xEnd, yBase, xEnd, yTop, 0.0f);
            if (t > 0) {
                writer.writeAlignedText(twoDecimals(t), kAxes, 1, 3, xEnd, labelY, 0.0, 0.0f, 0.1f, 0.0f);
                writer.writeMarkerCircle(kAxes, 7, marker, xEnd, yBase, 0.0, 0.0f);
            }
            if (hMin <= hMax && hStep > 0) {
                for (double y = hMin; y <= hMax; y += hStep) {
                    writer.writeAlignedText(twoDecimals(layout.heightBase / vF + y), kAxes, 2, 2, x0 - 0.05 / hF,
                                            y - off, 0.0, 0.0f, 0.1f, 0.0f);
                    writer.writeMarkerCircle(kAxes, 7, marker, x0, y - off, 0.0, 0.0f);
                    writer.writeLine(QStringLiteral("profiles_grid"), false, x0, y - off, xEnd, y - off, 0.0f);
                }
            }
            for (const HolmvarenProfile::Ptr &profile : group) {
                const auto shift = layout.verticalShift.find(profile.get());
                const double s = shift == layout.verticalShift.end() ? 0.0 : double(shift->second);
                std::vector<double> x, y, z;
                for (const QPointF &p : profile->line2d) {
                    x.push_back(p.x() / hF);
                    y.push_back((p.y() - s - off * vF) / vF);
                    z.push_back(0.0);
                }
                writeDxfPolyline3d(writer, x, y, z, layerOf(*profile), false, 0.0f);
            }
            writer.writeAlignedText(lead.name, kAxes, 0, 2, x0, hMax + hStep - off, 0.0, 0.0f, 0.1f, 0.0f);
            writeProfileLines3d(writer, handler, group);
            for (const HolmvarenProfile::Ptr &profile : group) {
                if (!profile->points3d)
                    continue;
                const QString layer = layerOf(*profile) + QStringLiteral("_points");
                const Origin &o = profile->points3d->origin();
                for (const PointXYZRGBL *p = profile->points3d->pointsBegin(); p != profile->points3d->pointsEnd();
                     ++p) {
                    const Eigen::Vector3d w(o.x + double(p->x), o.y + double(p->y), o.z + double(p->z));
                    writer.writeMarkerCircle(layer, 7, 0.01f, out.firstValue(w.x(), w.y()),
                                             out.secondValue(w.x(), w.y()), out.thirdValue(w.z()), 0.0f);
                }
            }
            ++i;
        }
    });
}
