#!/usr/bin/env python3
"""Writes the contour lines of a saved project (".Kvp") as GeoJSON.

    tools/kvp_contours.py PROJECT.Kvp OUT.geojson

The project file is a container of 8192-byte frames, each its payload
followed by the payload's MD5. The payloads, joined, hold the magic "kvd\\x01",
an Avro map of metadata whose "holmvaren.schema" entry is the writer schema
(JSON), then one datum of that schema in Avro's binary encoding. The datum is
walked with the schema; everything before the contour lines is skipped
(arrays of fixed-size items in one step), so a project with a large cloud
is read in seconds. One LineString feature per polyline, with its contour
set's name, level index and height (index x interval); coordinates are
absolute (the set's origin added). Exits 1 with a message on a damaged file.
"""
import hashlib
import json
import struct
import sys

FRAME = 8192
DIGEST = 16
MAGIC = b"kvd\x01"
FIXED_PRIMITIVES = {"null": 0, "boolean": 1, "float": 4, "double": 8}
PRIMITIVES = {"null", "boolean", "int", "long", "float", "double", "bytes", "string"}


def payload(path):
    data = open(path, "rb").read()
    parts = []
    for at in range(0, len(data), FRAME):
        frame = data[at:at + FRAME]
        body, digest = frame[:-DIGEST], frame[-DIGEST:]
        if len(frame) < DIGEST or hashlib.md5(body).digest() != digest:
            raise ValueError("frame at byte %d is damaged" % at)
        parts.append(body)
    return b"".join(parts)


class Reader:
    def __init__(self, data, at):
        self.data = data
        self.at = at
        self.named = {}
        self.sizes = {}

    def long(self):
        shift = result = 0
        while True:
            byte = self.data[self.at]
            self.at += 1
            result |= (byte & 0x7F) << shift
            if not byte & 0x80:
                return (result >> 1) ^ -(result & 1)
            shift += 7

    def raw(self, n):
        if n < 0 or self.at + n > len(self.data):
            raise ValueError("the datum ends early")
        value = self.data[self.at:self.at + n]
        self.at += n
        return value

    def define(self, schema, namespace=None):
        """Registers the named types defined in schema."""
        if isinstance(schema, list):
            for branch in schema:
                self.define(branch, namespace)
        elif isinstance(schema, dict):
            kind = schema["type"]
            if kind in ("record", "enum", "fixed"):
                self.named[schema["name"]] = schema
            if kind == "record":
                for field in schema["fields"]:
                    self.define(field["type"])
            elif kind == "array":
                self.define(schema["items"])
            elif kind == "map":
                self.define(schema["values"])

    def resolve(self, schema):
        while isinstance(schema, str) and schema in self.named:
            schema = self.named[schema]
        if isinstance(schema, dict) and schema["type"] in PRIMITIVES:
            return schema["type"]
        return schema

    def fixed_size(self, schema):
        """Bytes of every value of schema when they do not vary, else None."""
        key = json.dumps(schema, sort_keys=True) if not isinstance(schema, str) else schema
        if key in self.sizes:
            return self.sizes[key]
        schema = self.resolve(schema)
        size = None
        if isinstance(schema, str):
            size = FIXED_PRIMITIVES.get(schema)
        elif isinstance(schema, list):
            size = None  # a union starts with its branch index
        elif schema["type"] == "fixed":
            size = schema["size"]
        elif schema["type"] == "record":
            total = 0
            for field in schema["fields"]:
                part = self.fixed_size(field["type"])
                if part is None:
                    total = None
                    break
                total += part
            size = total
        self.sizes[key] = size
        return size

    def blocks(self):
        """Yields the item count of every block of an array or map."""
        while True:
            count = self.long()
            if count == 0:
                return
            if count < 0:
                count = -count
                self.long()  # the block's byte size
            yield count

    def skip(self, schema):
        size = self.fixed_size(schema)
        if size is not None:
            self.raw(size)
            return
        schema = self.resolve(schema)
        if isinstance(schema, str):
            if schema in ("int", "long"):
                self.long()
            elif schema in ("bytes", "string"):
                self.raw(self.long())
            else:
                raise ValueError("unknown type " + schema)
        elif isinstance(schema, list):
            self.skip(schema[self.long()])
        elif schema["type"] == "record":
            for field in schema["fields"]:
                self.skip(field["type"])
        elif schema["type"] == "enum":
            self.long()
        elif schema["type"] == "array":
            items = schema["items"]
            item_size = self.fixed_size(items)
            for count in self.blocks():
                if item_size is not None:
                    self.raw(count * item_size)
                else:
                    for _ in range(count):
                        self.skip(items)
        elif schema["type"] == "map":
            for count in self.blocks():
                for _ in range(count):
                    self.raw(self.long())
                    self.skip(schema["values"])
        else:
            raise ValueError("unknown type " + json.dumps(schema))

    def read(self, schema):
        """The value of schema as plain Python data."""
        schema = self.resolve(schema)
        if isinstance(schema, str):
            if schema == "null":
                return None
            if schema == "boolean":
                return self.raw(1) != b"\x00"
            if schema in ("int", "long"):
                return self.long()
            if schema == "float":
                return struct.unpack("<f", self.raw(4))[0]
            if schema == "double":
                return struct.unpack("<d", self.raw(8))[0]
            if schema == "bytes":
                return self.raw(self.long())
            if schema == "string":
                return self.raw(self.long()).decode("utf-8")
            raise ValueError("unknown type " + schema)
        if isinstance(schema, list):
            return self.read(schema[self.long()])
        kind = schema["type"]
        if kind == "record":
            return {field["name"]: self.read(field["type"]) for field in schema["fields"]}
        if kind == "enum":
            return schema["symbols"][self.long()]
        if kind == "fixed":
            return self.raw(schema["size"])
        if kind == "array":
            values = []
            for count in self.blocks():
                values.extend(self.read(schema["items"]) for _ in range(count))
            return values
        if kind == "map":
            values = {}
            for count in self.blocks():
                for _ in range(count):
                    key = self.raw(self.long()).decode("utf-8")
                    values[key] = self.read(schema["values"])
            return values
        raise ValueError("unknown type " + json.dumps(schema))


def contour_sets(path):
    data = payload(path)
    if data[:4] != MAGIC:
        raise ValueError("not a project file (no container magic)")
    reader = Reader(data, 4)
    metadata = {}
    for count in reader.blocks():
        for _ in range(count):
            key = reader.raw(reader.long()).decode("utf-8")
            metadata[key] = reader.raw(reader.long())
    if "holmvaren.schema" not in metadata:
        raise ValueError("the file holds no schema")
    schema = json.loads(metadata["holmvaren.schema"])
    reader.define(schema)
    for field in schema["fields"]:
        if field["name"] == "contour_lines":
            return reader.read(field["type"])
        reader.skip(field["type"])
    raise ValueError("the project schema has no contour lines")


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: kvp_contours.py PROJECT.Kvp OUT.geojson")
    try:
        sets = contour_sets(sys.argv[1])
    except (OSError, ValueError, IndexError, KeyError) as error:
        sys.exit("%s: %s" % (sys.argv[1], error))
    features = []
    for contours in sets:
        origin = contours["origin"]
        interval = contours["equidistant"]
        for item in contours["points"]["items"]:
            for line in item["value"]["points"]:
                coordinates = [[origin["x"] + p["x"], origin["y"] + p["y"], origin["z"] + p["z"]] for p in line]
                features.append({
                    "type": "Feature",
                    "properties": {"name": contours["name"], "level": item["key"], "height": item["key"] * interval},
                    "geometry": {"type": "LineString", "coordinates": coordinates},
                })
    with open(sys.argv[2], "w") as out:
        json.dump({"type": "FeatureCollection", "features": features}, out)
    print("%d contour lines in %d sets" % (len(features), len(sets)))


if __name__ == "__main__":
    main()
