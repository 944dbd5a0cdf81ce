// End-to-end tests of the orvanel command-line tool: they run the built
// binary on files and check its exit status, messages and output files.

#include <gtest/gtest.h>

#if defined(ORVANEL_CLI_PATH) && !defined(_WIN32)

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct RunResult {
    int status = -1;  // exit status, or -1 when the tool did not exit normally
    std::string out;
    std::string err;
};

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A scratch folder per test, so that tests can run in parallel.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        dir_ = fs::temp_directory_path() /
               ("orvanel-cli-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    fs::path Path(const std::string& name) const { return dir_ / name; }

    fs::path Input(const std::string& name, const std::string& text) const {
        WriteFile(Path(name), text);
        return Path(name);
    }

    RunResult Run(const std::vector<std::string>& args) const {
        std::string command = Quote(ORVANEL_CLI_PATH);
        for (const auto& arg : args) command += " " + Quote(arg);
        command += " >" + Quote(Path("stdout.txt")) + " 2>" + Quote(Path("stderr.txt")) + " </dev/null";
        const int raw = std::system(command.c_str());
        RunResult result;
        if (raw != -1 && WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
        result.out = ReadFile(Path("stdout.txt"));
        result.err = ReadFile(Path("stderr.txt"));
        return result;
    }

    fs::path dir_;
};

std::uint32_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// The counts of the summary lines "input:  C contours, P points (...)" and
// "output: V vertices, T triangles".
std::map<std::string, long> SummaryCounts(const std::string& text) {
    std::map<std::string, long> counts;
    long a = 0, b = 0;
    const auto input = text.find("input:");
    if (input != std::string::npos &&
        std::sscanf(text.c_str() + input, "input: %ld contours, %ld points", &a, &b) == 2) {
        counts["contours"] = a;
        counts["points"] = b;
    }
    const auto output = text.find("output:");
    if (output != std::string::npos &&
        std::sscanf(text.c_str() + output, "output: %ld vertices, %ld triangles", &a, &b) == 2) {
        counts["vertices"] = a;
        counts["triangles"] = b;
    }
    return counts;
}

// The text of the first attribute `name="..."` at or after `from`.
std::string Attribute(const std::string& text, const std::string& name, std::size_t from = 0) {
    const std::string key = name + "=\"";
    const auto start = text.find(key, from);
    if (start == std::string::npos) return "";
    const auto end = text.find('"', start + key.size());
    return text.substr(start + key.size(), end - start - key.size());
}

// Checks a result document's shape and returns its vertices as floats.
std::vector<float> CheckResult(const json& result) {
    std::vector<float> xy;
    EXPECT_EQ(result.at("ok"), true);
    const json& vertices = result.at("vertices");
    const json& triangles = result.at("triangles");
    for (const json& v : vertices) {
        EXPECT_EQ(v.size(), 2u);
        xy.push_back(static_cast<float>(v.at(0).get<double>()));
        xy.push_back(static_cast<float>(v.at(1).get<double>()));
    }
    for (const json& t : triangles) {
        EXPECT_EQ(t.size(), 3u);
        for (const json& index : t) {
            EXPECT_TRUE(index.is_number_integer());
            EXPECT_GE(index.get<long>(), 0);
            EXPECT_LT(index.get<long>(), static_cast<long>(vertices.size()));
        }
    }
    return xy;
}

// Every shared case with a known exact result: the tool reads the case file
// itself (its "rings" member) and must write the same vertices, bit for bit
// once parsed back, and the same triangles. This pins the float formatting
// and the whole path from JSON through the C interface and back.
TEST_F(CliTest, ReproducesEveryExpectedResultExactly) {
    const fs::path folder = fs::path(ORVANEL_DATA_DIR) / "expected";
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    int cases = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".json") continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++cases;
        const json expected = json::parse(ReadFile(entry.path()));
        const RunResult run = Run({entry.path().string(), "-o", Path("out.json").string()});
        if (expected.at("ok") != true) {
            EXPECT_EQ(run.status, 1) << run.err;
            continue;
        }
        ASSERT_EQ(run.status, 0) << run.err;
        const json actual = json::parse(ReadFile(Path("out.json")));
        const std::vector<float> got = CheckResult(actual);

        const json& want = expected.at("vertices");
        ASSERT_EQ(got.size(), 2 * want.size());
        for (std::size_t v = 0; v < want.size(); ++v) {
            for (int axis = 0; axis < 2; ++axis) {
                const float w = static_cast<float>(want[v][axis].get<double>());
                EXPECT_EQ(Bits(got[2 * v + axis]), Bits(w)) << "vertex " << v << " axis " << axis;
            }
        }
        EXPECT_EQ(actual.at("triangles"), expected.at("triangles"));

        const auto counts = SummaryCounts(run.out);
        EXPECT_EQ(counts.at("contours"), static_cast<long>(expected.at("rings").size()));
        EXPECT_EQ(counts.at("vertices"), static_cast<long>(want.size()));
        EXPECT_EQ(counts.at("triangles"), static_cast<long>(expected.at("triangles").size()));
    }
    EXPECT_GT(cases, 100);
}

// Values whose decimal forms are long or whose float rounding matters: the
// triangle's corners must come back as exactly the floats the input rounds to.
TEST_F(CliTest, OutputCoordinatesConvertBackExactly) {
    const std::vector<std::pair<double, double>> corners = {
        {0.1, 0.2}, {16777217.0, 1e-30}, {-0.3333333333, 123456.789}};
    json rings = json::array({json::array()});
    for (const auto& [x, y] : corners) rings[0].push_back({x, y});
    const fs::path input = Input("awkward.json", rings.dump());

    const RunResult run = Run({input.string(), "-o", Path("out.json").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<float> got = CheckResult(json::parse(ReadFile(Path("out.json"))));
    ASSERT_EQ(got.size(), 6u);
    for (const auto& [x, y] : corners) {
        bool found = false;
        for (std::size_t v = 0; v < 3; ++v) {
            found = found || (Bits(got[2 * v]) == Bits(static_cast<float>(x)) &&
                              Bits(got[2 * v + 1]) == Bits(static_cast<float>(y)));
        }
        EXPECT_TRUE(found) << x << ", " << y;
    }
}

// The whole public corpus of real shapes (large files, integer coordinates,
// hundreds of holes) goes through without error, and the summary agrees with
// the file written.
TEST_F(CliTest, TessellatesTheWholeCorpus) {
    const fs::path folder = fs::path(ORVANEL_DATA_DIR) / "earcut";
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    int cases = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".json" || entry.path().filename() == "expected.json") continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++cases;
        const RunResult run = Run({entry.path().string(), "--json", Path("out.json").string(),
                                   "--svg", Path("out.svg").string()});
        ASSERT_EQ(run.status, 0) << run.err;
        const json result = json::parse(ReadFile(Path("out.json")));
        CheckResult(result);
        const auto counts = SummaryCounts(run.out);
        EXPECT_EQ(counts.at("vertices"), static_cast<long>(result.at("vertices").size()));
        EXPECT_EQ(counts.at("triangles"), static_cast<long>(result.at("triangles").size()));
        EXPECT_NE(run.out.find("svg:    " + Path("out.svg").string()), std::string::npos) << run.out;
    }
    EXPECT_GT(cases, 20);
}

// Inputs the tool must refuse: exit status 1, one clear message on standard
// error, a result file saying so, and no picture.
TEST_F(CliTest, RejectsBadInputWithAClearMessage) {
    struct Case {
        const char* name;
        const char* text;     // nullptr: the file does not exist
        const char* message;  // expected part of the error
    };
    const std::string nesting = std::string(100000, '[') + std::string(100000, ']');
    const Case cases[] = {
        {"missing", nullptr, "cannot open file"},
        {"empty-file", "", "invalid JSON"},
        {"truncated", "[[[0, 0], [1, 0], [0, 1]]", "invalid JSON"},
        {"trailing-comma", "[[[0, 0], [1, 0], [0, 1],]]", "invalid JSON"},
        {"nan-literal", "[[[0, 0], [NaN, 0], [0, 1]]]", "invalid JSON"},
        {"top-level-number", "42", "expected a list of rings, found a number"},
        {"object-without-rings", "{\"contours\": []}", "\"rings\" member"},
        {"rings-not-a-list", "{\"rings\": \"square\"}", "found a string"},
        {"ring-not-a-list", "[[[0, 0], [1, 0], [0, 1]], 7]", "ring 1 is a number"},
        {"point-a-number", "[[0, 0, 1, 0, 0, 1]]", "ring 0, point 0 is a number, expected [x, y]"},
        {"point-one-value", "[[[0], [1, 0], [0, 1]]]", "point 0 is a list of 1 value"},
        {"point-three-values", "[[[0, 0, 5], [1, 0], [0, 1]]]", "point 0 is a list of 3 values"},
        {"point-an-object", "[[{\"x\": 0, \"y\": 0}]]", "point 0 is an object"},
        {"string-coordinate", "[[[0, 0], [\"1\", 0], [0, 1]]]", "point 1: x is a string"},
        {"null-coordinate", "[[[0, 0], [1, 0], [0, null]]]", "point 2: y is null"},
        {"boolean-coordinate", "[[[0, 0], [1, true], [0, 1]]]", "point 1: y is a boolean"},
        {"beyond-float-range", "[[[0, 0], [1e39, 0], [0, 1]]]", "outside the range of 32-bit floats"},
        {"beyond-float-range-negative", "[[[0, 0], [0, -4e38], [0, 1]]]",
         "y = -4e+38 is outside the range of 32-bit floats"},
        // The following reach the tessellator, whose Tesselate returns 0.
        {"beyond-2-60", "[[[0, 0], [2305843009213693952, 0], [0, 1]]]",
         "ring 0, point 1: x = 2.305843e+18 exceeds 2^60"},
        {"largest-integer", "[[[0, 0], [18446744073709551615, 0], [0, 1]]]",
         "x = 1.8446744e+19 exceeds 2^60"},
        {"beyond-2-60-second-ring", "[[[0, 0], [1, 0], [0, 1]], [[5, 5], [6, -3e30], [5, 6]]]",
         "ring 1, point 1: y = -3e+30 exceeds 2^60"},
        {"one-past-2-60", "[[[0, 0], [1, 0], [1152921642045800448, 1]]]",
         "ring 0, point 2: x = 1.1529216e+18 exceeds 2^60"},
        {"no-rings", "[]", "no contours"},
        {"no-rings-object", "{\"rings\": []}", "no contours"},
        {"deep-nesting", nesting.c_str(), "point 0 is a list of 1 value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path input = c.text ? Input(std::string(c.name) + ".json", c.text)
                                      : Path("does-not-exist.json");
        fs::remove(Path("out.json"));
        fs::remove(Path("out.svg"));
        const RunResult run = Run({input.string(), "-o", Path("out.json").string(), "--svg",
                                   Path("out.svg").string()});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("orvanel: error: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE(fs::exists(Path("out.svg")));
        const json result = json::parse(ReadFile(Path("out.json")));
        EXPECT_EQ(result.at("ok"), false);
        EXPECT_NE(result.at("error").get<std::string>().find(c.message), std::string::npos);
    }
}

// The largest magnitude the tessellator takes is still accepted, and a
// directory or an unwritable output is an error, not a crash.
TEST_F(CliTest, LimitsAndFileErrors) {
    const fs::path edge = Input("edge.json", "[[[0, 0], [1152921504606846976, 0], [0, -1152921504606846976]]]");
    RunResult run = Run({edge.string(), "-o", Path("out.json").string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(CheckResult(json::parse(ReadFile(Path("out.json")))).size(), 6u);

    run = Run({dir_.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("is a directory"), std::string::npos) << run.err;

    const fs::path square = Input("square.json", "[[[0, 0], [1, 0], [1, 1], [0, 1]]]");
    for (const char* option : {"-o", "--svg"}) {
        SCOPED_TRACE(option);
        run = Run({square.string(), option, (dir_ / "no-such-folder" / "out").string()});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("cannot open for writing"), std::string::npos) << run.err;
    }
}

TEST_F(CliTest, CommandLine) {
    const fs::path square = Input("square.json", "[[[0, 0], [1, 0], [1, 1], [0, 1]]]");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* stdoutPart;  // expected part of standard output
        const char* stderrPart;  // expected part of standard error
    };
    const Case cases[] = {
        {{}, 2, "", "no input file"},
        {{"--bogus", square.string()}, 2, "", "unknown option --bogus"},
        {{square.string(), "-o"}, 2, "", "-o needs a file name"},
        {{square.string(), "--svg"}, 2, "", "--svg needs a file name"},
        {{square.string(), square.string()}, 2, "", "more than one input file"},
        {{"--help"}, 0, "usage: orvanel", ""},
        {{"-h"}, 0, "--svg FILE", ""},
        {{"--version"}, 0, "orvanel 0.1.0", ""},
        {{square.string()}, 0, "input:  1 contours, 4 points", ""},
        {{square.string()}, 0, "output: 4 vertices, 2 triangles", ""},
        {{"-q", square.string(), "--json=" + Path("a.json").string()}, 0, "", ""},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        const RunResult run = Run(c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.out.find(c.stdoutPart), std::string::npos) << run.out;
        EXPECT_NE(run.err.find(c.stderrPart), std::string::npos) << run.err;
        if (c.status == 2) {
            EXPECT_NE(run.err.find("--help"), std::string::npos);
        }
    }

    // Quiet prints nothing yet writes the file.
    RunResult run = Run({"-q", square.string(), "--json=" + Path("a.json").string()});
    EXPECT_EQ(run.out + run.err, "");
    EXPECT_EQ(CheckResult(json::parse(ReadFile(Path("a.json")))).size(), 8u);

    // With "-o -" standard output carries the JSON alone; the summary moves
    // to standard error.
    run = Run({square.string(), "-o", "-"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(CheckResult(json::parse(run.out)).size(), 8u);
    EXPECT_NE(run.err.find("output: 4 vertices, 2 triangles"), std::string::npos) << run.err;
}

// The points="..." of every polygon in one group of the SVG, as (x, y) pairs.
std::vector<std::vector<std::pair<double, double>>> Polygons(const std::string& svg,
                                                             const std::string& group) {
    std::vector<std::vector<std::pair<double, double>>> polygons;
    const auto start = svg.find("<g id=\"" + group + "\"");
    if (start == std::string::npos) return polygons;
    const auto end = svg.find("</g>", start);
    const std::string body = svg.substr(start, end - start);
    for (auto at = body.find("<polygon "); at != std::string::npos; at = body.find("<polygon ", at + 1)) {
        std::vector<std::pair<double, double>> points;
        std::istringstream in(Attribute(body, "points", at));
        std::string pair;
        while (in >> pair) {
            const auto comma = pair.find(',');
            points.emplace_back(std::stod(pair.substr(0, comma)), std::stod(pair.substr(comma + 1)));
        }
        polygons.push_back(points);
    }
    return polygons;
}

// The picture: one filled polygon per triangle, one stroked polygon per
// contour, y pointing up (the input's top edge at the top of the picture),
// and every point inside the view box.
TEST_F(CliTest, SvgPictureShowsTrianglesUnderContoursWithYUp) {
    // A triangle above a far-off square: bounds x 100..110, y -50..-40.
    const fs::path input = Input("two.json",
        "[[[100, -40], [102, -44], [104, -40]], [[106, -50], [110, -50], [110, -46], [106, -46]]]");
    const RunResult run = Run({input.string(), "--svg", Path("out.svg").string(), "-o",
                               Path("out.json").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string svg = ReadFile(Path("out.svg"));
    const json result = json::parse(ReadFile(Path("out.json")));

    double vx = 0, vy = 0, vw = 0, vh = 0;
    ASSERT_EQ(std::sscanf(Attribute(svg, "viewBox").c_str(), "%lf %lf %lf %lf", &vx, &vy, &vw, &vh), 4)
        << svg.substr(0, 300);
    // Fitted with a margin: the 10 x 10 bounds sit strictly inside.
    EXPECT_LT(vx, 0);
    EXPECT_LT(vy, 0);
    EXPECT_GT(vx + vw, 10);
    EXPECT_GT(vy + vh, 10);
    EXPECT_LT(vw, 13);
    EXPECT_LT(vh, 13);

    const auto triangles = Polygons(svg, "triangles");
    const auto contours = Polygons(svg, "contours");
    EXPECT_EQ(triangles.size(), result.at("triangles").size());
    ASSERT_EQ(contours.size(), 2u);
    for (const auto& t : triangles) EXPECT_EQ(t.size(), 3u);
    EXPECT_LT(svg.find("id=\"triangles\""), svg.find("id=\"contours\""));

    // Input point (x, y) is drawn at (x - 100, -40 - y).
    const std::vector<std::pair<double, double>> first = {{0, 0}, {2, 4}, {4, 0}};
    EXPECT_EQ(contours[0], first);
    const std::vector<std::pair<double, double>> second = {{6, 10}, {10, 10}, {10, 6}, {6, 6}};
    EXPECT_EQ(contours[1], second);
    for (const auto& polygon : triangles) {
        for (const auto& [x, y] : polygon) {
            EXPECT_GE(x, 0);
            EXPECT_LE(x, 10);
            EXPECT_GE(y, 0);
            EXPECT_LE(y, 10);
        }
    }
}

// An input with no inside area (a collinear run, a single point, an empty
// ring) is a success with no triangles; the picture still shows the contour
// and marks the point.
TEST_F(CliTest, NoInsideAreaIsAnEmptySuccess) {
    const fs::path input = Input("flat.json", "[[[0, 0], [1, 1], [2, 2]], [[5, 5]], []]");
    const RunResult run = Run({input.string(), "-o", Path("out.json").string(), "--svg",
                               Path("out.svg").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const json result = json::parse(ReadFile(Path("out.json")));
    EXPECT_EQ(result, json::parse(R"({"ok": true, "vertices": [], "triangles": []})"));
    EXPECT_NE(run.out.find("input:  3 contours, 4 points"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("output: 0 vertices, 0 triangles"), std::string::npos) << run.out;
    const std::string svg = ReadFile(Path("out.svg"));
    EXPECT_EQ(Polygons(svg, "triangles").size(), 0u);
    EXPECT_EQ(Polygons(svg, "contours").size(), 1u);
    EXPECT_NE(svg.find("<circle"), std::string::npos);
}

}  // namespace

#else

TEST(CliTest, NotBuilt) { GTEST_SKIP() << "the orvanel tool is not part of this build"; }

#endif
