#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// The Stanford polygon file format: header model, scalar types and errors.
namespace ply {

enum class Format { Ascii, BinaryLittleEndian, BinaryBigEndian };

enum class Type { Int8, UInt8, Int16, UInt16, Int32, UInt32, Float32, Float64 };

// Returns the type of a header name ("char" and "int8" alike); false when unknown.
bool typeFromName(const std::string &name, Type &type);
// The long name written into headers ("uchar", "float", "double" ...).
const char *typeName(Type type);
std::size_t typeSize(Type type);
bool isIntegral(Type type);

struct Property
{
    std::string name;
    Type type = Type::Float32;
    // A list property: a count of countType, then that many values of type.
    bool isList = false;
    Type countType = Type::UInt8;
};

struct Element
{
    std::string name;
    std::uint64_t count = 0;
    std::vector<Property> properties;

    // Index of the property, or -1.
    int find(const std::string &propertyName) const;
    bool hasLists() const;
    // Bytes of one binary record; only meaningful without lists.
    std::size_t recordSize() const;
};

struct Header
{
    Format format = Format::Ascii;
    std::vector<std::string> comments;
    std::vector<std::string> objInfo;
    std::vector<Element> elements;

    // Index of the element, or -1.
    int find(const std::string &elementName) const;
};

// Base of every failure of this layer.
class Error : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
// The header is not a PLY header this layer understands.
class HeaderError : public Error
{
public:
    using Error::Error;
};
// The body is short or holds a value that does not parse.
class DataError : public Error
{
public:
    using Error::Error;
};
// The output device refused bytes, or values came in the wrong shape.
class WriteError : public Error
{
public:
    using Error::Error;
};

} // namespace ply
