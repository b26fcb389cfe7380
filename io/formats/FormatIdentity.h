#pragma once

// How the written files name the program that made them.
namespace formats {
inline constexpr const char *ProgramName = "Korvenda";
inline constexpr const char *ProgramVersion = "4.2.1";
// "Korvenda v4.2.1": PLY comments, COLLADA authoring tool.
inline constexpr const char *ProgramTitle = "Korvenda v4.2.1";
} // namespace formats
