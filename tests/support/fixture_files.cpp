/*
 * Turns JSON cases on disk into flat x, y float rings. JsonStems lists the case names, ReadFile
 * loads a text and RingsFromJson parses it. A stem has lost its directory and extension, so both
 * must be added back before ReadFile can open it.
 */
#include "support/fixture_files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace orvanel::testing {

std::vector<std::vector<float>> RingsFromJson(const std::string& jsonText) {
  const nlohmann::json doc = nlohmann::json::parse(jsonText);
  std::vector<std::vector<float>> rings;
  for (const auto& ring : doc) {
    // Added before its points are read, so an empty JSON ring keeps its place as an empty vector.
    std::vector<float>& out = rings.emplace_back();
    for (const auto& point : ring) {
      // at() throws when a point has fewer than two entries; further entries are ignored.
      out.push_back(static_cast<float>(point.at(0).get<double>()));
      out.push_back(static_cast<float>(point.at(1).get<double>()));
    }
  }
  return rings;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> JsonStems(const std::string& directory, const std::vector<std::string>& skip) {
  std::vector<std::string> stems;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    if (entry.path().extension() != ".json") continue;
    const std::string stem = entry.path().stem().string();
    if (std::find(skip.begin(), skip.end(), stem) == skip.end()) stems.push_back(stem);
  }
  // Directory iteration order is unspecified; sorting makes it repeatable.
  std::sort(stems.begin(), stems.end());
  return stems;
}

std::string EarcutDirectory() { return std::string(ORVANEL_DATA_DIR) + "/earcut"; }

}  // namespace orvanel::testing
