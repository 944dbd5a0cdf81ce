// Polygon inputs from JSON files: the shared fixtures (a list of rings, each
// a list of [x, y]) and the project's own cases in the same layout.
#pragma once

#include <string>
#include <vector>

namespace orvanel::testing {

// Rings from a JSON list of rings (each a list of [x, y]); each number is
// read as a double and rounded to float, as the library takes it.
std::vector<std::vector<float>> RingsFromJson(const std::string& jsonText);

// The whole file; throws std::runtime_error when it cannot be read.
std::string ReadFile(const std::string& path);

// The *.json files of a directory, sorted by name, without the extension;
// `skip` names files to leave out (e.g. "expected").
std::vector<std::string> JsonStems(const std::string& directory, const std::vector<std::string>& skip = {});

// The shared earcut corpus.
std::string EarcutDirectory();

}  // namespace orvanel::testing
