"""The synthetic scenes' depth maps as python3-open3d integration inputs, for
the fusion peer scripts: a scalable TSDF volume and, per line of a scene's
cameras.txt (path, width, height, fx, fy, cx, cy, rotation row by row, centre),
the depth image with its intrinsics and extrinsics."""
import numpy as np
import open3d as o3d


def volume(voxel):
    return o3d.pipelines.integration.ScalableTSDFVolume(
        voxel_length=voxel, sdf_trunc=4 * voxel, color_type=o3d.pipelines.integration.TSDFVolumeColorType.NoColor)


def camera_lines(cams):
    return [l for l in open(cams).read().split("\n")[1:] if l.strip()]


def view(line):
    """(rgbd, intrinsic, extrinsic) of one line of cameras.txt."""
    f = line.split()
    path, w, h = f[0], int(f[1]), int(f[2])
    fx, fy, cx, cy = map(float, f[3:7])
    R = np.array(list(map(float, f[7:16]))).reshape(3, 3)
    C = np.array(list(map(float, f[16:19])))
    raw = open(path, "rb").read()
    head = raw.index(b";", raw.index(b";", raw.index(b";") + 1) + 1) + 1
    depth = np.frombuffer(raw[head:], dtype=np.float32).reshape(h, w)
    ext = np.eye(4)
    ext[:3, :3] = R
    ext[:3, 3] = -R @ C
    grey = o3d.geometry.Image(np.zeros((h, w, 3), dtype=np.uint8))
    rgbd = o3d.geometry.RGBDImage.create_from_color_and_depth(
        grey, o3d.geometry.Image(np.ascontiguousarray(depth)), depth_scale=1.0, depth_trunc=1e6,
        convert_rgb_to_intensity=False)
    return rgbd, o3d.camera.PinholeCameraIntrinsic(w, h, fx, fy, cx, cy), ext
