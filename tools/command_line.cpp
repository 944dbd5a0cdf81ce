/*
 * Turns the program's arguments into an Options struct with CLI11. Options and flags are first
 * bound by reference to fields of that struct, so nothing is read until the parse, which converts
 * and checks the text and writes the fields. What depends on several options together is settled
 * after that: the picture's fill rule and the clashes over standard output. An empty return value
 * tells the caller to go on with the work; a number is the exit status to end with.
 */
#include "command_line.h"

#include <iostream>
#include <map>

#include <CLI/CLI.hpp>

#include "orvanel.h"

namespace orvanel_cli {
namespace {

const char* const kDescription =
    "Tessellates polygons by a fill rule (odd winding unless --fill-rule says\n"
    "otherwise) and writes the triangles.\n"
    "INPUT is a JSON list of rings (each a list of [x, y] points), an object\n"
    "with such a \"rings\" member, or GeoJSON (Polygon, MultiPolygon,\n"
    "GeometryCollection, Feature, FeatureCollection); '-' reads standard\n"
    "input. Each GeoJSON feature is a pass of its own unless --merge is given.\n";

// A file name option: FILE, never empty.
CLI::Option* AddFile(CLI::App& app, const std::string& names, std::string& target,
                     const std::string& what) {
    // A CLI11 validator returns an empty string to accept a value and a message to reject it. The
    // check is needed because an empty name in Options means that the output is not wanted:
    // without it, --svg "" would be dropped silently instead of reported.
    return app.add_option(names, target, what)
        ->type_name("FILE")
        ->check(CLI::Validator(
            [](std::string& value) { return value.empty() ? std::string("needs a file name") : std::string(); },
            "", "file name"));
}

}  // namespace

std::optional<int> ParseCommandLine(int argc, char** argv, Options& options) {
    CLI::App app(kDescription, "orvanel");
    app.set_version_flag("--version", "orvanel " + std::to_string(ORVANEL_VERSION_MAJOR) + "." +
                                          std::to_string(ORVANEL_VERSION_MINOR) + "." +
                                          std::to_string(ORVANEL_VERSION_PATCH));
    app.add_option("INPUT", options.input, "the input file, or '-' for standard input")
        ->type_name("FILE")
        ->required();

    // Outputs.
    AddFile(app, "-o,--json", options.json,
            "write the triangles as JSON: {\"ok\", \"vertices\", \"triangles\", \"features\"}");
    AddFile(app, "--geojson", options.geojson,
            "write a GeoJSON FeatureCollection, one triangle per feature");
    AddFile(app, "--obj", options.obj, "write a Wavefront OBJ mesh, one object per pass");
    AddFile(app, "--svg", options.svg, "write an SVG picture of the triangles and contours");
    AddFile(app, "--png", options.png, "write the picture as PNG (needs rsvg-convert)");
    // Without this option the field is not written, so the initial value comes from
    // PictureOptions.
    app.add_option("--max-drawn-triangles", options.picture.maxTriangles,
                   "beyond N triangles the picture shows only the contours (default " +
                       std::to_string(kMaxDrawnTriangles) + ")")
        ->type_name("N");
    app.add_flag("--y-down", options.picture.yDown,
                 "draw the picture with y pointing down, for screen or image coordinates");

    // How the work is done.
    const std::map<std::string, int32_t> fillRules = {{"odd", ORVANEL_FILL_ODD},
                                                      {"nonzero", ORVANEL_FILL_NONZERO},
                                                      {"positive", ORVANEL_FILL_POSITIVE},
                                                      {"negative", ORVANEL_FILL_NEGATIVE}};
    // The parse leaves the field alone when --fill-rule is absent, so the default has to be in
    // place before it.
    options.fillRule = ORVANEL_FILL_ODD;
    // The transformer replaces the name with its number before the conversion to int32_t. Names
    // must match in case here, unlike those of --progress, and an unknown one is a parse error.
    app.add_option("--fill-rule", options.fillRule,
                   "which points are inside, by how many times the contours turn "
                   "counter-clockwise around them: odd (the default; holes in any direction), "
                   "nonzero (what SVG paths and TrueType and PostScript font outlines use), "
                   "positive, negative")
        ->type_name("RULE")
        ->transform(CLI::CheckedTransformer(fillRules).description(""));
    app.add_flag("--merge", options.merge,
                 "tessellate the rings of all features in one pass");
    // Both bounds are included: 0 and 1024 pass, 1025 ends with kExitUsage. 0 is stored as it
    // stands, not replaced by a number of cores.
    app.add_option("-j,--jobs", options.jobs,
                   "tessellate features on N threads (at most 1024), one tessellator each; "
                   "0: one per core")
        ->type_name("N")
        ->check(CLI::Range(0u, 1024u).description(""));
    const std::map<std::string, ProgressMode> progress = {
        {"auto", ProgressMode::kAuto}, {"always", ProgressMode::kAlways}, {"never", ProgressMode::kNever}};
    app.add_option("--progress", options.progress,
                   "progress bar on standard error: auto (when it is a terminal and the work "
                   "takes over a second), always, never")
        ->type_name("WHEN")
        ->transform(CLI::CheckedTransformer(progress, CLI::ignore_case).description(""));

    // What is printed.
    app.add_flag("--stats", options.stats,
                 "print the counts, the inside area and the time of the tessellation alone");
    app.add_flag("-q,--quiet", options.quiet, "print only errors (and what --stats asks for)");

    try {
        // CLI11 reports --help and --version by throwing, too. Both exception types derive from
        // ParseError, so their handlers must come before the general one, or asking for help would
        // end as a usage error.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return 0;
    } catch (const CLI::CallForVersion&) {
        std::cout << app.version() << "\n";
        return 0;
    } catch (const CLI::ParseError& e) {
        std::cerr << "orvanel: " << e.what() << "\nTry 'orvanel --help' for more information.\n";
        return kExitUsage;
    }

    // Must follow the parse: copied earlier, the picture would be drawn by the odd rule whatever
    // --fill-rule says.
    options.picture.fillRule = options.fillRule;

    // Standard output can carry one file at most, and never the PNG (which
    // rsvg-convert writes to a file).
    int toStdout = 0;
    for (const std::string* file : {&options.json, &options.geojson, &options.obj, &options.svg}) {
        // Adds 0 or 1: "--json - --svg -" gives 2 and is refused, "--json - --svg a.svg" gives 1
        // and passes.
        toStdout += *file == "-";
    }
    // Only one message is shown; when both conflicts are present, the shared standard output is
    // the one named.
    const char* conflict = toStdout > 1 ? "only one output can go to standard output ('-')"
                           : options.png == "-" ? "--png needs a file name, not '-'"
                                                : nullptr;
    if (conflict) {
        std::cerr << "orvanel: " << conflict << "\nTry 'orvanel --help' for more information.\n";
        return kExitUsage;
    }
    return std::nullopt;
}

}  // namespace orvanel_cli
