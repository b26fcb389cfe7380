#!/usr/bin/env python3
"""Assembles the container schemas under resources/avro/ from the record
definitions in resources/avro/records/, one file per named type.

Each schema is a record whose first field "_types" is a union of "null" and
the definitions of its named types in the order listed below; a type that is
not listed is defined inline at its first use. Every later field refers to
the types by name. With --check, compares instead of writing and exits 1 when
a resource differs from its assembly.
"""
import json
import os
import sys

PRIMITIVES = {"null", "boolean", "int", "long", "float", "double", "bytes", "string"}

PROJECT_TYPES = [
    "Matrix3d", "Matrix4d", "MatrixXd", "MatrixXf", "Vector2d", "Vector3d", "Vector2f", "Vector3f",
    "AngleAxisd", "Tuple2i", "Tuple2l", "Tuple2is", "Tuple3i", "PointD", "PointI", "ColorRGB",
    "ColorRGBA", "Size", "DateTime", "Image", "ImageTwoComponent", "MeshTextureUV", "MeshTexture",
    "UserCoordRefSystemIds", "BundleView", "BundleViewMap", "BundleCameraShutterType", "BundleCamera",
    "BundleCameraIntrinsicParameters", "BundleCameraIntrinsicParametersMap", "BundlePoseMotion",
    "BundlePose", "BundlePoseMap", "BundlePosePrior", "BundlePosePriorMap",
    "BundleGroundControlPointObservation", "BundleGroundControlPointObservationMap",
    "BundleGroundControlPoint", "BundleGroundControlPointMap", "BundleGroundControlPointPrior",
    "BundleGroundControlPointPriorMap", "BundleLandmarkObservation", "BundleLandmarkObservationMap",
    "BundleLandmark", "BundleLandmarkMap", "Bundle", "BundleMetadataTagMakeModel",
    "BundleMetadataTagCalibrated", "BundleMetadataTagGeolocation", "BundleMetadataTagOrientation",
    "BundleMetadataTagRtkPrecision", "BundleMetadataTags", "BundleMetadata", "BundleMetadataMap",
    "ImageSet", "PointCloudPointClass", "PointCloudPointClassMap", "PointCloud", "MeshVertexRecords",
    "Regular2dMesh", "Full3dMesh", "OrthophotoWorldInfo", "OrthophotoDataGainsMap", "OrthophotoData",
    "OrthophotoSubimage", "Orthophoto", "ProfileAnnotation", "Profile", "ProfileTransverse",
    "ContourLinePoints", "ContourLinePointsMap", "ContourLine", "Volume", "GeometryDataLayer",
    "GeometryDataLayerMap", "GeometryDataLine", "GeometryDataCircle", "GeometryDataPoint",
    "GeometryDataMeasurement", "GeometryDataArc", "GeometryData", "CameraPathPosition", "CameraPath",
    "XrayCalculationParameters", "Xray", "ProjCoordRefSystem", "ExternalViewEmbeddedSphericalImage",
    "ExternalViewEmbeddedPinholeImage", "ExternalViewGroup", "Trajectory",
]

PROJECT_FIELDS = [
    {"name": "name", "type": "string"},
    {"name": "user_coord_ref_sys_ids", "type": ["null", "UserCoordRefSystemIds"]},
    {"name": "image_set", "type": "ImageSet"},
    {"name": "point_clouds", "type": {"type": "array", "items": "PointCloud"}},
    {"name": "regular_2d_meshes", "type": {"type": "array", "items": "Regular2dMesh"}},
    {"name": "full_3d_meshes", "type": {"type": "array", "items": "Full3dMesh"}},
    {"name": "orthophotos", "type": {"type": "array", "items": "Orthophoto"}},
    {"name": "profiles", "type": {"type": "array", "items": ["Profile", "ProfileTransverse"]}},
    {"name": "contour_lines", "type": {"type": "array", "items": "ContourLine"}},
    {"name": "volumes", "type": {"type": "array", "items": "Volume"}},
    {"name": "geometry_data", "type": "GeometryData"},
    {"name": "camera_paths", "type": {"type": "array", "items": "CameraPath"}},
    {"name": "xrays", "type": {"type": "array", "items": "Xray"}, "default": []},
    {"name": "proj_coord_ref_sys", "type": ["null", "ProjCoordRefSystem"], "default": None},
    {"name": "external_view_groups", "type": {"type": "array", "items": "ExternalViewGroup"}, "default": []},
    {"name": "trajectories", "type": {"type": "array", "items": "Trajectory"}, "default": []},
]

VOLUME_TYPES = ["Vector3d", "Vector3f", "Tuple3i", "PointD", "ColorRGBA", "Image", "ImageTwoComponent",
                "MeshTextureUV", "MeshTexture", "MeshVertexRecords", "Full3dMesh"]
CAMERA_PARAMETER_TYPES = ["PointD", "Size", "BundleCameraShutterType", "BundleCamera",
                          "BundleCameraIntrinsicParameters"]
CAMERA_PATH_TYPES = ["Matrix3d", "Vector3d", "DateTime", "CameraPathPosition", "CameraPath"]


class Assembler:
    def __init__(self, records):
        self.records = records
        self.defined = set()

    def define(self, name):
        if name not in self.records:
            sys.exit("no record definition for %s" % name)
        self.defined.add(name)
        return self.expand(self.records[name])

    def expand(self, node):
        if isinstance(node, str):
            if node in PRIMITIVES or node in self.defined:
                return node
            return self.define(node)
        if isinstance(node, list):
            return [self.expand(branch) for branch in node]
        node = dict(node)
        kind = node.get("type")
        if kind in ("record", "enum", "fixed") and "name" in node:
            self.defined.add(node["name"])
        if kind == "record":
            node["fields"] = [dict(field, type=self.expand(field["type"])) for field in node["fields"]]
        elif kind == "array":
            node["items"] = self.expand(node["items"])
        elif kind == "map":
            node["values"] = self.expand(node["values"])
        elif not isinstance(kind, str) or kind not in PRIMITIVES | {"enum", "fixed"}:
            node["type"] = self.expand(kind)
        return node

    def schema(self, name, types, fields):
        definitions = ["null"] + [self.define(t) for t in types]
        return {"type": "record", "name": name,
                "fields": [{"name": "_types", "type": definitions}] + [dict(f, type=self.expand(f["type"])) for f in fields]}


def load_records(folder):
    records = {}
    for file_name in sorted(os.listdir(folder)):
        if file_name.endswith(".json"):
            with open(os.path.join(folder, file_name), encoding="utf-8") as f:
                record = json.load(f)
            if record["name"] + ".json" != file_name:
                sys.exit("%s defines %s" % (file_name, record["name"]))
            records[record["name"]] = record
    return records


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "avro")
    records = load_records(os.path.join(root, "records"))
    volume_fields = records["Volume"]["fields"]
    intrinsics = [{"name": "intrinsics", "type": "BundleCameraIntrinsicParameters"}]
    camera_paths = [{"name": "camera_paths", "type": "CameraPath"}]
    schemas = {
        "project.json": Assembler(records).schema("Project", PROJECT_TYPES, PROJECT_FIELDS),
        "volume.json": Assembler(records).schema("Volume", VOLUME_TYPES, volume_fields),
        "camera_parameters.json": Assembler(records).schema("Project", CAMERA_PARAMETER_TYPES, intrinsics),
        "camera_path.json": Assembler(records).schema("Project", CAMERA_PATH_TYPES, camera_paths),
    }
    check = "--check" in sys.argv[1:]
    differing = []
    for file_name, schema in schemas.items():
        text = json.dumps(schema, indent=2) + "\n"
        path = os.path.join(root, file_name)
        if check:
            with open(path, encoding="utf-8") as f:
                if f.read() != text:
                    differing.append(file_name)
        else:
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
    if differing:
        sys.exit("differs from its record definitions: " + ", ".join(differing))


if __name__ == "__main__":
    main()
