#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace avro {

class Encoder;
class Node;

// Writes the JSON default text as a binary value of node (a union takes its
// first branch that fits); throws avro::Exception when it does not fit.
void encodeJsonDefault(const std::string &json, const Node &node, Encoder &encoder);
// Returns the binary encoding of the default.
std::vector<uint8_t> binaryDefault(const std::string &json, const Node &node);

} // namespace avro
