#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace avro {

class Encoder;
class Node;

// Writes the JSON default text as a binary value of node (a union takes its
// first branch that fits); throws avro::Exception when it does not fit.
void encodeJsonDefault(const std::string &json, const Node &node, Encoder &encoder);
// Checks that every field default of nodes fits its field; throws
// avro::Exception when one does not, or when expanding them all together
// would take too long (a schema from a file may be made to).
void checkJsonDefaults(const std::vector<std::unique_ptr<Node>> &nodes);
// Returns the binary encoding of the default.
std::vector<uint8_t> binaryDefault(const std::string &json, const Node &node);

} // namespace avro
