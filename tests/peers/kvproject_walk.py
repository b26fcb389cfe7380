#!/usr/bin/env python3
"""Walks the root table of a legacy project file (".Kvproject").

Written from the file layout alone: an 8-byte offset to the root table, a
table's 8-byte signed offset back to its vtable, 16-bit vtable words (size,
inline size, then one word per field at byte 4 + 2 i), 8-byte offsets from a
field to its target, 8-byte vector counts and string lengths, strings ending
in a 0 byte. Prints one JSON object: the root fields present, each string's
text, each vector's element count (with the point count of every point
cloud), "table" for a table field.
"""
import json
import struct
import sys

FIELDS = [
    ('name', 'string'), ('pointClouds', 'vector'), ('meshClouds', 'vector'), ('orthophotos', 'vector'),
    ('legacyImageSets', 'vector'), ('profiles', 'vector'), ('contourLines', 'vector'), ('legacyCrs', 'table'),
    ('volumes', 'vector'), ('userCloud', 'table'), ('crs', 'table'), ('cadDxfText', 'string'),
    ('geometryData', 'table'), ('imageSets', 'vector'), ('meshes', 'vector'), ('cameraPaths', 'vector'),
]


class Buffer:
    def __init__(self, data):
        self.data = data

    def u16(self, at):
        return struct.unpack_from('<H', self.data, at)[0]

    def u64(self, at):
        return struct.unpack_from('<Q', self.data, at)[0]

    def i64(self, at):
        return struct.unpack_from('<q', self.data, at)[0]

    def field(self, table, index):
        """Position of field index of the table at table, or None."""
        vtable = table - self.i64(table)
        size = self.u16(vtable)
        word = 4 + 2 * index
        if word >= size:
            return None
        offset = self.u16(vtable + word)
        return table + offset if offset else None

    def target(self, table, index):
        at = self.field(table, index)
        if at is None:
            return None
        assert at % 8 == 0, 'unaligned offset field'
        return at + self.u64(at)

    def string(self, at):
        length = self.u64(at)
        text = self.data[at + 8:at + 8 + length]
        assert self.data[at + 8 + length] == 0, 'string without its 0'
        return text.decode('utf-8')

    def element(self, vector, i):
        at = vector + 8 + 8 * i
        return at + self.u64(at)


def main(path):
    with open(path, 'rb') as f:
        buf = Buffer(f.read())
    root = buf.u64(0)
    result = {}
    for index, (name, kind) in enumerate(FIELDS):
        target = buf.target(root, index)
        if target is None:
            continue
        if kind == 'string':
            result[name] = buf.string(target)
        elif kind == 'table':
            result[name] = 'table'
        else:
            entry = {'count': buf.u64(target)}
            if name == 'pointClouds':
                # PointCloudTable field 0 -> CloudTable, whose field 1 is the point vector.
                points = []
                for i in range(entry['count']):
                    cloud = buf.target(buf.element(target, i), 0)
                    vector = buf.target(cloud, 1)
                    points.append(0 if vector is None else buf.u64(vector))
                entry['points'] = points
            result[name] = entry
    print(json.dumps(result, sort_keys=True))


if __name__ == '__main__':
    main(sys.argv[1])
