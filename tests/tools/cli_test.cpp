// End-to-end tests of the orvanel command-line tool: they run the built
// binary on files and check its exit status, messages and output files.

#include <gtest/gtest.h>

#if defined(ORVANEL_CLI_PATH) && !defined(_WIN32)

#include <algorithm>
#include <array>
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

    // Runs the tool with `args`, standard input from `input` (or nothing),
    // and `prefix` before it on the shell's command line: settings
    // ("NAME=value ...", already quoted) or a command and ';' (a ulimit).
    RunResult Run(const std::vector<std::string>& args, const fs::path& input = "/dev/null",
                  const std::string& prefix = "") const {
        std::string command = prefix + " " + Quote(ORVANEL_CLI_PATH);
        for (const auto& arg : args) command += " " + Quote(arg);
        command += " >" + Quote(Path("stdout.txt")) + " 2>" + Quote(Path("stderr.txt")) + " <" +
                   Quote(input.string());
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

// `geometry` inside `levels` GeometryCollections, each the only member of
// the one around it.
std::string Nested(const std::string& geometry, int levels) {
    std::string text;
    for (int k = 0; k < levels; ++k) text += R"({"type": "GeometryCollection", "geometries": [)";
    text += geometry;
    for (int k = 0; k < levels; ++k) text += "]}";
    return text;
}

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
    // GeometryCollections inside each other: 64 levels are read (see
    // GeoJsonLayouts), this many once overflowed the reader's stack.
    const std::string collections = Nested(R"({"type": "Polygon", "coordinates": [[[0, 0], [1, 0], [0, 1]]]})", 100000);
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
        {"point-four-values", "[[[0, 0, 5, 1], [1, 0], [0, 1]]]", "point 0 is a list of 4 values"},
        {"bad-z", "[[[0, 0, \"high\"], [1, 0], [0, 1]]]", "point 0: z is a string"},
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
        // GeoJSON: the place of a fault is its path in the document.
        {"geojson-unknown-type", R"({"type": "Polygonn", "coordinates": []})",
         "type is \"Polygonn\", not a GeoJSON geometry type"},
        {"geojson-type-with-escape", R"({"type": "\u001b[2JPolygon", "coordinates": []})",
         "type is \"\\u001b[2JPolygon\", not a GeoJSON geometry type"},
        {"geojson-no-coordinates", R"({"type": "Polygon"})", "has no \"coordinates\" member"},
        {"geojson-coordinates-not-a-list", R"({"type": "MultiPolygon", "coordinates": 5})",
         "coordinates is a number, expected a list"},
        {"geojson-polygon-not-a-list", R"({"type": "MultiPolygon", "coordinates": [[], 5]})",
         "coordinates[1] is a number, expected a list of rings"},
        {"geojson-bad-position",
         R"({"type": "FeatureCollection", "features": [{"type": "Feature", "geometry": null},
             {"type": "Feature", "geometry": {"type": "Polygon",
              "coordinates": [[[0, 0], [1, 0], [1, "1"], [0, 0]]]}}]})",
         "features[1].geometry.coordinates[0][2]: y is a string"},
        {"geojson-feature-without-geometry", R"({"type": "Feature", "properties": {}})",
         "has no \"geometry\" member"},
        {"geojson-member-not-a-feature",
         R"({"type": "FeatureCollection", "features": [{"type": "Polygon", "coordinates": []}]})",
         "features[0].type is not \"Feature\""},
        {"geojson-type-not-a-string", R"({"type": 3})", "type is a number, expected a string"},
        {"geojson-deep-collections", collections.c_str(),
         "is a GeometryCollection inside 64 others, more than the tool reads"},
        {"geojson-only-points",
         R"({"type": "FeatureCollection", "features": [{"type": "Feature", "geometry":
             {"type": "Point", "coordinates": [1, 2]}}]})",
         "has no polygons to tessellate"},
        {"geojson-beyond-2-60",
         R"({"type": "Feature", "geometry": {"type": "Polygon",
             "coordinates": [[[0, 0], [3e18, 0], [0, 1], [0, 0]]]}})",
         "geometry.coordinates[0][1]: x = 3e+18 exceeds 2^60"},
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
        std::string stdoutPart;  // expected part of standard output
        std::string stderrPart;  // expected part of standard error
    };
    const Case cases[] = {
        {{}, 2, "", "INPUT is required"},
        {{"--bogus", square.string()}, 2, "", "not expected: --bogus"},
        {{square.string(), "-o"}, 2, "", "--json: 1 required FILE missing"},
        {{square.string(), "--svg"}, 2, "", "--svg: 1 required FILE missing"},
        {{square.string(), "--svg", ""}, 2, "", "needs a file name"},
        {{square.string(), square.string()}, 2, "", "not expected: " + square.string()},
        {{square.string(), "-j", "-3"}, 2, "", "--jobs"},
        {{square.string(), "-j", "many"}, 2, "", "--jobs"},
        {{square.string(), "--progress", "sometimes"}, 2, "", "--progress"},
        {{square.string(), "-o", "-", "--obj", "-"}, 2, "", "only one output can go to standard output"},
        {{square.string(), "--png", "-"}, 2, "", "--png needs a file name"},
        {{"--help"}, 0, "Usage: orvanel", ""},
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

using Points = std::vector<std::pair<double, double>>;

// The "x,y" pairs of a points="..." or d="..." attribute; in a path, each
// "M" starts a new list.
std::vector<Points> PointLists(const std::string& text) {
    std::vector<Points> lists;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        if (word == "Z") continue;
        if (word[0] == 'M' || lists.empty()) {
            lists.emplace_back();
            if (word[0] == 'M') word = word.substr(1);
        }
        const auto comma = word.find(',');
        lists.back().emplace_back(std::stod(word.substr(0, comma)), std::stod(word.substr(comma + 1)));
    }
    return lists;
}

// The body of the group `<g id="group" ...>` of an SVG, or "" without one.
std::string Group(const std::string& svg, const std::string& group) {
    const auto start = svg.find("<g id=\"" + group + "\"");
    if (start == std::string::npos) return "";
    return svg.substr(start, svg.find("</g>", start) - start);
}

// Every triangle polygon, or every contour subpath, of one group.
std::vector<Points> Shapes(const std::string& svg, const std::string& group) {
    const std::string body = Group(svg, group);
    const std::string tag = group == "triangles" ? "<polygon " : "<path ";
    const std::string attribute = group == "triangles" ? "points" : "d";
    std::vector<Points> shapes;
    for (auto at = body.find(tag); at != std::string::npos; at = body.find(tag, at + 1)) {
        for (auto& list : PointLists(Attribute(body, attribute, at))) shapes.push_back(list);
    }
    return shapes;
}

// The picture: one filled polygon per triangle, the contours stroked on
// top, in pixel units that fill the view box: the input's bounds scaled to
// 720 pixels along the longer side plus a 40-pixel margin, y pointing up
// (the input's top edge at the top of the picture), or down with --y-down.
// Strokes are in pixels and do not scale.
TEST_F(CliTest, SvgPictureFitsTheViewBoxWithYUp) {
    // A triangle above a far-off square: bounds x 100..110, y -50..-40.
    const fs::path input = Input("two.json",
        "[[[100, -40], [102, -44], [104, -40]], [[106, -50], [110, -50], [110, -46], [106, -46]]]");
    for (const bool yDown : {false, true}) {
        SCOPED_TRACE(yDown ? "y down" : "y up");
        std::vector<std::string> args = {input.string(), "--svg", Path("out.svg").string(), "-o",
                                         Path("out.json").string()};
        if (yDown) args.push_back("--y-down");
        const RunResult run = Run(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string svg = ReadFile(Path("out.svg"));
        const json result = json::parse(ReadFile(Path("out.json")));

        EXPECT_EQ(Attribute(svg, "viewBox"), "0 0 800 800");
        EXPECT_EQ(Attribute(svg, "width"), "800");
        EXPECT_EQ(Attribute(svg, "height"), "800");
        EXPECT_NE(svg.find("vector-effect: non-scaling-stroke"), std::string::npos);
        for (const char* group : {"triangles", "contours"}) {
            const std::string width = Attribute(Group(svg, group), "stroke-width");
            EXPECT_EQ(width.substr(width.size() - 2), "px") << group << ": " << width;
        }

        const auto triangles = Shapes(svg, "triangles");
        const auto contours = Shapes(svg, "contours");
        EXPECT_EQ(triangles.size(), result.at("triangles").size());
        for (const auto& t : triangles) EXPECT_EQ(t.size(), 3u);
        EXPECT_LT(svg.find("id=\"triangles\""), svg.find("id=\"contours\""));

        // Input point (x, y) is drawn at (40 + 72 (x - 100), 40 + 72 (-40 - y)),
        // or 40 + 72 (y + 50) with y down.
        const auto at = [&](double x, double y) {
            return std::pair<double, double>(40 + 72 * (x - 100), 40 + 72 * (yDown ? y + 50 : -40 - y));
        };
        ASSERT_EQ(contours.size(), 2u);
        EXPECT_EQ(contours[0], (Points{at(100, -40), at(102, -44), at(104, -40)}));
        EXPECT_EQ(contours[1], (Points{at(106, -50), at(110, -50), at(110, -46), at(106, -46)}));
        for (const auto& polygon : triangles) {
            for (const auto& [x, y] : polygon) {
                EXPECT_GE(x, 40);
                EXPECT_LE(x, 760);
                EXPECT_GE(y, 40);
                EXPECT_LE(y, 760);
            }
        }
    }
}

// Past the triangle limit the picture draws only the contours and says so;
// a ring longer than one path element holds is split into pieces that
// still meet end to end.
TEST_F(CliTest, SvgPictureOfManyTrianglesShowsContours) {
    // A saw blade: teeth along the top, a straight bottom; cheap to
    // tessellate however long.
    json ring = json::array();
    constexpr int kTeeth = 60000;  // more points than one path element takes
    for (int i = 0; i < kTeeth; ++i) ring.push_back({i, 10 + i % 2});
    ring.push_back({kTeeth - 1, 0});
    ring.push_back({0, 0});
    constexpr std::size_t kPoints = kTeeth + 2;
    const fs::path input = Input("saw.json", json::array({ring}).dump());
    const RunResult run = Run({input.string(), "--svg", Path("out.svg").string(),
                               "--max-drawn-triangles", "100"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string svg = ReadFile(Path("out.svg"));
    EXPECT_EQ(Group(svg, "triangles"), "");
    EXPECT_NE(svg.find("triangles, more than 100: only the contours are drawn</text>"), std::string::npos);
    const auto pieces = Shapes(svg, "contours");
    ASSERT_GT(pieces.size(), 1u);
    std::size_t points = 0;
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        points += pieces[p].size();
        EXPECT_EQ(pieces[p].back(), pieces[(p + 1) % pieces.size()].front()) << "piece " << p;
    }
    EXPECT_EQ(points, kPoints + pieces.size());  // each piece starts where the last ended
}

// An input with no inside area (a collinear run, a single point, an empty
// ring) is a success with no triangles; the picture still shows the contour
// and marks the point with a zero-length subpath (its round cap is a dot).
TEST_F(CliTest, NoInsideAreaIsAnEmptySuccess) {
    const fs::path input = Input("flat.json", "[[[0, 0], [1, 1], [2, 2]], [[5, 5]], []]");
    const RunResult run = Run({input.string(), "-o", Path("out.json").string(), "--svg",
                               Path("out.svg").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const json result = json::parse(ReadFile(Path("out.json")));
    EXPECT_EQ(result, json::parse(R"({"ok": true, "vertices": [], "triangles": [], "features":
        [{"source": 0, "first_vertex": 0, "vertex_count": 0, "first_triangle": 0, "triangle_count": 0}]})"));
    EXPECT_NE(run.out.find("input:  3 contours, 4 points"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("output: 0 vertices, 0 triangles"), std::string::npos) << run.out;
    const std::string svg = ReadFile(Path("out.svg"));
    EXPECT_EQ(Shapes(svg, "triangles").size(), 0u);
    const auto contours = Shapes(svg, "contours");
    ASSERT_EQ(contours.size(), 2u);
    EXPECT_EQ(contours[1].size(), 1u);
}

// The JSON result of a run, its features' slices as (triangle count,
// vertex count, source index).
std::vector<std::array<long, 3>> FeatureSlices(const json& result) {
    std::vector<std::array<long, 3>> slices;
    long vertex = 0, triangle = 0;
    for (const json& f : result.at("features")) {
        EXPECT_EQ(f.at("first_vertex").get<long>(), vertex);
        EXPECT_EQ(f.at("first_triangle").get<long>(), triangle);
        vertex += f.at("vertex_count").get<long>();
        triangle += f.at("triangle_count").get<long>();
        slices.push_back({f.at("triangle_count").get<long>(), f.at("vertex_count").get<long>(),
                          f.at("source").get<long>()});
    }
    EXPECT_EQ(vertex, static_cast<long>(result.at("vertices").size()));
    EXPECT_EQ(triangle, static_cast<long>(result.at("triangles").size()));
    return slices;
}

// GeoJSON layouts: what becomes a pass, which rings it holds (GeoJSON's
// repeated closing point dropped), and what is left out.
TEST_F(CliTest, GeoJsonLayouts) {
    const std::string square = "[[0, 0], [4, 0], [4, 4], [0, 4], [0, 0]]";
    const std::string hole = "[[1, 1], [1, 3], [3, 3], [3, 1], [1, 1]]";
    const std::string shifted = "[[20, 0], [24, 0], [24, 4], [20, 4], [20, 0]]";
    const std::string far = "[[10, 0], [12, 0], [11, 2], [10, 0]]";
    const std::string polygon = R"({"type": "Polygon", "coordinates": [)" + square + ", " + hole + "]}";
    const std::string multi = R"({"type": "MultiPolygon", "coordinates": [[)" + shifted + "], [" + far + "]]}";
    const std::string triangle = R"({"type": "Polygon", "coordinates": [)" + far + "]}";
    const std::string points = R"({"type": "MultiPoint", "coordinates": [[0, 0]]})";
    const auto feature = [](const std::string& geometry) {
        return R"({"type": "Feature", "properties": {"name": "x"}, "geometry": )" + geometry + "}";
    };
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> options;
        std::string summary;  // the input line
        std::vector<std::array<long, 3>> slices;  // triangles, vertices, source per pass
        std::string note;     // expected on standard error
    };
    const std::string collection = R"({"type": "FeatureCollection", "features": [)" + feature(polygon) +
                                   ", " + feature("null") + ", " + feature(points) + ", " +
                                   feature(multi) + "]}";
    const Case cases[] = {
        {"polygon", polygon, {}, "2 contours, 8 points, 1 feature", {{8, 8, 0}}, ""},
        {"multipolygon", multi, {}, "2 contours, 7 points, 1 feature", {{3, 7, 0}}, ""},
        {"feature", feature(polygon), {}, "2 contours, 8 points, 1 feature", {{8, 8, 0}}, ""},
        {"geometry-collection",
         R"({"type": "GeometryCollection", "geometries": [)" + polygon + ", " + points + ", " + triangle + "]}",
         {}, "3 contours, 11 points, 1 feature", {{9, 11, 0}},
         "1 GeoJSON geometry without polygons (a point, a line, null) is left out"},
        {"nested-collections", Nested(triangle, 64), {}, "1 contours, 3 points, 1 feature", {{1, 3, 0}}, ""},
        {"collection", collection, {}, "4 contours, 15 points, 2 features", {{8, 8, 0}, {3, 7, 3}},
         "2 GeoJSON geometries without polygons"},
        {"collection-merged", collection, {"--merge"}, "4 contours, 15 points, 2 features merged",
         {{11, 15, 0}}, "2 GeoJSON geometries without polygons"},
        {"empty-polygon-is-no-triangles",
         R"({"type": "FeatureCollection", "features": [)" + feature(R"({"type": "Polygon", "coordinates": []})") +
             ", " + feature(polygon) + "]}",
         {}, "2 contours, 8 points, 2 features", {{0, 0, 0}, {8, 8, 1}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path input = Input(std::string(c.name) + ".geojson", c.text);
        std::vector<std::string> args = {input.string(), "-o", Path("out.json").string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult run = Run(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("input:  " + c.summary), std::string::npos) << run.out;
        const json result = json::parse(ReadFile(Path("out.json")));
        CheckResult(result);
        EXPECT_EQ(FeatureSlices(result), c.slices);
        if (c.note.empty()) {
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_NE(run.err.find("orvanel: note: " + c.note), std::string::npos) << run.err;
        }
    }
}

// [x, y, z] points: z is dropped with one note however many points have
// it, and the result is that of the same points without z. Standard input
// reads the same as a file.
TEST_F(CliTest, ZValuesAndStandardInput) {
    const fs::path flat = Input("flat.json", "[[[0, 0], [4, 0], [4, 4], [0, 4]], [[1, 1], [2, 1], [1, 2]]]");
    const fs::path withZ = Input("z.json", "[[[0, 0, 7], [4, 0, 7], [4, 4, 8], [0, 4, 7]], [[1, 1], [2, 1, 3], [1, 2]]]");
    const fs::path geojson = Input("z.geojson",
        R"({"type": "Polygon", "coordinates": [[[0, 0, 1], [4, 0, 1], [4, 4, 1], [0, 4, 1], [0, 0, 1]],
                                              [[1, 1, 0], [2, 1, 0], [1, 2, 0], [1, 1, 0]]]})");
    RunResult run = Run({flat.string(), "-o", Path("flat-out.json").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string expected = ReadFile(Path("flat-out.json"));

    struct Case {
        fs::path file;
        bool standardInput;
        std::size_t zPoints;
    };
    for (const Case& c : {Case{withZ, false, 5}, Case{geojson, false, 9}, Case{withZ, true, 5},
                          Case{flat, true, 0}}) {
        SCOPED_TRACE(c.file.string() + (c.standardInput ? " on standard input" : ""));
        run = c.standardInput ? Run({"-", "-o", Path("out.json").string()}, c.file)
                              : Run({c.file.string(), "-o", Path("out.json").string()});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ReadFile(Path("out.json")), expected);
        if (c.zPoints == 0) {
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_EQ(run.err, "orvanel: note: " + std::to_string(c.zPoints) +
                                   " points have a z value; it is dropped (the tessellation is planar)\n");
        }
        if (c.standardInput) {
            EXPECT_NE(run.out.find("(standard input)"), std::string::npos) << run.out;
        }
    }
    // Errors on standard input name it.
    const fs::path bad = Input("bad.json", "[[[0, 0], [1]]]");
    run = Run({"-"}, bad);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("standard input: ring 0, point 1 is a list of 1 value"), std::string::npos) << run.err;
}

// A FeatureCollection of corpus shapes: each feature's pass gives what the
// shape's own file gives, whatever the number of threads, and every output
// file is the same byte for byte on 1 and 4 threads.
TEST_F(CliTest, FeaturesOnThreadsMatchSeparatePasses) {
    const fs::path folder = fs::path(ORVANEL_DATA_DIR) / "earcut";
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".json" && entry.path().filename() != "expected.json" &&
            fs::file_size(entry.path()) < 200000) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    ASSERT_GT(files.size(), 10u);
    json collection = {{"type", "FeatureCollection"}, {"features", json::array()}};
    for (const fs::path& file : files) {
        json rings = json::parse(ReadFile(file));
        // GeoJSON rings repeat their first point at the end; the tool drops
        // it again (a ring that already ends on its start keeps one copy).
        for (json& ring : rings) {
            if (!ring.empty()) ring.push_back(ring.front());
        }
        collection["features"].push_back({{"type", "Feature"}, {"properties", {{"file", file.filename().string()}}},
                                          {"geometry", {{"type", "Polygon"}, {"coordinates", rings}}}});
    }
    const fs::path input = Input("corpus.geojson", collection.dump());

    std::map<std::string, std::string> outputs[2];
    for (int pass = 0; pass < 2; ++pass) {
        const std::string jobs = pass == 0 ? "1" : "4";
        const RunResult run = Run({input.string(), "-j", jobs, "-o", Path("out.json").string(), "--geojson",
                                   Path("out.geojson").string(), "--obj", Path("out.obj").string(), "--svg",
                                   Path("out.svg").string()});
        ASSERT_EQ(run.status, 0) << run.err;
        for (const char* name : {"out.json", "out.geojson", "out.obj", "out.svg"}) {
            outputs[pass][name] = ReadFile(Path(name));
        }
    }
    EXPECT_TRUE(outputs[0] == outputs[1]) << "outputs differ between 1 and 4 threads";

    const json all = json::parse(outputs[1]["out.json"]);
    const auto slices = FeatureSlices(all);
    ASSERT_EQ(slices.size(), files.size());
    for (std::size_t f = 0; f < files.size(); ++f) {
        SCOPED_TRACE(files[f].filename().string());
        const RunResult run = Run({files[f].string(), "-o", Path("one.json").string()});
        ASSERT_EQ(run.status, 0) << run.err;
        const json one = json::parse(ReadFile(Path("one.json")));
        const json& feature = all.at("features")[f];
        const long firstVertex = feature.at("first_vertex").get<long>();
        const long firstTriangle = feature.at("first_triangle").get<long>();
        ASSERT_EQ(feature.at("vertex_count"), one.at("vertices").size());
        ASSERT_EQ(feature.at("triangle_count"), one.at("triangles").size());
        for (std::size_t v = 0; v < one.at("vertices").size(); ++v) {
            ASSERT_EQ(all.at("vertices")[firstVertex + v], one.at("vertices")[v]) << "vertex " << v;
        }
        for (std::size_t t = 0; t < one.at("triangles").size(); ++t) {
            for (int c = 0; c < 3; ++c) {
                ASSERT_EQ(all.at("triangles")[firstTriangle + t][c].get<long>(),
                          firstVertex + one.at("triangles")[t][c].get<long>()) << "triangle " << t;
            }
        }
    }
}

// A failing feature stops the run with the first failure in input order,
// named by its place and id, whatever the threads finish first.
TEST_F(CliTest, FirstFailingFeatureIsReported) {
    json collection = {{"type", "FeatureCollection"}, {"features", json::array()}};
    for (int f = 0; f < 40; ++f) {
        const double x = (f == 7 || f == 30) ? 3e18 : 1;  // beyond 2^60
        collection["features"].push_back(
            {{"type", "Feature"}, {"id", "county-" + std::to_string(f)}, {"properties", json::object()},
             {"geometry", {{"type", "Polygon"}, {"coordinates", {{{0, 0}, {x, 0}, {1, 1}, {0, 0}}}}}}});
    }
    const fs::path input = Input("failing.geojson", collection.dump());
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(jobs);
        const RunResult run = Run({input.string(), "-j", jobs, "-o", Path("out.json").string()});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("features[7] (id \"county-7\"): features[7].geometry.coordinates[0][1]: "
                               "x = 3e+18 exceeds 2^60"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(json::parse(ReadFile(Path("out.json"))).at("ok"), false);
    }
}

// Asking for more threads than the system gives (here: too little address
// space for their stacks) runs on the threads it does give, or fails with a
// message when memory itself runs out; the process never aborts.
TEST_F(CliTest, JobsBeyondWhatTheSystemGives) {
#if defined(ORVANEL_SANITIZED)
    GTEST_SKIP() << "the sanitizers' runtime needs more address space than the limit leaves";
#endif
    json collection = {{"type", "FeatureCollection"}, {"features", json::array()}};
    for (int f = 0; f < 1100; ++f) {
        collection["features"].push_back(
            {{"type", "Feature"}, {"properties", json::object()},
             {"geometry", {{"type", "Polygon"}, {"coordinates", {{{f, 0}, {f + 1, 0}, {f, 1}, {f, 0}}}}}}});
    }
    const fs::path input = Input("many.geojson", collection.dump());
    const RunResult one = Run({input.string(), "-q", "-o", Path("one.json").string()});
    ASSERT_EQ(one.status, 0) << one.err;
    // 300 MB: the tool's own needs and a few dozen 8 MB stacks, not 1024.
    const RunResult run =
        Run({input.string(), "-q", "--stats", "-j", "1024", "-o", Path("many.json").string()}, "/dev/null",
            "ulimit -v 300000;");
    ASSERT_TRUE(run.status == 0 || run.status == 1) << "status " << run.status << ": " << run.err;
    if (run.status == 1) {
        EXPECT_NE(run.err.find("out of memory"), std::string::npos) << run.err;
        return;
    }
    EXPECT_EQ(ReadFile(Path("many.json")), ReadFile(Path("one.json")));
    EXPECT_EQ(run.out.find("on 1024 threads"), std::string::npos) << run.out;
}

// The GeoJSON and OBJ outputs hold the same triangles as the JSON one.
TEST_F(CliTest, GeoJsonAndObjOutputs) {
    const fs::path input = Input("two.geojson", R"({"type": "FeatureCollection", "features": [
        {"type": "Feature", "geometry": {"type": "Polygon", "coordinates": [[[0, 0], [4, 0], [4, 4], [0, 4], [0, 0]]]}},
        {"type": "Feature", "geometry": {"type": "Point", "coordinates": [0, 0]}},
        {"type": "Feature", "geometry": {"type": "Polygon", "coordinates": [[[5, 0], [7, 0], [6, 0.5], [5, 0]]]}}]})");
    const RunResult run = Run({input.string(), "-q", "-o", Path("out.json").string(), "--geojson",
                               Path("out.geojson").string(), "--obj", Path("out.obj").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const json result = json::parse(ReadFile(Path("out.json")));
    const std::vector<float> xy = CheckResult(result);
    const json& triangles = result.at("triangles");
    ASSERT_EQ(triangles.size(), 3u);
    // Source indices count every member of the collection, the point too.
    std::vector<long> source = {0, 0, 2};

    const json geojson = json::parse(ReadFile(Path("out.geojson")));
    EXPECT_EQ(geojson.at("type"), "FeatureCollection");
    ASSERT_EQ(geojson.at("features").size(), triangles.size());
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        const json& f = geojson.at("features")[t];
        EXPECT_EQ(f.at("properties").at("feature").get<long>(), source[t]);
        const json& ring = f.at("geometry").at("coordinates").at(0);
        ASSERT_EQ(ring.size(), 4u);
        EXPECT_EQ(ring[0], ring[3]);
        for (int c = 0; c < 3; ++c) {
            const long v = triangles[t][c].get<long>();
            EXPECT_EQ(Bits(static_cast<float>(ring[c][0].get<double>())), Bits(xy[2 * v]));
            EXPECT_EQ(Bits(static_cast<float>(ring[c][1].get<double>())), Bits(xy[2 * v + 1]));
        }
    }

    std::istringstream obj(ReadFile(Path("out.obj")));
    std::vector<std::string> objects;
    std::vector<float> objXy;
    std::vector<std::array<long, 3>> faces;
    for (std::string line; std::getline(obj, line);) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "o") {
            objects.push_back(line.substr(2));
        } else if (kind == "v") {
            float x, y, z;
            in >> x >> y >> z;
            objXy.push_back(x);
            objXy.push_back(y);
            EXPECT_EQ(z, 0.0f);
        } else if (kind == "f") {
            std::array<long, 3> face;
            in >> face[0] >> face[1] >> face[2];
            faces.push_back(face);
        }
    }
    EXPECT_EQ(objects, (std::vector<std::string>{"feature_0", "feature_2"}));
    ASSERT_EQ(objXy.size(), xy.size());
    for (std::size_t i = 0; i < xy.size(); ++i) EXPECT_EQ(Bits(objXy[i]), Bits(xy[i]));
    ASSERT_EQ(faces.size(), triangles.size());
    for (std::size_t t = 0; t < faces.size(); ++t) {
        for (int c = 0; c < 3; ++c) EXPECT_EQ(faces[t][c], triangles[t][c].get<long>() + 1);
    }
}

// --stats: the counts, the inside area by the odd rule, and the time; with
// -q only these are printed.
TEST_F(CliTest, StatsPrintTheInsideArea) {
    struct Case {
        const char* name;
        const char* rings;
        const char* area;
    };
    const Case cases[] = {
        {"square", "[[[0, 0], [10, 0], [10, 10], [0, 10]]]", "100"},
        {"square-with-hole", "[[[0, 0], [10, 0], [10, 10], [0, 10]], [[3, 3], [7, 3], [7, 7], [3, 7]]]", "84"},
        // The overlap of two squares is outside.
        {"overlapping-squares", "[[[0, 0], [2, 0], [2, 2], [0, 2]], [[1, 1], [3, 1], [3, 3], [1, 3]]]", "6"},
        {"bow-tie", "[[[0, 0], [2, 2], [2, 0], [0, 2]]]", "2"},
        {"flat", "[[[0, 0], [1, 1], [2, 2]]]", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path input = Input(std::string(c.name) + ".json", c.rings);
        const RunResult run = Run({input.string(), "--stats", "-q"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out.rfind("input:  ", 0), 0u) << run.out;
        EXPECT_NE(run.out.find(" triangles\narea:   " + std::string(c.area) + " inside\ntime:   "),
                  std::string::npos) << run.out;
        EXPECT_NE(run.out.find(" tessellating (1 pass on 1 thread), "), std::string::npos) << run.out;
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 4) << run.out;
    }
}

// --fill-rule: each rule's inside area, also with features on several
// threads (every worker's tessellator gets the rule), and the picture's
// contours carry the matching SVG fill-rule.
TEST_F(CliTest, FillRuleOption) {
    // Two overlapping counter-clockwise squares (the overlap winds twice),
    // and the same clockwise: positive and negative trade places.
    const char* ccw = "[[[0, 0], [2, 0], [2, 2], [0, 2]], [[1, 1], [3, 1], [3, 3], [1, 3]]]";
    const char* cw = "[[[0, 2], [2, 2], [2, 0], [0, 0]], [[1, 3], [3, 3], [3, 1], [1, 1]]]";
    const fs::path inputs[] = {Input("ccw.json", ccw), Input("cw.json", cw)};
    const fs::path both = Input("both.geojson", std::string(R"({"type": "FeatureCollection", "features": [
        {"type": "Feature", "geometry": {"type": "MultiPolygon", "coordinates": [[[[0, 0], [2, 0], [2, 2], [0, 2], [0, 0]]],
                                                                               [[[1, 1], [3, 1], [3, 3], [1, 3], [1, 1]]]]}},
        {"type": "Feature", "geometry": {"type": "MultiPolygon", "coordinates": [[[[0, 2], [2, 2], [2, 0], [0, 0], [0, 2]]],
                                                                               [[[1, 3], [3, 3], [3, 1], [1, 1], [1, 3]]]]}}]})"));
    struct Case {
        const char* rule;
        const char* ccwArea;
        const char* cwArea;
        const char* svgFillRule;  // "" for none
    };
    const Case cases[] = {
        {"odd", "6", "6", "evenodd"},
        {"nonzero", "7", "7", "nonzero"},
        {"positive", "7", "0", ""},
        {"negative", "0", "7", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        for (int k = 0; k < 2; ++k) {
            const RunResult run = Run({inputs[k].string(), "--fill-rule", c.rule, "--stats", "-q", "--svg",
                                       Path("out.svg").string()});
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_NE(run.out.find("\narea:   " + std::string(k == 0 ? c.ccwArea : c.cwArea) + " inside\n"),
                      std::string::npos)
                << run.out;
            const std::string svg = ReadFile(Path("out.svg"));
            const std::string contours = svg.substr(svg.find("<g id=\"contours\""));
            EXPECT_EQ(Attribute(contours.substr(0, contours.find('>')), "fill-rule"), c.svgFillRule);
        }
        // Both features on two threads: the areas add up.
        const RunResult run = Run({both.string(), "--fill-rule", c.rule, "--stats", "-q", "-j", "2"});
        ASSERT_EQ(run.status, 0) << run.err;
        const double sum = std::stod(c.ccwArea) + std::stod(c.cwArea);
        EXPECT_NE(run.out.find("\narea:   " + std::to_string(static_cast<int>(sum)) + " inside\n"), std::string::npos)
            << run.out;
    }
    // Odd is the default: the same result file either way.
    ASSERT_EQ(Run({inputs[0].string(), "-q", "-o", Path("default.json").string()}).status, 0);
    ASSERT_EQ(Run({inputs[0].string(), "-q", "--fill-rule", "odd", "-o", Path("odd.json").string()}).status, 0);
    EXPECT_EQ(ReadFile(Path("default.json")), ReadFile(Path("odd.json")));
    // Anything else is a command-line error.
    const RunResult bad = Run({inputs[0].string(), "--fill-rule", "evenodd"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("--fill-rule"), std::string::npos) << bad.err;
    EXPECT_NE(Run({"--help"}).out.find("nonzero (what SVG paths and TrueType and PostScript font outlines use)"),
              std::string::npos);
}

// The progress bar: drawn on request even when standard error is a file,
// ending at the full count; never drawn uninvited when it is not a terminal.
TEST_F(CliTest, ProgressBar) {
    const fs::path input = Input("three.geojson", R"({"type": "FeatureCollection", "features": [
        {"type": "Feature", "geometry": {"type": "Polygon", "coordinates": [[[0, 0], [1, 0], [0, 1], [0, 0]]]}},
        {"type": "Feature", "geometry": {"type": "Polygon", "coordinates": [[[2, 0], [3, 0], [2, 1], [2, 0]]]}},
        {"type": "Feature", "geometry": {"type": "Polygon", "coordinates": [[[4, 0], [5, 0], [4, 1], [4, 0]]]}}]})");
    RunResult run = Run({input.string(), "--progress", "always", "-j", "2"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("\rtessellating [##############################] 3/3 features, "),
              std::string::npos) << run.err;
    EXPECT_EQ(run.err.back(), '\n');
    for (const char* mode : {"auto", "never"}) {
        run = Run({input.string(), "--progress", mode});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "") << mode;
    }
}

// --png renders through rsvg-convert, leaving no temporary picture behind;
// without rsvg-convert on the PATH it fails before any work, and says what
// to install.
TEST_F(CliTest, PngThroughRsvgConvert) {
    const fs::path input = Input("square.json", "[[[0, 0], [1, 0], [1, 1], [0, 1]]]");
    const fs::path empty = Path("no-programs");
    fs::create_directories(empty);
    RunResult run = Run({input.string(), "--png", Path("out.png").string()}, "/dev/null",
                        "PATH=" + Quote(empty.string()));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("--png needs rsvg-convert (Debian package librsvg2-bin)"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(Path("out.png")));

    if (std::system("command -v rsvg-convert >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "rsvg-convert is not installed (Debian package librsvg2-bin)";
    }
    const fs::path scratch = Path("tmp");
    fs::create_directories(scratch);
    run = Run({input.string(), "--png", Path("out.png").string()}, "/dev/null",
              "TMPDIR=" + Quote(scratch.string()));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("png:    " + Path("out.png").string()), std::string::npos) << run.out;
    EXPECT_EQ(ReadFile(Path("out.png")).substr(0, 8), std::string("\x89PNG\r\n\x1a\n"));
    EXPECT_TRUE(fs::is_empty(scratch));
}

}  // namespace

#else

TEST(CliTest, NotBuilt) { GTEST_SKIP() << "the orvanel tool is not part of this build"; }

#endif
