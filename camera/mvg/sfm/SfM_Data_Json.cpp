#include "camera/mvg/sfm/SfM_Data_Json.h"

#include "camera/mvg/cameras/PinholeIntrinsic.h"
#include "camera/mvg/cameras/SphericalIntrinsic.h"
#include "camera/mvg/system/SaveFile.h"

// NaN and infinite values are written as the NaN / Infinity tokens of
// cereal's JSON archive, which its reader (and ours) accepts. (rapidjson's
// PrettyWriter does not compile with write flags given as an argument.)
#define RAPIDJSON_WRITE_DEFAULT_FLAGS kWriteNanAndInfFlag
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

namespace mvg::sfm {

namespace {

using Writer = rapidjson::PrettyWriter<rapidjson::StringBuffer>;
using JsonValue = rapidjson::Value;

// cereal's markers: a pointer or polymorphic id seen for the first time, and a non-polymorphic base.
constexpr std::uint32_t kNewIdFlag = 0x80000000u;
constexpr std::uint32_t kBaseTypeId = 0x40000000u;

const char *intrinsicName(cameras::EINTRINSIC type)
{
    switch (type) {
    case cameras::PINHOLE_CAMERA:
        return "pinhole";
    case cameras::PINHOLE_CAMERA_RADIAL1:
        return "pinhole_radial_k1";
    case cameras::PINHOLE_CAMERA_RADIAL3:
        return "pinhole_radial_k3";
    case cameras::PINHOLE_CAMERA_BROWN:
        return "pinhole_brown_t2";
    case cameras::PINHOLE_CAMERA_FISHEYE:
        return "fisheye";
    case cameras::CAMERA_SPHERICAL:
        return "spherical";
    default:
        return nullptr;
    }
}

// The distortion member of each pinhole kind and its length.
struct Distortion
{
    const char *member;
    std::size_t count;
};

Distortion distortionOf(cameras::EINTRINSIC type)
{
    switch (type) {
    case cameras::PINHOLE_CAMERA_RADIAL1:
        return {"disto_k1", 1};
    case cameras::PINHOLE_CAMERA_RADIAL3:
        return {"disto_k3", 3};
    case cameras::PINHOLE_CAMERA_BROWN:
        return {"disto_t2", 5};
    case cameras::PINHOLE_CAMERA_FISHEYE:
        return {"fisheye", 4};
    default:
        return {nullptr, 0};
    }
}

// A pinhole intrinsic of the named kind at the given size; null for other names.
std::shared_ptr<cameras::IntrinsicBase> newPinhole(const std::string &name, std::uint32_t width,
                                                   std::uint32_t height)
{
    if (name == "pinhole")
        return std::make_shared<cameras::Pinhole_Intrinsic>(width, height);
    if (name == "pinhole_radial_k1")
        return std::make_shared<cameras::Pinhole_Intrinsic_Radial_K1>(width, height);
    if (name == "pinhole_radial_k3")
        return std::make_shared<cameras::Pinhole_Intrinsic_Radial_K3>(width, height);
    if (name == "pinhole_brown_t2")
        return std::make_shared<cameras::Pinhole_Intrinsic_Brown_T2>(width, height);
    if (name == "fisheye")
        return std::make_shared<cameras::Pinhole_Intrinsic_Fisheye>(width, height);
    return nullptr;
}

// ---- Writing ----

// Counts cereal's shared-pointer and polymorphic-type ids through one archive.
class Ids
{
public:
    std::uint32_t nextPointer() { return kNewIdFlag | ++mPointers; }
    // Writes polymorphic_id (and polymorphic_name the first time the type is met).
    void writeType(Writer &w, const std::string &name)
    {
        w.Key("polymorphic_id");
        const auto found = mTypes.find(name);
        if (found != mTypes.end()) {
            w.Uint(found->second);
            return;
        }
        const std::uint32_t id = std::uint32_t(mTypes.size()) + 1;
        mTypes[name] = id;
        w.Uint(kNewIdFlag | id);
        w.Key("polymorphic_name");
        w.String(name.c_str());
    }

private:
    std::uint32_t mPointers = 0;
    std::map<std::string, std::uint32_t> mTypes;
};

void writeVector(Writer &w, const double *values, std::size_t count)
{
    w.StartArray();
    for (std::size_t i = 0; i < count; ++i)
        w.Double(values[i]);
    w.EndArray();
}

void writeVector3(Writer &w, const char *key, const Eigen::Vector3d &v)
{
    w.Key(key);
    writeVector(w, v.data(), 3);
}

void writeMatrix(Writer &w, const char *key, const Eigen::Matrix3d &m)
{
    w.Key(key);
    w.StartArray();
    for (int r = 0; r < 3; ++r) {
        const Eigen::Vector3d row = m.row(r).transpose();
        writeVector(w, row.data(), 3);
    }
    w.EndArray();
}

void writeView(Writer &w, Ids &ids, const View &view)
{
    const auto *priors = dynamic_cast<const ViewPriors *>(&view);
    w.StartObject();
    if (priors) {
        ids.writeType(w, "view_priors");
    } else {
        w.Key("polymorphic_id");
        w.Uint(kBaseTypeId);
    }
    w.Key("ptr_wrapper");
    w.StartObject();
    w.Key("id");
    w.Uint(ids.nextPointer());
    w.Key("data");
    w.StartObject();
    const std::size_t slash = view.s_Img_path.find_last_of('/');
    w.Key("local_path");
    w.String(slash == std::string::npos ? "" : view.s_Img_path.substr(0, slash).c_str());
    w.Key("filename");
    w.String(slash == std::string::npos ? view.s_Img_path.c_str() : view.s_Img_path.substr(slash + 1).c_str());
    w.Key("width");
    w.Uint(view.ui_width);
    w.Key("height");
    w.Uint(view.ui_height);
    w.Key("id_view");
    w.Uint(view.id_view);
    w.Key("id_intrinsic");
    w.Uint(view.id_intrinsic);
    w.Key("id_pose");
    w.Uint(view.id_pose);
    if (priors) {
        w.Key("use_pose_center_prior");
        w.Bool(priors->use_pose_center_prior);
        writeVector3(w, "center_weight", priors->center_weight);
        writeVector3(w, "center", priors->pose_center);
        w.Key("use_pose_rotation_prior");
        w.Bool(priors->use_pose_rotation_prior);
        w.Key("rotation_weight");
        w.Double(priors->rotation_weight);
        writeMatrix(w, "rotation", priors->pose_rotation);
    }
    w.EndObject();
    w.EndObject();
    w.EndObject();
}

void writeIntrinsic(Writer &w, Ids &ids, const cameras::IntrinsicBase &intrinsic)
{
    const char *name = intrinsicName(intrinsic.getType());
    if (!name)
        throw std::invalid_argument("intrinsic type without a scene layout");
    w.StartObject();
    ids.writeType(w, name);
    w.Key("ptr_wrapper");
    w.StartObject();
    w.Key("id");
    w.Uint(ids.nextPointer());
    w.Key("data");
    w.StartObject();
    w.Key("width");
    w.Uint(intrinsic.w());
    w.Key("height");
    w.Uint(intrinsic.h());
    if (cameras::isPinhole(intrinsic.getType())) {
        const std::vector<double> params = intrinsic.getParams();
        w.Key("focal_length");
        w.Double(params.at(0));
        w.Key("principal_point");
        writeVector(w, params.data() + 1, 2);
        const Distortion distortion = distortionOf(intrinsic.getType());
        if (distortion.member) {
            w.Key(distortion.member);
            writeVector(w, params.data() + 3, distortion.count);
        }
    }
    w.EndObject();
    w.EndObject();
    w.EndObject();
}

void writeLandmarks(Writer &w, const Landmarks &landmarks)
{
    w.StartArray();
    for (const auto &[id, landmark] : landmarks) {
        w.StartObject();
        w.Key("key");
        w.Uint(id);
        w.Key("value");
        w.StartObject();
        writeVector3(w, "X", landmark.X);
        w.Key("observations");
        w.StartArray();
        for (const auto &[viewId, observation] : landmark.obs) {
            w.StartObject();
            w.Key("key");
            w.Uint(viewId);
            w.Key("value");
            w.StartObject();
            w.Key("id_feat");
            w.Uint(observation.id_feat);
            w.Key("x");
            writeVector(w, observation.x.data(), 2);
            w.Key("scale");
            w.Double(double(observation.scale));
            w.EndObject();
            w.EndObject();
        }
        w.EndArray();
        w.EndObject();
        w.EndObject();
    }
    w.EndArray();
}

template <typename Map, typename WriteValue>
void writeKeyed(Writer &w, const char *key, const Map &map, bool wanted, WriteValue writeValue)
{
    w.Key(key);
    w.StartArray();
    if (wanted) {
        for (const auto &[id, value] : map) {
            w.StartObject();
            w.Key("key");
            w.Uint(id);
            w.Key("value");
            writeValue(value);
            w.EndObject();
        }
    }
    w.EndArray();
}

std::string sceneJson(const SfM_Data &scene, ESfM_Data parts)
{
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.SetIndent(' ', 4);
    Ids ids;
    w.StartObject();
    w.Key("sfm_data_version");
    w.String("0.3");
    w.Key("root_path");
    w.String(scene.s_root_path.c_str());
    writeKeyed(w, "views", scene.views, parts & VIEWS, [&](const std::shared_ptr<View> &view) {
        writeView(w, ids, *view);
    });
    writeKeyed(w, "intrinsics", scene.intrinsics, parts & INTRINSICS,
               [&](const std::shared_ptr<cameras::IntrinsicBase> &intrinsic) { writeIntrinsic(w, ids, *intrinsic); });
    writeKeyed(w, "extrinsics", scene.poses, parts & EXTRINSICS, [&](const geometry::Pose3 &pose) {
        w.StartObject();
        writeMatrix(w, "rotation", pose.rotation());
        writeVector3(w, "center", pose.center());
        w.EndObject();
    });
    w.Key("structure");
    writeLandmarks(w, (parts & STRUCTURE) ? scene.structure : Landmarks());
    w.Key("control_points");
    writeLandmarks(w, (parts & CONTROL_POINTS) ? scene.control_points : Landmarks());
    w.EndObject();
    if (!w.IsComplete())
        throw std::runtime_error("the scene could not be written as JSON");
    return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

// ---- Reading ----

// A refusal of the file, with the reason.
struct Malformed : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

const JsonValue &member(const JsonValue &object, const char *name)
{
    if (!object.IsObject())
        throw Malformed(std::string("an object was expected around \"") + name + "\"");
    const auto found = object.FindMember(name);
    if (found == object.MemberEnd())
        throw Malformed(std::string("missing member \"") + name + "\"");
    return found->value;
}

const JsonValue &array(const JsonValue &object, const char *name)
{
    const JsonValue &value = member(object, name);
    if (!value.IsArray())
        throw Malformed(std::string("\"") + name + "\" is not an array");
    return value;
}

std::uint32_t id32(const JsonValue &object, const char *name)
{
    const JsonValue &value = member(object, name);
    if (!value.IsUint())
        throw Malformed(std::string("\"") + name + "\" is not an unsigned 32-bit id");
    return value.GetUint();
}

double number(const JsonValue &value, const char *name)
{
    if (!value.IsNumber())
        throw Malformed(std::string("\"") + name + "\" is not a number");
    return value.GetDouble();
}

double number(const JsonValue &object, const char *name, int)
{
    return number(member(object, name), name);
}

bool flag(const JsonValue &object, const char *name)
{
    const JsonValue &value = member(object, name);
    if (!value.IsBool())
        throw Malformed(std::string("\"") + name + "\" is not a boolean");
    return value.GetBool();
}

std::string text(const JsonValue &object, const char *name)
{
    const JsonValue &value = member(object, name);
    if (!value.IsString())
        throw Malformed(std::string("\"") + name + "\" is not a string");
    return std::string(value.GetString(), value.GetStringLength());
}

std::vector<double> numbers(const JsonValue &object, const char *name, std::size_t count)
{
    const JsonValue &values = array(object, name);
    if (values.Size() != count)
        throw Malformed(std::string("\"") + name + "\" must hold " + std::to_string(count) + " numbers");
    std::vector<double> out;
    for (const JsonValue &v : values.GetArray())
        out.push_back(number(v, name));
    return out;
}

Eigen::Vector3d vector3(const JsonValue &object, const char *name)
{
    const std::vector<double> v = numbers(object, name, 3);
    return {v[0], v[1], v[2]};
}

Eigen::Matrix3d matrix3(const JsonValue &object, const char *name)
{
    const JsonValue &rows = array(object, name);
    if (rows.Size() != 3)
        throw Malformed(std::string("\"") + name + "\" must hold three rows");
    Eigen::Matrix3d m;
    for (rapidjson::SizeType r = 0; r < 3; ++r) {
        if (!rows[r].IsArray() || rows[r].Size() != 3)
            throw Malformed(std::string("\"") + name + "\" must hold three rows of three numbers");
        for (rapidjson::SizeType c = 0; c < 3; ++c)
            m(r, c) = number(rows[r][c], name);
    }
    return m;
}

// Positions may be NaN or infinite (a point without a known position);
// camera parameters, poses and pixel positions must be finite.
template <typename It> void requireFinite(It first, It last, const char *what)
{
    if (!std::all_of(first, last, [](double v) { return std::isfinite(v); }))
        throw Malformed(std::string(what) + " must be finite");
}

// cereal's polymorphic type names by id, as the archive introduces them.
class TypeNames
{
public:
    // The type name of a polymorphic value; empty for the non-polymorphic base.
    std::string read(const JsonValue &value)
    {
        const std::uint32_t id = id32(value, "polymorphic_id");
        if (id == kBaseTypeId)
            return {};
        if (id & kNewIdFlag) {
            const std::string name = text(value, "polymorphic_name");
            mNames[id & ~kNewIdFlag] = name;
            return name;
        }
        const auto found = mNames.find(id);
        if (found == mNames.end())
            throw Malformed("polymorphic id " + std::to_string(id) + " was never introduced");
        return found->second;
    }

private:
    std::map<std::uint32_t, std::string> mNames;
};

const JsonValue &pointerData(const JsonValue &value)
{
    const JsonValue &wrapper = member(value, "ptr_wrapper");
    if (!(id32(wrapper, "id") & kNewIdFlag))
        throw Malformed("shared references between scene entries are not supported");
    return member(wrapper, "data");
}

template <typename ReadValue>
void readKeyed(const JsonValue &root, const char *name, ReadValue readValue)
{
    std::set<std::uint32_t> seen;
    for (const JsonValue &entry : array(root, name).GetArray()) {
        const std::uint32_t key = id32(entry, "key");
        if (!seen.insert(key).second)
            throw Malformed(std::string("\"") + name + "\" holds key " + std::to_string(key) + " twice");
        readValue(key, member(entry, "value"));
    }
}

std::shared_ptr<View> readView(const JsonValue &value, TypeNames &types)
{
    const std::string type = types.read(value);
    if (!type.empty() && type != "view_priors")
        throw Malformed("unknown view type \"" + type + "\"");
    const JsonValue &data = pointerData(value);
    std::shared_ptr<View> view;
    if (type.empty()) {
        view = std::make_shared<View>();
    } else {
        auto priors = std::make_shared<ViewPriors>();
        priors->use_pose_center_prior = flag(data, "use_pose_center_prior");
        priors->center_weight = vector3(data, "center_weight");
        priors->pose_center = vector3(data, "center");
        priors->use_pose_rotation_prior = flag(data, "use_pose_rotation_prior");
        priors->rotation_weight = number(data, "rotation_weight", 0);
        priors->pose_rotation = matrix3(data, "rotation");
        view = priors;
    }
    const std::string folder = text(data, "local_path");
    const std::string file = text(data, "filename");
    view->s_Img_path = folder.empty() ? file : (folder.back() == '/' ? folder + file : folder + '/' + file);
    view->ui_width = id32(data, "width");
    view->ui_height = id32(data, "height");
    view->id_view = id32(data, "id_view");
    view->id_intrinsic = id32(data, "id_intrinsic");
    view->id_pose = id32(data, "id_pose");
    return view;
}

std::shared_ptr<cameras::IntrinsicBase> readIntrinsic(const JsonValue &value, TypeNames &types)
{
    const std::string type = types.read(value);
    const JsonValue &data = pointerData(value);
    const std::uint32_t width = id32(data, "width");
    const std::uint32_t height = id32(data, "height");
    if (type == "spherical")
        return std::make_shared<cameras::Intrinsic_Spherical>(width, height);
    const std::shared_ptr<cameras::IntrinsicBase> intrinsic = newPinhole(type, width, height);
    if (!intrinsic)
        throw Malformed("unknown intrinsic type \"" + type + "\"");
    std::vector<double> params{number(data, "focal_length", 0)};
    const std::vector<double> principal = numbers(data, "principal_point", 2);
    params.insert(params.end(), principal.begin(), principal.end());
    const Distortion distortion = distortionOf(intrinsic->getType());
    if (distortion.member) {
        const std::vector<double> coefficients = numbers(data, distortion.member, distortion.count);
        params.insert(params.end(), coefficients.begin(), coefficients.end());
    }
    requireFinite(params.begin(), params.end(), "intrinsic parameters");
    if (!intrinsic->updateFromParams(params))
        throw Malformed("intrinsic parameters of the wrong length");
    return intrinsic;
}

Landmarks readLandmarks(const JsonValue &root, const char *name)
{
    Landmarks landmarks;
    readKeyed(root, name, [&](std::uint32_t id, const JsonValue &value) {
        Landmark landmark;
        landmark.X = vector3(value, "X");
        readKeyed(value, "observations", [&](std::uint32_t viewId, const JsonValue &observation) {
            Observation o;
            o.id_feat = id32(observation, "id_feat");
            const std::vector<double> x = numbers(observation, "x", 2);
            requireFinite(x.begin(), x.end(), "observation positions");
            o.x = Eigen::Vector2d(x[0], x[1]);
            const auto scale = observation.FindMember("scale");
            if (scale != observation.MemberEnd())
                o.scale = float(number(scale->value, "scale"));
            landmark.obs[viewId] = o;
        });
        landmarks[id] = std::move(landmark);
    });
    return landmarks;
}

void checkObservedViews(const SfM_Data &scene, const Landmarks &landmarks, const char *name)
{
    for (const auto &[id, landmark] : landmarks)
        for (const auto &observation : landmark.obs)
            if (scene.views.count(observation.first) == 0)
                throw Malformed(std::string(name) + " " + std::to_string(id) + " is observed in view " +
                                std::to_string(observation.first) + ", which the scene does not have");
}

SfM_Data sceneFromJson(const rapidjson::Document &root, ESfM_Data parts)
{
    SfM_Data scene;
    TypeNames types;
    scene.s_root_path = text(root, "root_path");
    if (parts & VIEWS) {
        readKeyed(root, "views", [&](std::uint32_t key, const JsonValue &value) {
            scene.views[key] = readView(value, types);
            if (scene.views[key]->id_view != key)
                throw Malformed("view " + std::to_string(key) + " carries another id_view");
        });
    }
    if (parts & INTRINSICS)
        readKeyed(root, "intrinsics", [&](std::uint32_t key, const JsonValue &value) {
            scene.intrinsics[key] = readIntrinsic(value, types);
        });
    if (parts & EXTRINSICS)
        readKeyed(root, "extrinsics", [&](std::uint32_t key, const JsonValue &value) {
            const Eigen::Matrix3d rotation = matrix3(value, "rotation");
            const Eigen::Vector3d center = vector3(value, "center");
            requireFinite(rotation.data(), rotation.data() + rotation.size(), "pose rotations");
            requireFinite(center.data(), center.data() + center.size(), "pose centres");
            scene.poses[key] = geometry::Pose3(rotation, center);
        });
    if (parts & STRUCTURE)
        scene.structure = readLandmarks(root, "structure");
    if ((parts & CONTROL_POINTS) && root.HasMember("control_points"))
        scene.control_points = readLandmarks(root, "control_points");
    if (parts & VIEWS) {
        checkObservedViews(scene, scene.structure, "landmark");
        checkObservedViews(scene, scene.control_points, "control point");
    }
    return scene;
}

} // namespace

bool SaveJson(const SfM_Data &scene, const std::string &path, ESfM_Data parts)
{
    try {
        const std::string json = sceneJson(scene, parts);
        system::SaveFile file(path);
        file.write(json);
        return file.commit();
    } catch (const std::exception &) {
        return false;
    }
}

bool LoadJson(SfM_Data &scene, const std::string &path, ESfM_Data parts, std::string &error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::stringstream content;
    content << in.rdbuf();
    const std::string json = content.str();
    rapidjson::Document root;
    // Iterative: the nesting depth of a file must not decide the depth of the stack.
    root.Parse<rapidjson::kParseFullPrecisionFlag | rapidjson::kParseNanAndInfFlag | rapidjson::kParseIterativeFlag>(
        json.c_str(), json.size());
    if (root.HasParseError()) {
        error = std::string("malformed JSON at offset ") + std::to_string(root.GetErrorOffset()) + ": " +
                rapidjson::GetParseError_En(root.GetParseError());
        return false;
    }
    try {
        SfM_Data loaded = sceneFromJson(root, parts);
        scene = std::move(loaded);
        return true;
    } catch (const Malformed &e) {
        error = e.what();
    } catch (const std::exception &e) {
        error = e.what();
    }
    return false;
}

} // namespace mvg::sfm
