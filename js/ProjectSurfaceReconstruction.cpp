// Surface reconstruction from scripts: depth maps, then the adaptive mesh fusion.
#include "js/Project.h"

#include "core/CudaDevices.h"
#include "core/ProjectFolders.h"
#include "dense/DenseReconstructionOptionsNURVO.h"
#include "dense/DepthmapCalculationAlgorithm.h"
#include "js/Mesh.h"
#include "js/ScriptEnums.h"
#include "js/ScriptErrors.h"
#include "js/ScriptProgress.h"
#include "mesh/SurfaceReconstruction.h"
#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenProject.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaEnum>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>

namespace Holmvaren::js {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Reads the keys of surfaceReconstruction in their order; the first bad key
// raises its TypeError or RangeError and every later read does nothing.
class SurfaceOptionsReader
{
public:
    SurfaceOptionsReader(const QObject *method, const QJSValue &options) : mMethod(method), mOptions(options) {}

    bool ok() const { return mOk; }

    void boolean(const char *key, bool &target)
    {
        const std::optional<QJSValue> v = take(key);
        if (!v)
            return;
        if (!v->isBool())
            return refuse(QJSValue::TypeError, QStringLiteral("%1 must be a boolean").arg(QLatin1String(key)));
        target = v->toBool();
    }

    // A number in [minimum, maximum] (minimum excluded when open), finite.
    std::optional<double> number(const char *key, double minimum, double maximum, bool open = false)
    {
        const std::optional<QJSValue> v = take(key);
        if (!v)
            return std::nullopt;
        if (!v->isNumber()) {
            refuse(QJSValue::TypeError, QStringLiteral("%1 must be a number").arg(QLatin1String(key)));
            return std::nullopt;
        }
        const double x = v->toNumber();
        const bool below = open ? !(x > minimum) : !(x >= minimum);
        if (!std::isfinite(x) || below || x > maximum) {
            const QString low = QString::number(minimum, 'g', 17);
            const QString range = maximum == kInfinity
                                      ? (open ? QStringLiteral("greater than %1").arg(low)
                                              : QStringLiteral("at least %1").arg(low))
                                      : QStringLiteral("in range %1%2, %3]")
                                            .arg(open ? "(" : "[", low, QString::number(maximum, 'g', 17));
            refuse(QJSValue::RangeError, QStringLiteral("%1 must be a finite number %2").arg(QLatin1String(key), range));
            return std::nullopt;
        }
        return x;
    }

    void integer(const char *key, std::int32_t &target, double minimum, double maximum)
    {
        if (const std::optional<double> x = number(key, minimum, maximum))
            target = QJSValue(*x).toInt();
    }

    void single(const char *key, float &target, double minimum, bool open = false)
    {
        if (const std::optional<double> x = number(key, minimum, kInfinity, open))
            target = float(*x);
    }

    void sceneRange(std::optional<SurfaceReconstruction::SceneRange> &target)
    {
        const std::optional<QJSValue> v = take("sceneRange");
        if (!v)
            return;
        if (!v->isObject())
            return refuse(QJSValue::TypeError, QStringLiteral("sceneRange must be an object"));
        const QJSValue lo = v->property(QStringLiteral("min")), hi = v->property(QStringLiteral("max"));
        if (!lo.isObject() || !hi.isObject())
            return refuse(QJSValue::TypeError, QStringLiteral("sceneRange must have min and max objects"));
        SurfaceReconstruction::SceneRange range;
        if (!corner(lo, QStringLiteral("min"), range.min) || !corner(hi, QStringLiteral("max"), range.max))
            return;
        for (int axis = 0; axis < 3; ++axis)
            if (!(range.min[axis] < range.max[axis]))
                return refuse(QJSValue::RangeError,
                              QStringLiteral("sceneRange.min must be below sceneRange.max on every axis"));
        target = range;
    }

    void level(std::int32_t &denseLevel)
    {
        const std::optional<QJSValue> v = take("level");
        if (!v)
            return;
        const QMetaEnum levels = QMetaEnum::fromType<ReconstructionLevel>();
        if (!v->isNumber() || !std::isfinite(v->toNumber()) || !levels.valueToKey(v->toInt()))
            return refuse(QJSValue::TypeError, QStringLiteral("'level' is not a ReconstructionLevel"));
        denseLevel = v->toInt() + 1;
    }

private:
    std::optional<QJSValue> take(const char *key) const
    {
        if (!mOk)
            return std::nullopt;
        const QJSValue v = mOptions.property(QLatin1String(key));
        if (v.isUndefined())
            return std::nullopt;
        return v;
    }

    bool corner(const QJSValue &object, const QString &name, Eigen::Vector3d &point)
    {
        const char *axes[] = {"x", "y", "z"};
        for (int i = 0; i < 3; ++i) {
            const QJSValue c = object.property(QLatin1String(axes[i]));
            if (!c.isNumber()) {
                refuse(QJSValue::TypeError, QStringLiteral("sceneRange.%1 must have numeric x, y, z properties").arg(name));
                return false;
            }
            point[i] = c.toNumber();
        }
        if (!point.allFinite()) {
            refuse(QJSValue::RangeError, QStringLiteral("sceneRange.%1 must have finite x, y, z").arg(name));
            return false;
        }
        return true;
    }

    void refuse(QJSValue::ErrorType type, const QString &message)
    {
        mOk = false;
        raise(mMethod, type, message);
    }

    const QObject *mMethod;
    QJSValue mOptions;
    bool mOk = true;
};

// Reads options into the job and the dense level; false after a raised error.
bool readSurfaceOptions(const QObject *method, const QJSValue &options, SurfaceReconstruction &job,
                        std::int32_t &denseLevel)
{
    if (options.isUndefined())
        return true;
    if (!options.isObject()) {
        raise(method, QJSValue::TypeError, QStringLiteral("options must be an object"));
        return false;
    }
    SurfaceOptionsReader r(method, options);
    r.boolean("filteredSpawning", job.filteredSpawning);
    r.boolean("filteredVoting", job.filteredVoting);
    r.integer("iterations", job.iterations, 0, 100000);
    r.single("regularization", job.regularization, 0);
    r.single("relaxation", job.relaxation, 0);
    r.single("tolerance", job.tolerance, 0);
    if (const std::optional<double> x = r.number("levelOffset", -32, 32))
        job.levelOffset = double(QJSValue(*x).toInt());
    r.single("emptySpaceWeight", job.emptySpaceWeight, 0);
    if (const std::optional<double> x = r.number("maxVoxelsInMemory", 0, 10000))
        job.maxVoxelsInMemory = std::uint64_t(*x * 1000000.0);
    if (const std::optional<double> x = r.number("minSamplesPerVoxel", 0, INT32_MAX))
        job.minSamplesPerVoxel = QJSValue(*x).toInt();
    if (const std::optional<double> x = r.number("minVotesPerVoxel", 0, INT32_MAX))
        job.minVotesPerVoxel = QJSValue(*x).toInt();
    r.integer("balancingMode", job.balancingMode, 0, 2);
    r.integer("meshExtractionMethod", job.meshExtractionMethod, 0, 2);
    r.integer("ctfLevels", job.ctfLevels, -1, INT32_MAX);
    r.single("nearSurfaceWidthFactor", job.nearSurfaceWidthFactor, 0, true);
    r.single("occlusionWidthFactor", job.occlusionWidthFactor, 0, true);
    r.boolean("unvotedToFull", job.unvotedToFull);
    if (const std::optional<double> x = r.number("simplificationFactor", 0, 1, true))
        job.simplificationFactor = float(1.0 / *x);
    r.single("alpha0", job.alpha0, 0);
    r.single("alpha1", job.alpha1, 0);
    r.boolean("tgv", job.tgv);
    r.boolean("mipmaps", job.mipmaps);
    r.sceneRange(job.sceneRange);
    r.level(denseLevel);
    return r.ok();
}

// Deletes the depth-map folder only when it names a folder inside the
// project's temporary folder.
void removeDepthmaps(const QString &path, const QDir &temporaryFolder)
{
    if (path.isEmpty())
        return;
    const QString folder = QFileInfo(path).canonicalFilePath();
    const QString root = temporaryFolder.canonicalPath();
    if (folder.isEmpty() || root.isEmpty() || !folder.startsWith(root + QLatin1Char('/')))
        return;
    QDir(folder).removeRecursively();
}

// The program's surface road: the configuration first (so a call that cannot
// reach the fusion fails before hours of depth maps), then depth maps and
// fusion. The depth maps are removed whatever the outcome (a mesh, a failure
// or a stop).
HolmvarenMesh::Ptr runSurfaceRoad(SurfaceReconstruction &job, std::shared_ptr<DenseReconstructionOptionsNURVO> dense,
                                  const ProjectWorkingBase &base)
{
    job.checkConfiguration();
    ScriptProgress handle;
    const QDir temporaryFolder = base.tempDir();
    QString depthmapsPath;
    try {
        {
            DepthmapCalculationAlgorithm depthmaps(job.imageSet, std::move(dense), base);
            depthmapsPath = depthmaps.depthmapsPath();
            depthmaps.run(handle.proxy);
            job.workspace = depthmaps.workspace();
        }
        HolmvarenMesh::Ptr mesh = job.run(nullptr);
        removeDepthmaps(depthmapsPath, temporaryFolder);
        return mesh;
    } catch (...) {
        job.workspace.reset();
        removeDepthmaps(depthmapsPath, temporaryFolder);
        throw;
    }
}

} // namespace

void Project::setSurfaceRunner(SurfaceRunner runner)
{
    mSurfaceRunner = std::move(runner);
}

QJSValue Project::surfaceReconstruction(const QJSValue &options)
{
    return guarded(this, [&]() -> QJSValue {
        const std::shared_ptr<HolmvarenProject> project = lock();
        if (!project)
            return raiseError(QJSValue::ReferenceError, kNoLongerValid);
        const std::shared_ptr<HolmvarenImageSet> imageSet = project->imageSet();
        const std::vector<int> devices = SysUtils::cudaDeviceIndices();
        // The image set's folder, else the project file's, else a private
        // folder removed after the call; never the current directory.
        const ProjectWorkingBase base(imageSet->directory(), project->path());
        SurfaceReconstruction job(imageSet, QDir(base.tempFilePath(QStringLiteral("surface"))));
        job.gpuDevices.assign(devices.begin(), devices.end());
        std::int32_t denseLevel = 2;
        if (!readSurfaceOptions(this, options, job, denseLevel))
            return QJSValue();
        auto dense = std::make_shared<DenseReconstructionOptionsNURVO>(denseLevel);
        dense->devices.assign(devices.begin(), devices.end());
        const HolmvarenMesh::Ptr mesh = mSurfaceRunner ? mSurfaceRunner(job, dense) : runSurfaceRoad(job, dense, base);
        project->addMesh(mesh);
        return wrap(getFromRawData(mesh));
    });
}

} // namespace Holmvaren::js
