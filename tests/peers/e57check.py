#!/usr/bin/env python3
"""Independent checker of E57 files (ASTM E2807), standard library only.

Checks every page's CRC-32C, the 48-byte header, that the XML section parses
and that the tree of a one-scan export has the expected elements in order.
Prints "ok" and exits 0, else prints the first fault and exits 1.

Usage: e57check.py FILE [--export]
"""
import struct
import sys
import xml.etree.ElementTree as ET

E57_NS = "http://www.astm.org/COMMIT/E57/2010-e57-v1.0"


def crc32c(data):
    table = crc32c.table
    if table is None:
        table = []
        for i in range(256):
            c = i
            for _ in range(8):
                c = (c >> 1) ^ 0x82F63B78 if c & 1 else c >> 1
            table.append(c)
        crc32c.table = table
    c = 0xFFFFFFFF
    for b in data:
        c = table[(c ^ b) & 0xFF] ^ (c >> 8)
    return c ^ 0xFFFFFFFF


crc32c.table = None


def fail(text):
    print(text)
    sys.exit(1)


def local(tag):
    return tag.split("}", 1)[1] if tag.startswith("{") else tag


def main():
    path = sys.argv[1]
    export = "--export" in sys.argv[2:]
    data = open(path, "rb").read()
    if len(data) == 0 or len(data) % 1024:
        fail("length %d is not a whole number of 1024-byte pages" % len(data))
    logical = bytearray()
    for page in range(len(data) // 1024):
        body = data[page * 1024: page * 1024 + 1020]
        stored = struct.unpack(">I", data[page * 1024 + 1020: page * 1024 + 1024])[0]
        if crc32c(body) != stored:
            fail("page %d: bad checksum" % page)
        logical += body
    sig, major, minor, phys_len, xml_off, xml_len, page_size = struct.unpack("<8sIIQQQQ", data[:48])
    if sig != b"ASTM-E57" or major != 1 or minor != 0:
        fail("bad signature or version")
    if phys_len != len(data) or page_size != 1024:
        fail("header length %d or page size %d wrong" % (phys_len, page_size))
    if xml_off % 1024 >= 1020:
        fail("XML offset inside a checksum")
    start = xml_off // 1024 * 1020 + xml_off % 1024
    if start + xml_len > len(logical):
        fail("XML section past the end")
    root = ET.fromstring(bytes(logical[start:start + xml_len]))
    if local(root.tag) != "e57Root" or not root.tag.startswith("{" + E57_NS + "}"):
        fail("root is not e57Root in the E57 namespace")
    if root.get("type") != "Structure":
        fail("root is not a Structure")
    if not export:
        print("ok")
        return
    names = [local(c.tag) for c in root]
    if names != ["formatName", "guid", "versionMajor", "versionMinor", "data3D"]:
        fail("root children %s" % names)
    if root[0].text != "ASTM E57 3D Imaging Data File":
        fail("formatName %r" % root[0].text)
    guid = root[1].text or ""
    if len(guid) != 38 or guid[0] != "{" or guid[-1] != "}":
        fail("guid %r" % guid)
    data3d = root[4]
    if data3d.get("type") != "Vector" or len(data3d) != 1:
        fail("data3D is not a Vector of one scan")
    scan = data3d[0]
    order = [local(c.tag) for c in scan]
    expected = ["guid", "name", "description", "sensorSoftwareVersion", "cartesianBounds"]
    if order[:5] != expected or order[-1] != "points":
        fail("scan children %s" % order)
    points = scan[len(order) - 1]
    if points.get("type") != "CompressedVector":
        fail("points is not a CompressedVector")
    proto = [local(c.tag) for c in points.find("{%s}prototype" % E57_NS)]
    if proto[:3] != ["cartesianX", "cartesianY", "cartesianZ"]:
        fail("prototype %s" % proto)
    # The compressed-vector section header.
    offset = int(points.get("fileOffset"))
    at = offset // 1024 * 1020 + offset % 1024
    section_id, section_length, data_offset, _ = struct.unpack("<B7xQQQ", bytes(logical[at:at + 32]))
    if section_id != 1 or at + section_length > len(logical):
        fail("compressed-vector section header")
    print("ok")


if __name__ == "__main__":
    main()
