#include "io/dxf/DxfContourExport.h"

#include "crs/CsHandler.h"
#include "io/dxf/DxfWriter.h"
#include "io/formats/SaveFile.h"

namespace {

bool isIndexLevel(int k)
{
    return k % 5 == 0;
}

} // namespace

bool exportContourLinesDxf(const std::vector<HolmvarenContourLines::Ptr> &contours, const QString &fileName,
                           const CsHandler &handler, bool threeD)
{
    const CsHandler out = handler.normalized();
    SaveFile file(fileName);
    if (!file.open())
        return false;
    {
        DxfWriter writer(&file.device());
        writer.setupLayers();
        for (const HolmvarenContourLines::Ptr &object : contours) {
            const Eigen::Vector3d o = object->origin();
            for (auto level = object->lines().constBegin(); level != object->lines().constEnd(); ++level) {
                const QString layer = QLatin1String(isIndexLevel(level.key()) ? "contours1" : "contours2");
                const double elevation = threeD ? out.thirdValue(level.key() * object->equidistance()) : 0.0;
                for (const HolmvarenContourLines::Polyline &line : level.value()) {
                    if (line.isEmpty())
                        continue;
                    writer.writeThickPolylineHead(layer, "AcDb2dPolyline", elevation, 0);
                    for (const HolmvarenContourLines::Point &p : line) {
                        const double wx = o.x() + double(p.x());
                        const double wy = o.y() + double(p.y());
                        writer.writeVertexHead(layer, "AcDb2dVertex");
                        writer.writeRealPair(10, out.firstValue(wx, wy), 20, out.secondValue(wx, wy));
                    }
                    writer.writeSeqEnd();
                }
            }
        }
        for (const HolmvarenContourLines::Ptr &object : contours) {
            const Eigen::Vector3d o = object->origin();
            for (auto level = object->lines().constBegin(); level != object->lines().constEnd(); ++level) {
                const QString layer = QLatin1String(isIndexLevel(level.key()) ? "text2" : "text1");
                for (const HolmvarenContourLines::Polyline &line : level.value()) {
                    if (line.isEmpty())
                        continue;
                    int top = 0;
                    for (int i = 1; i < line.size(); ++i)
                        if (line[i].y() > line[top].y())
                            top = i;
                    const Eigen::Vector3d w = o + line[top].cast<double>();
                    const double x = out.firstValue(w.x(), w.y());
                    const double y = out.secondValue(w.x(), w.y());
                    const double z = out.thirdValue(w.z());
                    writer.writeAlignedText(QString::number(z, 'f', 2), layer, 1, 3, x, y, threeD ? z : 0.0, 0.0f,
                                            0.1f, 0.0f);
                }
            }
        }
        writer.finish();
        if (writer.failed())
            return false;
    }
    return file.commit();
}
