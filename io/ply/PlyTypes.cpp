#include "io/ply/PlyTypes.h"

#include <utility>

namespace ply {

namespace {

struct TypeNames
{
    const char *name;
    Type type;
};

constexpr TypeNames kTypeNames[] = {
    {"char", Type::Int8},     {"int8", Type::Int8},       {"uchar", Type::UInt8},    {"uint8", Type::UInt8},
    {"short", Type::Int16},   {"int16", Type::Int16},     {"ushort", Type::UInt16},  {"uint16", Type::UInt16},
    {"int", Type::Int32},     {"int32", Type::Int32},     {"uint", Type::UInt32},    {"uint32", Type::UInt32},
    {"float", Type::Float32}, {"float32", Type::Float32}, {"double", Type::Float64}, {"float64", Type::Float64},
};

} // namespace

bool typeFromName(const std::string &name, Type &type)
{
    for (const TypeNames &entry : kTypeNames) {
        if (name == entry.name) {
            type = entry.type;
            return true;
        }
    }
    return false;
}

const char *typeName(Type type)
{
    switch (type) {
    case Type::Int8: return "char";
    case Type::UInt8: return "uchar";
    case Type::Int16: return "short";
    case Type::UInt16: return "ushort";
    case Type::Int32: return "int";
    case Type::UInt32: return "uint";
    case Type::Float32: return "float";
    case Type::Float64: return "double";
    }
    return "double";
}

std::size_t typeSize(Type type)
{
    switch (type) {
    case Type::Int8:
    case Type::UInt8: return 1;
    case Type::Int16:
    case Type::UInt16: return 2;
    case Type::Int32:
    case Type::UInt32:
    case Type::Float32: return 4;
    case Type::Float64: return 8;
    }
    return 8;
}

bool isIntegral(Type type)
{
    return type != Type::Float32 && type != Type::Float64;
}

int Element::find(const std::string &propertyName) const
{
    for (std::size_t i = 0; i < properties.size(); ++i) {
        if (properties[i].name == propertyName)
            return static_cast<int>(i);
    }
    return -1;
}

bool Element::hasLists() const
{
    for (const Property &property : properties) {
        if (property.isList)
            return true;
    }
    return false;
}

std::size_t Element::recordSize() const
{
    std::size_t size = 0;
    for (const Property &property : properties)
        size += typeSize(property.type);
    return size;
}

int Header::find(const std::string &elementName) const
{
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (elements[i].name == elementName)
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace ply
