// Golden results: the exact output of every corpus input (cases/ and the
// earcut fixtures), pinned by its OutputHash in golden.txt. Any change of
// output, however small, fails here and names the input; after a deliberate
// change, regenerate the file and review the names that moved.
//
// Regenerating: run this program with ORVANEL_WRITE_GOLDEN=PATH, e.g.
//   ORVANEL_WRITE_GOLDEN=tests/corpus/golden.txt BUILD/tests/orvanel_corpus_tests
//     --gtest_filter='GoldenResults.*'
// Each input is run, and its hash is written only when the run passes the
// independent checks (see IndependentCheckFailures); an input that fails
// them is reported, left out of the file, and fails the test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "corpus.h"

namespace orvanel::corpus {
namespace {

std::string GoldenPath() { return OwnCorpusDirectory() + "/golden.txt"; }

// "name hash" lines; blank lines and lines starting with '#' are comments.
std::map<std::string, std::string> ReadGolden(const std::string& path) {
  std::map<std::string, std::string> golden;
  std::istringstream in(ReadFile(path));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, hash;
    fields >> name >> hash;
    golden[name] = hash;
  }
  return golden;
}

void WriteGolden(const std::string& path) {
  std::ostringstream out;
  out << "# Exact output of each corpus input: 64-bit FNV-1a over ok, the two counts,\n"
         "# the vertex float bits and the element indices (see corpus.h, OutputHash).\n"
         "# Written by golden_test.cpp with ORVANEL_WRITE_GOLDEN; only inputs whose run\n"
         "# passes the independent checks are listed.\n";
  for (const Input& input : GoldenCorpus()) {
    const RunResult r = RunThroughExports(input.rings);
    const std::string failures = IndependentCheckFailures(input.rings, r);
    if (!failures.empty()) {
      ADD_FAILURE() << input.name << " fails the independent checks, not stored:\n" << failures;
      continue;
    }
    out << input.name << " " << HexHash(OutputHash(r)) << "\n";
  }
  std::ofstream file(path, std::ios::binary);
  ASSERT_TRUE(file.good()) << "cannot write " << path;
  file << out.str();
}

TEST(GoldenResults, EveryCorpusInputKeepsItsExactOutput) {
  if (const char* target = std::getenv("ORVANEL_WRITE_GOLDEN"); target != nullptr && *target != '\0') {
    WriteGolden(target);
    return;
  }
  const std::map<std::string, std::string> golden = ReadGolden(GoldenPath());
  std::set<std::string> seen;
  for (const Input& input : GoldenCorpus()) {
    seen.insert(input.name);
    const auto stored = golden.find(input.name);
    if (stored == golden.end()) {
      ADD_FAILURE() << input.name << ": no stored hash in golden.txt";
      continue;
    }
    const std::string hash = HexHash(OutputHash(RunThroughExports(input.rings)));
    EXPECT_EQ(hash, stored->second) << input.name << ": output changed";
  }
  for (const auto& [name, hash] : golden) {
    EXPECT_TRUE(seen.count(name)) << name << ": stored in golden.txt but not in the corpus";
  }
}

TEST(GoldenResults, HashCoversEveryField) {
  // The documented byte layout on a small result, and a change in any one
  // field moves the hash.
  RunResult base;
  base.ok = true;
  base.vertexCount = 1;
  base.elementCount = 0;
  base.hasVertices = base.hasElements = true;
  base.vertices = {1.0f, -0.0f};
  // FNV-1a over 01 | 01 00 00 00 | 00 00 00 00 | 00 00 80 3f | 00 00 00 80.
  uint64_t expected = 14695981039346656037ull;
  for (unsigned char b : {0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3f, 0x00, 0x00,
                          0x00, 0x80}) {
    expected = (expected ^ b) * 1099511628211ull;
  }
  EXPECT_EQ(OutputHash(base), expected);

  RunResult changed = base;
  changed.ok = false;
  EXPECT_NE(OutputHash(changed), OutputHash(base));
  changed = base;
  changed.vertices[1] = 0.0f;  // -0 and +0 differ by bits
  EXPECT_NE(OutputHash(changed), OutputHash(base));
  changed = base;
  changed.elementCount = 1;
  EXPECT_NE(OutputHash(changed), OutputHash(base));
  changed = base;
  changed.elements = {0, 0, 0};
  EXPECT_NE(OutputHash(changed), OutputHash(base));
}

}  // namespace
}  // namespace orvanel::corpus
