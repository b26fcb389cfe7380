#include "dense/AutomaticMultiviewRegistration.h"

#include "core/Approximator.h"
#include "dense/Frame.h"
#include "dense/RegistrationPoseSolve.h"
#include "model/HolmvarenPointCloud.h"

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include <QCoreApplication>

namespace {

QString translated(const char *key)
{
    return QCoreApplication::translate("AutomaticMultiviewRegistration", key);
}

void requireFinite(double value, const char *name)
{
    if (!std::isfinite(value) || value < 0.0)
        throw std::invalid_argument(std::string("Automatic registration: ") + name +
                                    " must be a finite number of at least 0");
}

Eigen::Vector3d originOf(const HolmvarenPointCloud &cloud)
{
    return {cloud.origin().x, cloud.origin().y, cloud.origin().z};
}

// The frame of cloud: sampled, boxed and, when the cloud has none, given normals.
Frame::Ptr loadFrame(HolmvarenPointCloud *cloud, bool fixed, const Eigen::Vector3d &referenceOrigin,
                     double percentage, const std::shared_ptr<Approximator::Main> &normalPhases,
                     std::size_t &normalPhase)
{
    auto frame = std::make_shared<Frame>(cloud, fixed, originOf(*cloud) - referenceOrigin);
    frame->resample(percentage);
    frame->updateBoundingBox();
    if (!cloud->hasNormals())
        frame->computeNormals(&normalPhases->proxy(normalPhase++));
    return frame;
}

// The rounds of one iteration, each stepped and checked.
void iterate(Frame::List &frames, std::uint64_t rounds, double maxDistance, Approximator::Proxy &phase,
             const char *statusKey)
{
    auto stepper = phase.cast<Approximator::Stepper>(std::size_t(rounds));
    for (std::uint64_t r = 0; r < rounds; ++r) {
        Q_EMIT stepper->statusChanged(false, translated(statusKey).arg(r));
        for (const Frame::Ptr &frame : frames)
            frame->findCorrespondences(frames, maxDistance);
        const auto halted = [&stepper] { return stepper->runControl().isHalted(); };
        std::size_t skipped = 0;
        const bool solved = solvePoses(frames, halted, &skipped);
        if (skipped != 0)
            Q_EMIT stepper->statusChanged(false, translated("pairs_skipped").arg(r).arg(qulonglong(skipped)));
        if (!solved && !halted())
            Q_EMIT stepper->statusChanged(false, translated("solve_failed").arg(r));
        stepper->step(1);
        stepper->checkPoint();
    }
}

} // namespace

unsigned AutomaticMultiviewRegistration::cloudsWithoutNormals() const
{
    unsigned count = (mReferenceCloud && !mReferenceCloud->hasNormals()) ? 1 : 0;
    for (const HolmvarenPointCloud *cloud : mSourceClouds)
        if (!cloud->hasNormals())
            ++count;
    return count;
}

std::vector<AutomaticMultiviewRegistration::RegisteredCloud> AutomaticMultiviewRegistration::run(
    Approximator::Proxy &progress)
{
    if (!mReferenceCloud)
        throw std::invalid_argument("Automatic registration needs a reference cloud");
    requireFinite(mSamplingPercentage, "the sampling percentage");
    requireFinite(mSecondSamplingPercentage, "the second sampling percentage");
    requireFinite(mMaxCorrespondenceDistance, "the largest correspondence distance");
    for (const HolmvarenPointCloud *cloud : mSourceClouds)
        if (!cloud)
            throw std::invalid_argument("Automatic registration: a source cloud is missing");

    const std::size_t phaseCount = mSecondIteration ? 3 : 2;
    auto main = progress.cast<Approximator::Main>(phaseCount);
    const unsigned withoutNormals = cloudsWithoutNormals();
    main->setPhase(0, Approximator::Fn::Constant(1.0), QString(), withoutNormals != 0 ? 0.5 : 0.05);
    main->setPhase(1, Approximator::Fn::Constant(1.0), QString(),
                   double(mIterationRounds) * mSamplingPercentage / 100.0);
    if (mSecondIteration)
        main->setPhase(2, Approximator::Fn::Constant(1.0), QString(),
                       double(mSecondIterationRounds) * mSecondSamplingPercentage / 100.0);

    // Loading: the reference first, then the sources in order.
    Q_EMIT main->statusChanged(false, translated("load_clouds"));
    Frame::List frames;
    {
        Approximator::Proxy &loading = main->proxy(0);
        std::shared_ptr<Approximator::Main> normalPhases;
        std::shared_ptr<Approximator::Stepper> stepper;
        if (withoutNormals != 0)
            normalPhases = loading.cast<Approximator::Main>(withoutNormals);
        else
            stepper = loading.cast<Approximator::Stepper>(mSourceClouds.size());
        std::size_t normalPhase = 0;
        const Eigen::Vector3d referenceOrigin = originOf(*mReferenceCloud);
        frames.push_back(
            loadFrame(mReferenceCloud, true, referenceOrigin, mSamplingPercentage, normalPhases, normalPhase));
        for (HolmvarenPointCloud *cloud : mSourceClouds) {
            frames.push_back(
                loadFrame(cloud, false, referenceOrigin, mSamplingPercentage, normalPhases, normalPhase));
            if (stepper) {
                stepper->step(1);
                stepper->checkPoint();
            }
        }
    }

    Q_EMIT main->statusChanged(false, translated("compute_pose_neighbours"));
    computePoseNeighbours(*this, frames);

    iterate(frames, mIterationRounds, mMaxCorrespondenceDistance, main->proxy(1), "iteration_round");

    if (mSecondIteration) {
        Q_EMIT main->statusChanged(false, translated("second_iteration_started"));
        for (const Frame::Ptr &frame : frames)
            frame->resample(mSecondSamplingPercentage);
        buildAllPairsNeighbours(frames);
        iterate(frames, mSecondIterationRounds, mMaxCorrespondenceDistance, main->proxy(2),
                "second_iteration_round");
    }

    // Poses act in reference-local coordinates; O P O^-1 carries them to project coordinates.
    Eigen::Matrix4d toProject = Eigen::Matrix4d::Identity();
    toProject.topRightCorner<3, 1>() = originOf(*mReferenceCloud);
    Eigen::Matrix4d fromProject = Eigen::Matrix4d::Identity();
    fromProject.topRightCorner<3, 1>() = -originOf(*mReferenceCloud);
    std::vector<RegisteredCloud> result;
    for (const Frame::Ptr &frame : frames) {
        if (frame->isFixed())
            continue;
        RegisteredCloud record;
        record.cloud = frame->cloud();
        record.transformation = toProject * frame->pose() * fromProject;
        record.transformation.row(3) << 0.0, 0.0, 0.0, 1.0;
        result.push_back(record);
    }
    return result;
}
