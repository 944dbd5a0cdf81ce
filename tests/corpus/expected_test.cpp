// Exact expected results: each shared case, run through the exported
// functions, must give its ok flag, its vertex floats bit for bit and its
// triangles exactly.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "corpus.h"

namespace orvanel::corpus {
namespace {

// Turns each JSON stem in the expected directory into one parameterized test. The test parses the
// file, sends its rings through RunThroughExports and compares in order: ok flag, counts, vertex
// bits, triangle indices. A wrong flag or count ends that test before the element loops. A
// separate plain test guards the number of files found.
std::string ExpectedDirectory() { return std::string(ORVANEL_DATA_DIR) + "/expected"; }

// Comparing bits tells -0 from +0, which == treats as equal, and lets a NaN match an identical
// NaN.
uint32_t Bits(float f) {
  uint32_t b = 0;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

class ExpectedResult : public ::testing::TestWithParam<std::string> {};

TEST_P(ExpectedResult, MatchesBitForBit) {
  const std::string name = GetParam();
  const nlohmann::json doc = nlohmann::json::parse(ReadFile(ExpectedDirectory() + "/" + name + ".json"));
  const std::vector<std::vector<float>> rings = RingsFromJson(doc.at("rings").dump());
  const RunResult r = RunThroughExports(rings);
  const bool expectOk = doc.at("ok").get<bool>();
  ASSERT_EQ(r.ok, expectOk) << name << ": ok flag";
  // A case expected to fail is finished here, so its file needs no vertices or triangles.
  if (!expectOk) return;

  // Decimal coordinates convert back to the exact float through double.
  std::vector<float> vertices;
  for (const auto& p : doc.at("vertices")) {
    vertices.push_back(static_cast<float>(p.at(0).get<double>()));
    vertices.push_back(static_cast<float>(p.at(1).get<double>()));
  }
  std::vector<int32_t> elements;
  for (const auto& t : doc.at("triangles")) {
    for (int c = 0; c < 3; ++c) elements.push_back(t.at(c).get<int32_t>());
  }
  ASSERT_EQ(r.vertexCount * 2u, vertices.size()) << name << ": vertex count";
  ASSERT_EQ(r.elementCount * 3u, elements.size()) << name << ": triangle count";
  // Both loops share this budget of five reports: five bad vertex floats leave no triangle
  // mismatch reported.
  int reported = 0;
  for (std::size_t i = 0; i < vertices.size() && reported < 5; ++i) {
    if (Bits(r.vertices[i]) != Bits(vertices[i])) {
      // Floats lie x then y, so i = 5 is reported as vertex 2 y.
      ADD_FAILURE() << name << ": vertex " << i / 2 << (i % 2 ? " y" : " x") << " is " << r.vertices[i]
                    << " (bits " << std::hex << Bits(r.vertices[i]) << "), expected " << vertices[i] << " (bits "
                    << Bits(vertices[i]) << std::dec << ")";
      ++reported;
    }
  }
  for (std::size_t i = 0; i < elements.size() && reported < 5; ++i) {
    if (r.elements[i] != elements[i]) {
      ADD_FAILURE() << name << ": triangle " << i / 3 << " corner " << i % 3 << " is " << r.elements[i]
                    << ", expected " << elements[i];
      ++reported;
    }
  }
}

// GoogleTest accepts only letters, digits and underscores here, and names must be unique: stems
// "a-b" and "a_b" would collide. The cast keeps negative chars out of isalnum, where they are
// undefined.
std::string CaseName(const ::testing::TestParamInfo<std::string>& info) {
  std::string out;
  for (char c : info.param) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return out;
}

INSTANTIATE_TEST_SUITE_P(Shared, ExpectedResult, ::testing::ValuesIn(JsonStems(ExpectedDirectory())), CaseName);

// The count is a lower bound, so adding cases needs no edit here.
TEST(ExpectedResults, AllSharedCasesArePresent) {
  // A missing or unreadable directory would otherwise run zero cases.
  EXPECT_GE(JsonStems(ExpectedDirectory()).size(), 121u);
}

}  // namespace
}  // namespace orvanel::corpus
