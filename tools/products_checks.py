#!/usr/bin/python3
"""Checks the products of examples/products.js against a reference cloud
and gdal, and prints one table.

    tools/products_checks.py OUT REFERENCE.ply PROJECT.Kvp EPSG

OUT holds dsm.tif and ortho.tif (each with its world file); REFERENCE.ply is
the reference cloud with colours (double x, y, z, uchar red, green, blue, as
korvenda writes it) in the same coordinate system EPSG; PROJECT.Kvp is the
saved project with the contour lines. Checks:
- orthophoto against the reference: both rasterised at 0.1 m, the shift
  from phase correlation (metres) and the normalised cross-correlation
  after it;
- DSM against the reference gridded on the DSM's cells (mean height): the
  median difference (a datum offset) and the median absolute deviation
  after removing it;
- contour lines against gdal_contour on dsm.tif at the same interval: the
  levels, the length per level, the median distance of our vertices to
  gdal's;
- gdalwarp of ortho.tif to EPSG:4326 beside cs2cs of its corners.
"""
import json
import math
import os
import subprocess
import sys
import tempfile

import numpy as np
from osgeo import gdal
from scipy.spatial import cKDTree

HERE = os.path.dirname(os.path.abspath(__file__))


def read_ply(path):
    with open(path, "rb") as f:
        header = []
        while True:
            line = f.readline().decode("ascii").strip()
            header.append(line)
            if line == "end_header":
                break
        count = next(int(l.split()[2]) for l in header if l.startswith("element vertex"))
        names = [l.split()[2] for l in header if l.startswith("property")]
        types = [l.split()[1] for l in header if l.startswith("property")]
        dtype = np.dtype([(n, {"double": "<f8", "float": "<f4", "uchar": "u1"}[t]) for n, t in zip(names, types)])
        return np.frombuffer(f.read(count * dtype.itemsize), dtype=dtype, count=count)


def raster(path):
    dataset = gdal.Open(path)
    x0, dx, _, y0, _, dy = dataset.GetGeoTransform()
    bands = [dataset.GetRasterBand(i + 1).ReadAsArray().astype(np.float64) for i in range(dataset.RasterCount)]
    nodata = dataset.GetRasterBand(1).GetNoDataValue()
    return np.stack(bands), (x0, dx, y0, dy), nodata


def grid_mean(x, y, values, x0, dx, y0, dy, width, height):
    """Mean of values per cell of the grid; NaN where no point falls."""
    col = np.floor((x - x0) / dx).astype(np.int64)
    row = np.floor((y - y0) / dy).astype(np.int64)
    inside = (col >= 0) & (col < width) & (row >= 0) & (row < height)
    index = row[inside] * width + col[inside]
    sums = np.bincount(index, weights=values[inside], minlength=width * height)
    counts = np.bincount(index, minlength=width * height)
    with np.errstate(invalid="ignore", divide="ignore"):
        return (sums / counts).reshape(height, width)


def orthophoto_check(out, cloud):
    bands, (x0, dx, y0, dy), _ = raster(os.path.join(out, "ortho.tif"))
    height, width = bands.shape[1:]
    cell = 0.1
    step = max(1, int(round(cell / dx)))
    cell = step * dx
    h, w = height // step, width // step
    grey = bands[:3].mean(axis=0)[: h * step, : w * step]
    alpha = bands[3][: h * step, : w * step] if bands.shape[0] > 3 else np.full(grey.shape, 255.0)
    grey[alpha < 255] = np.nan
    ours = np.nanmean(grey.reshape(h, step, w, step), axis=(1, 3))
    reference_grey = (cloud["red"].astype(float) + cloud["green"] + cloud["blue"]) / 3.0
    theirs = grid_mean(cloud["x"], cloud["y"], reference_grey, x0, cell, y0, -cell if dy < 0 else cell, w, h)
    both = np.isfinite(ours) & np.isfinite(theirs)
    if both.sum() < 100:
        return {"overlap_cells": int(both.sum())}
    a = np.where(both, ours - ours[both].mean(), 0.0)
    b = np.where(both, theirs - theirs[both].mean(), 0.0)
    spectrum = np.fft.fft2(a) * np.conj(np.fft.fft2(b))
    spectrum /= np.abs(spectrum) + 1e-12
    correlation = np.abs(np.fft.ifft2(spectrum))
    peak = np.unravel_index(np.argmax(correlation), correlation.shape)
    shift = [p if p <= n // 2 else p - n for p, n in zip(peak, correlation.shape)]
    moved = np.roll(np.roll(np.where(both, theirs, np.nan), shift[0], axis=0), shift[1], axis=1)
    valid = np.isfinite(ours) & np.isfinite(moved)
    ncc = float(np.corrcoef(ours[valid], moved[valid])[0, 1]) if valid.sum() > 10 else float("nan")
    return {"shift_m": math.hypot(shift[0], shift[1]) * cell, "ncc_after_shift": ncc, "overlap_cells": int(both.sum())}


def dsm_check(out, cloud):
    bands, (x0, dx, y0, dy), nodata = raster(os.path.join(out, "dsm.tif"))
    ours = bands[0]
    if nodata is not None:
        ours[ours == nodata] = np.nan
    height, width = ours.shape
    theirs = grid_mean(cloud["x"], cloud["y"], cloud["z"], x0, dx, y0, dy, width, height)
    both = np.isfinite(ours) & np.isfinite(theirs)
    difference = ours[both] - theirs[both]
    offset = float(np.median(difference))
    return {"cells_compared": int(both.sum()), "median_offset_m": offset,
            "mad_after_offset_m": float(np.median(np.abs(difference - offset)))}


def lengths_by_level(features):
    lengths, vertices = {}, {}
    for feature in features:
        level = round(float(feature["properties"].get("height", feature["properties"].get("ELEV", 0.0))), 6)
        points = np.array([c[:2] for c in feature["geometry"]["coordinates"]])
        if len(points) < 2:
            continue
        lengths[level] = lengths.get(level, 0.0) + float(np.sum(np.hypot(*np.diff(points, axis=0).T)))
        vertices.setdefault(level, []).append(points)
    return lengths, {k: np.concatenate(v) for k, v in vertices.items()}


def contour_check(out, project, interval):
    with tempfile.TemporaryDirectory() as work:
        ours_path = os.path.join(work, "ours.geojson")
        gdal_path = os.path.join(work, "gdal.geojson")
        subprocess.run([sys.executable, os.path.join(HERE, "kvp_contours.py"), project, ours_path], check=True,
                       stdout=subprocess.DEVNULL)
        subprocess.run(["gdal_contour", "-q", "-a", "ELEV", "-i", str(interval), "-f", "GeoJSON",
                        os.path.join(out, "dsm.tif"), gdal_path], check=True)
        ours = json.load(open(ours_path))["features"]
        theirs = json.load(open(gdal_path))["features"]
    our_lengths, our_vertices = lengths_by_level(ours)
    their_lengths, their_vertices = lengths_by_level(theirs)
    common = sorted(set(our_lengths) & set(their_lengths))
    ratios = [abs(our_lengths[k] / their_lengths[k] - 1.0) for k in common if their_lengths[k] > 1.0]
    distances = []
    for k in common:
        tree = cKDTree(their_vertices[k])
        distances.append(tree.query(our_vertices[k])[0])
    return {"levels_ours": len(our_lengths), "levels_gdal": len(their_lengths), "levels_common": len(common),
            "median_length_difference": float(np.median(ratios)) if ratios else float("nan"),
            "median_vertex_distance_m": float(np.median(np.concatenate(distances))) if distances else float("nan")}


def corner_check(out, epsg):
    dataset = gdal.Open(os.path.join(out, "ortho.tif"))
    x0, dx, _, y0, _, dy = dataset.GetGeoTransform()
    x1, y1 = x0 + dx * dataset.RasterXSize, y0 + dy * dataset.RasterYSize
    with tempfile.TemporaryDirectory() as work:
        warped = os.path.join(work, "w.tif")
        subprocess.run(["gdalwarp", "-q", "-s_srs", "EPSG:%d" % epsg, "-t_srs", "EPSG:4326", "-ts", "64", "0",
                        os.path.join(out, "ortho.tif"), warped], check=True)
        w = gdal.Open(warped)
        lon0, dlon, _, lat0, _, dlat = w.GetGeoTransform()
        box = (lon0, lat0 + dlat * w.RasterYSize, lon0 + dlon * w.RasterXSize, lat0)
    corners = "\n".join("%.6f %.6f" % c for c in [(x0, y0), (x1, y0), (x0, y1), (x1, y1)])
    result = subprocess.run(["cs2cs", "-f", "%.9f", "EPSG:%d" % epsg, "EPSG:4326"], input=corners, text=True,
                            capture_output=True, check=True)
    latlon = [tuple(map(float, line.split()[:2])) for line in result.stdout.strip().splitlines()]
    lats, lons = [p[0] for p in latlon], [p[1] for p in latlon]
    ours = (min(lons), min(lats), max(lons), max(lats))
    return {"size_px": "%d x %d" % (dataset.RasterXSize, dataset.RasterYSize), "pixel_m": dx,
            "warp_box_vs_cs2cs_deg": max(abs(a - b) for a, b in zip(ours, box))}


def main():
    if len(sys.argv) != 6:
        sys.exit("usage: products_checks.py OUT REFERENCE.ply PROJECT.Kvp EPSG INTERVAL")
    out, reference, project, epsg, interval = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]
    cloud = read_ply(reference)
    rows = [("orthophoto vs reference", orthophoto_check(out, cloud)), ("dsm vs reference", dsm_check(out, cloud)),
            ("contours vs gdal_contour", contour_check(out, project, float(interval))),
            ("orthophoto corners", corner_check(out, epsg))]
    for name, values in rows:
        print("%-26s %s" % (name, ", ".join("%s %s" % (k, ("%.4g" % v) if isinstance(v, float) else v)
                                             for k, v in values.items())))


if __name__ == "__main__":
    main()
