#!/usr/bin/env python3
"""Open3D's marching cubes beside our fused-mesh extraction on the same sphere.

Open3D integrates exact depth maps of the sphere (centre (0.52, 0.49, 0.51), radius 0.3) into a
ScalableTSDFVolume with the same finest voxel length as the octree (1/512 at level 9) and extracts its
mesh; the table gives the extraction time per output triangle and the mean distance of the
vertices to the sphere in voxels. Our rows come from korvenda_fused_mesh_benchmarks (sphere,
8 threads) when its path is given:

    fused_mesh_vs_open3d.py [build/benchmarks/korvenda_fused_mesh_benchmarks]
"""
import json
import os
import subprocess
import sys
import time

import numpy as np
import open3d as o3d

CENTRE = np.array([0.52, 0.49, 0.51])
RADIUS = 0.3
# The same finest level as the benchmark program (KORVENDA_FUSED_MESH_LEVEL, default 9).
VOXEL = 1.0 / 2 ** int(os.environ.get("KORVENDA_FUSED_MESH_LEVEL", "9"))
W, H, F = 640, 480, 500.0


def look_at(eye, target):
    z = target - eye
    z /= np.linalg.norm(z)
    up = np.array([0.0, 0.0, 1.0]) if abs(z[2]) < 0.9 else np.array([0.0, 1.0, 0.0])
    x = np.cross(z, up)
    x /= np.linalg.norm(x)
    y = np.cross(z, x)
    rotation = np.stack([x, y, z])  # world -> camera rows
    extrinsic = np.eye(4)
    extrinsic[:3, :3] = rotation
    extrinsic[:3, 3] = -rotation @ eye
    return extrinsic, rotation


def depth_map(eye, rotation):
    u, v = np.meshgrid(np.arange(W), np.arange(H))
    rays = np.stack([(u - W / 2) / F, (v - H / 2) / F, np.ones_like(u, dtype=float)], axis=-1)
    world = rays @ rotation  # camera -> world directions (unnormalised, z = 1 in camera)
    oc = eye - CENTRE
    a = np.sum(world * world, axis=-1)
    b = 2 * world @ oc
    c = oc @ oc - RADIUS * RADIUS
    disc = b * b - 4 * a * c
    t = np.where(disc > 0, (-b - np.sqrt(np.maximum(disc, 0))) / (2 * a), 0.0)
    return t.astype(np.float32)  # t along a ray with camera z = 1 is the depth


def open3d_row():
    volume = o3d.pipelines.integration.ScalableTSDFVolume(
        voxel_length=VOXEL, sdf_trunc=4 * VOXEL, color_type=o3d.pipelines.integration.TSDFVolumeColorType.NoColor)
    intrinsic = o3d.camera.PinholeCameraIntrinsic(W, H, F, F, W / 2, H / 2)
    eyes = [CENTRE + 1.2 * np.array([np.cos(a) * np.cos(e), np.sin(a) * np.cos(e), np.sin(e)])
            for e in (-0.9, -0.3, 0.3, 0.9) for a in np.linspace(0, 2 * np.pi, 12, endpoint=False)]
    for eye in eyes:
        extrinsic, rotation = look_at(eye, CENTRE)
        depth = o3d.geometry.Image(depth_map(eye, rotation))
        colour = o3d.geometry.Image(np.zeros((H, W, 3), dtype=np.uint8))
        rgbd = o3d.geometry.RGBDImage.create_from_color_and_depth(colour, depth, depth_scale=1.0, depth_trunc=10.0,
                                                                  convert_rgb_to_intensity=False)
        volume.integrate(rgbd, intrinsic, extrinsic)
    start = time.perf_counter()
    mesh = volume.extract_triangle_mesh()
    seconds = time.perf_counter() - start
    vertices = np.asarray(mesh.vertices)
    distance = np.mean(np.abs(np.linalg.norm(vertices - CENTRE, axis=1) - RADIUS)) / VOXEL
    return "Open3D marching cubes", seconds, len(mesh.triangles), distance


def our_rows(program):
    out = subprocess.run([program, "--benchmark_filter=extraction/scene:0/method:./threads:8",
                          "--benchmark_format=json"], check=True, capture_output=True, text=True).stdout
    names = {0: "primal contouring", 1: "dual contouring", 2: "marching tetrahedra"}
    for b in json.loads(out)["benchmarks"]:
        method = int(b["name"].split("method:")[1].split("/")[0])
        seconds = b["real_time"] / 1000.0
        triangles = b["triangles/s"] * seconds
        yield names[method] + " (8 threads)", seconds, int(triangles), b["mean_distance_voxels"]


def main():
    rows = [open3d_row()]
    if len(sys.argv) > 1:
        rows += list(our_rows(sys.argv[1]))
    print(f"{'method':32} {'triangles':>10} {'ms':>9} {'ns/triangle':>12} {'mean dist (voxels)':>19}")
    for name, seconds, triangles, distance in rows:
        print(f"{name:32} {triangles:10d} {seconds * 1e3:9.1f} {seconds * 1e9 / max(triangles, 1):12.1f} {distance:19.3f}")


if __name__ == "__main__":
    main()
