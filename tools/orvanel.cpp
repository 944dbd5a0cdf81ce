// orvanel: tessellate the contours of a JSON file and write the triangles as
// JSON and as an SVG picture. Uses only the library's public C interface.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "orvanel.h"

#include "contour_file.h"
#include "result_files.h"

namespace {

using orvanel_cli::ContourSet;
using orvanel_cli::Triangulation;

constexpr int kExitFailure = 1;  // bad input, failed tessellation or unwritable output
constexpr int kExitUsage = 2;    // bad command line

// The tessellator rejects coordinates of larger magnitude.
constexpr double kCoordinateLimit = 0x1p60;

const char* const kUsage =
    "usage: orvanel [options] INPUT.json\n"
    "\n"
    "Tessellates the contours in INPUT.json (a list of rings, each a list of\n"
    "[x, y] points, or an object with such a \"rings\" member) by the odd\n"
    "winding rule and writes the triangles.\n"
    "\n"
    "options:\n"
    "  -o, --json FILE  write {\"ok\", \"vertices\", \"triangles\"} as JSON\n"
    "                   (FILE '-' is standard output)\n"
    "  --svg FILE       write an SVG picture of the triangles and contours\n"
    "  -q, --quiet      print nothing but errors\n"
    "  -h, --help       print this help\n"
    "  --version        print the library version\n";

struct Options {
    std::string input;
    std::optional<std::string> json;
    std::optional<std::string> svg;
    bool quiet = false;
};

class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

int UsageError(const std::string& message) {
    std::cerr << "orvanel: " << message << "\nTry 'orvanel --help' for more information.\n";
    return kExitUsage;
}

// Returns an exit status when the command line asks for no work or is bad.
std::optional<int> ParseArguments(int argc, char** argv, Options& options) {
    bool haveInput = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&](std::string_view name) -> std::optional<std::string> {
            // Both "--name VALUE" and "--name=VALUE".
            if (arg.size() > name.size() && arg.substr(0, name.size()) == name &&
                arg[name.size()] == '=') {
                return std::string(arg.substr(name.size() + 1));
            }
            if (arg != name) return std::nullopt;
            if (i + 1 >= argc) throw Failure(std::string(name) + " needs a file name");
            return std::string(argv[++i]);
        };
        if (arg == "-h" || arg == "--help") {
            std::cout << kUsage;
            return 0;
        }
        if (arg == "--version") {
            std::cout << "orvanel " << ORVANEL_VERSION_MAJOR << '.' << ORVANEL_VERSION_MINOR << '.'
                      << ORVANEL_VERSION_PATCH << "\n";
            return 0;
        }
        if (arg == "-q" || arg == "--quiet") {
            options.quiet = true;
        } else if (auto file = value("--json")) {
            options.json = *file;
        } else if (auto file = value("-o")) {
            options.json = *file;
        } else if (auto file = value("--svg")) {
            options.svg = *file;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return UsageError("unknown option " + std::string(arg));
        } else if (haveInput) {
            return UsageError("more than one input file: " + options.input + " and " +
                              std::string(arg));
        } else {
            options.input = std::string(arg);
            haveInput = true;
        }
    }
    if (!haveInput) return UsageError("no input file");
    return std::nullopt;
}

// Says why Tesselate returned 0, from what the input holds.
std::string ExplainFailure(const ContourSet& input, const std::string& name) {
    if (input.rings.empty()) return name + ": no contours; nothing to tessellate";
    for (std::size_t r = 0; r < input.rings.size(); ++r) {
        const auto& ring = input.rings[r];
        for (std::size_t i = 0; i < ring.size(); ++i) {
            if (std::fabs(static_cast<double>(ring[i])) > kCoordinateLimit) {
                char value[32];
                const auto end = std::to_chars(value, value + sizeof value, ring[i]).ptr;
                std::ostringstream out;
                out << name << ": ring " << r << ", point " << i / 2 << ": " << (i % 2 == 0 ? 'x' : 'y')
                    << " = " << std::string_view(value, end - value)
                    << " exceeds 2^60 in magnitude, which the tessellator does not accept";
                return out.str();
            }
        }
    }
    const char* error = GetLastTesselatorError();
    return std::string("the tessellator failed (") + (error ? error : "out of memory?") + ")";
}

Triangulation Tessellate(const ContourSet& input, const std::string& name) {
    const TesselatorHandle handle = GetTesselator();
    if (handle < 0) {
        const char* error = GetLastTesselatorError();
        throw Failure(std::string("cannot get a tessellator: ") + (error ? error : "unknown error"));
    }
    for (const auto& ring : input.rings) {
        AddContour(handle, ring.data(), static_cast<int32_t>(ring.size() / 2));
    }
    if (!Tesselate(handle)) {
        const std::string why = ExplainFailure(input, name);
        ReleaseTesselator(handle);
        throw Failure(why);
    }

    Triangulation result;
    const int32_t vertexCount = GetVertexCount(handle);
    const int32_t triangleCount = GetElementCount(handle);
    const float* vertices = GetVertices(handle);
    const int32_t* triangles = GetElements(handle);
    if (vertexCount < 0 || triangleCount < 0 || (vertexCount > 0 && !vertices) ||
        (triangleCount > 0 && !triangles)) {
        ReleaseTesselator(handle);
        throw Failure("the tessellator reported success but returned no arrays");
    }
    result.vertices.assign(vertices, vertices + 2 * static_cast<std::size_t>(vertexCount));
    result.triangles.assign(triangles, triangles + 3 * static_cast<std::size_t>(triangleCount));
    ReleaseTesselator(handle);

    for (const int32_t index : result.triangles) {
        if (index < 0 || index >= vertexCount) {
            throw Failure("the tessellator returned a vertex index out of range: " +
                          std::to_string(index));
        }
    }
    return result;
}

template <typename Write>
void WriteFile(const std::string& path, Write write) {
    if (path == "-") {
        write(std::cout);
        std::cout.flush();
        if (!std::cout) throw Failure("cannot write to standard output");
        return;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw Failure(path + ": cannot open for writing: " + std::strerror(errno));
    write(out);
    out.close();
    if (!out) throw Failure(path + ": write error");
}

int Run(const Options& options) {
    // The summary goes to standard error when the JSON takes standard output.
    std::ostream& report = options.json == "-" ? std::cerr : std::cout;
    try {
        const ContourSet input = orvanel_cli::ReadContourFile(options.input);
        const Triangulation result = Tessellate(input, options.input);
        if (options.json) {
            WriteFile(*options.json, [&](std::ostream& out) { WriteResultJson(out, result); });
        }
        if (options.svg) {
            WriteFile(*options.svg, [&](std::ostream& out) { WriteSvg(out, input, result); });
        }
        if (!options.quiet) {
            report << "input:  " << input.rings.size() << " contours, " << input.pointCount
                   << " points (" << options.input << ")\n"
                   << "output: " << result.VertexCount() << " vertices, "
                   << result.TriangleCount() << " triangles\n";
            if (options.json && *options.json != "-") report << "json:   " << *options.json << "\n";
            if (options.svg) report << "svg:    " << *options.svg << "\n";
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "orvanel: error: " << e.what() << "\n";
        // Leave a result file that says what went wrong, so that a script
        // reading it does not pick up a stale result.
        if (options.json) {
            try {
                WriteFile(*options.json, [&](std::ostream& out) {
                    orvanel_cli::WriteFailureJson(out, e.what());
                });
            } catch (const std::exception&) {
                // The error above is already reported.
            }
        }
        return kExitFailure;
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    try {
        if (const auto status = ParseArguments(argc, argv, options)) return *status;
    } catch (const Failure& e) {
        return UsageError(e.what());
    }
    return Run(options);
}
