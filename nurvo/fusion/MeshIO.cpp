#include "nurvo/fusion/MeshIO.h"

#include "nurvo/IOError.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace MeshIO {

namespace {

static_assert(sizeof(float) == 4 && sizeof(std::int32_t) == 4, "PLY records need 32-bit fields");

void appendBytes(std::string &out, const void *data, std::size_t n)
{
    out.append(static_cast<const char *>(data), n);
}

std::string plyBytes(const Mesh &mesh)
{
    const bool withReliability = mesh.reliability.has_value();
    std::string out = "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(mesh.vertices.size()) +
                      "\nproperty float x\nproperty float y\nproperty float z\n";
    if (withReliability)
        out += "property float confidence\n";
    out += "element face " + std::to_string(mesh.faces.size()) +
           "\nproperty list uchar int vertex_index\nend_header\n";
    out.reserve(out.size() + mesh.vertices.size() * (withReliability ? 16 : 12) + mesh.faces.size() * 13);
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
        appendBytes(out, mesh.vertices[i].data(), 12);
        if (withReliability)
            appendBytes(out, &(*mesh.reliability)[i], 4);
    }
    const char three = 3;
    for (const auto &f : mesh.faces) {
        out.push_back(three);
        appendBytes(out, f.data(), 12);
    }
    return out;
}

} // namespace

void Mesh::storeToPly(const std::string &path) const
{
    if (reliability && reliability->size() != vertices.size())
        throw std::runtime_error("MeshIO::Mesh::storeToPly vertex n and reliability n mismatch");
    const std::string bytes = plyBytes(*this);
    const std::string temporary = path + ".partial";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            throw nurvo::IOError("Could not open mesh file for writing: " + path);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            throw nurvo::IOError("Could not write mesh file: " + path);
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        throw nurvo::IOError("Could not write mesh file: " + path + " (" + std::strerror(errno) + ")");
    }
}

const std::string &meshFileName(std::uint8_t method)
{
    static const std::string names[] = {"/mesh_primal", "/mesh_dual", "/mesh_tetra", "/mesh_octree_outer",
                                        "/mesh_octree"};
    switch (method) {
    case 0:
    case 1:
    case 2:
        return names[method];
    case 10:
        return names[3];
    case 11:
        return names[4];
    default:
        throw std::runtime_error("Bad mesh extraction enum provided.");
    }
}

} // namespace MeshIO
