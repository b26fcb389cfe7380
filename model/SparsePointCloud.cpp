#include "model/SparsePointCloud.h"

#include "camera/Bundle.h"

#include <QDateTime>
#include <QString>

HolmvarenPointCloud::Ptr makeSparsePointCloud(const std::shared_ptr<Bundle> &bundle)
{
    if (!bundle || bundle->landmarks.empty())
        return nullptr;

    auto cloud = std::make_shared<HolmvarenPointCloud>();
    cloud->resetHistory();
    cloud->name = QStringLiteral("SparsePointCloud_%1")
                      .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy_MM_dd-hh_mm_ss")));
    cloud->notifyNameChanged();

    const Eigen::Vector3d first = bundle->landmarks.begin()->second.position;
    cloud->setOrigin(Origin{first.x(), first.y(), first.z()});
    for (const auto &[id, landmark] : bundle->landmarks) {
        PointXYZRGBL p;
        p.x = float(landmark.position.x() - first.x());
        p.y = float(landmark.position.y() - first.y());
        p.z = float(landmark.position.z() - first.z());
        p.red = landmark.color[0];
        p.green = landmark.color[1];
        p.blue = landmark.color[2];
        p.alpha = 255;
        cloud->addPoint(p, false);
    }
    cloud->resetHistory();
    return cloud;
}
