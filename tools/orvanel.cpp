// orvanel: tessellate the polygons of a JSON or GeoJSON file and write the
// triangles as JSON, GeoJSON, OBJ and pictures. Uses only the library's
// public C interface.

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "command_line.h"
#include "contour_file.h"
#include "progress_bar.h"
#include "result_files.h"
#include "svg_picture.h"
#include "tessellation_run.h"

namespace {

using namespace orvanel_cli;
using Clock = std::chrono::steady_clock;

// Carries a finished message up to the catch block in Run, which takes it as a std::exception,
// prints it and copies it into the JSON result.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Hands `write` an open stream for `path`, with "-" standing for standard output, and throws
// Failure when the output does not get through. The callbacks need not check the stream
// themselves: an error stays in its state and is tested once at the end.
template <typename Write>
void WriteFile(const std::string& path, Write write) {
    if (path == "-") {
        write(std::cout);
        std::cout.flush();
        // Buffered text may fail only when it is flushed, so this test has to come after the
        // flush.
        if (!std::cout) throw Failure("cannot write to standard output");
        return;
    }
    // Binary mode keeps each "\n" a single byte on every platform.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw Failure(path + ": cannot open for writing: " + std::strerror(errno));
    write(out);
    // Closing writes out what is still buffered and records a failure in the stream state. Left to
    // the destructor, the same failure would go unnoticed.
    out.close();
    if (!out) throw Failure(path + ": write error");
}

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// "12.345 ms" below a second, "3.456 s" from there on.
std::string Duration(double seconds) {
    const bool small = seconds < 1;
    char text[64];
    // 0.012345 seconds becomes 12.345 with " ms" added, and 3.456 stays as it is with " s".
    // std::to_chars ignores the locale and writes no terminating zero, so the string is cut at the
    // returned end.
    const auto end = std::to_chars(text, text + sizeof text, small ? 1000 * seconds : seconds,
                                   std::chars_format::fixed, 3).ptr;
    return std::string(text, end) + (small ? " ms" : " s");
}

// `digits` counts significant digits, not decimals: 1234.5678 with 6 digits gives "1234.57".
std::string Decimal(double value, int digits) {
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general,
                                   digits).ptr;
    return std::string(text, end);
}

// A file in the temporary folder for the SVG that --png renders when no
// --svg file is asked for; removed when done.
class TemporarySvg {
public:
    // Leaves an empty, closed file behind, which reserves the name until WriteFile opens it again
    // by its path.
    TemporarySvg() {
        const auto folder = std::filesystem::temp_directory_path();
        // The clock is read anew and the attempt number changes each time, so a name already taken
        // is not tried again. A folder that cannot be written to fails all 100 attempts and ends
        // in the Failure below.
        for (unsigned attempt = 0; attempt < 100; ++attempt) {
            const auto candidate =
                folder / ("orvanel-" + std::to_string(std::hash<std::thread::id>()(std::this_thread::get_id()) ^
                                                      Clock::now().time_since_epoch().count()) +
                          "-" + std::to_string(attempt) + ".svg");
            // Exclusive creation: never overwrite someone else's file.
            std::FILE* file = std::fopen(candidate.string().c_str(), "wx");
            if (file) {
                std::fclose(file);
                path_ = candidate.string();
                return;
            }
        }
        throw Failure("cannot create a temporary file for the picture in " + folder.string());
    }
    ~TemporarySvg() {
        // The error_code overload reports a failed removal without throwing, which matters because
        // this destructor also runs while an exception from RenderPng is passing through.
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Reads, tessellates, writes and reports in that order, and returns the exit status. Exceptions
// from any of these steps end in the one handler below.
int Run(const Options& options) {
    // The summary goes to standard error when an output takes standard output.
    const bool dataOnStdout = options.json == "-" || options.geojson == "-" ||
                              options.obj == "-" || options.svg == "-";
    std::ostream& report = dataOnStdout ? std::cerr : std::cout;
    try {
        // Checked before any reading, so that a missing converter does not show up only after a
        // long tessellation.
        if (!options.png.empty() && !HaveRsvgConvert()) {
            throw Failure("--png needs rsvg-convert (Debian package librsvg2-bin), which is not on the PATH");
        }
        const auto readStart = Clock::now();
        ContourSet input = ReadContourFile(options.input);
        const std::string name = options.input == "-" ? "standard input" : options.input;
        // Taken before MergeFeatures changes the list, since the summary gives the number of
        // features read even when they are merged into one pass.
        const std::size_t featureCount = input.features.size();
        if (options.merge) MergeFeatures(input);
        const double readSeconds = Seconds(readStart);
        if (!options.quiet && input.pointsWithZ > 0) {
            std::cerr << "orvanel: note: " << input.pointsWithZ
                      << " points have a z value; it is dropped (the tessellation is planar)\n";
        }
        if (!options.quiet && input.skippedGeometries > 0) {
            const bool one = input.skippedGeometries == 1;
            std::cerr << "orvanel: note: " << input.skippedGeometries
                      << (one ? " GeoJSON geometry without polygons (a point, a line, null) is left out\n"
                              : " GeoJSON geometries without polygons (points, lines, null) are left out\n");
        }

        unsigned jobs = options.jobs;
        // hardware_concurrency may return 0 when the number is not known; the work then runs with
        // one job.
        if (jobs == 0) jobs = std::max(1u, std::thread::hardware_concurrency());
        // The total is taken after merging, so it is the number of features handed to
        // TessellateFeatures.
        ProgressBar progress(input.features.size(),
                             options.quiet ? ProgressMode::kNever : options.progress);
        const TessellationRun run = TessellateFeatures(input, name, options.fillRule, jobs, progress);

        const auto writeStart = Clock::now();
        // An empty path means that this output was not asked for; the same holds for the others
        // below.
        if (!options.json.empty()) {
            WriteFile(options.json, [&](std::ostream& out) { WriteResultJson(out, input, run.results); });
        }
        if (!options.geojson.empty()) {
            WriteFile(options.geojson, [&](std::ostream& out) { WriteResultGeoJson(out, input, run.results); });
        }
        if (!options.obj.empty()) {
            WriteFile(options.obj, [&](std::ostream& out) { WriteResultObj(out, input, run.results); });
        }
        if (!options.svg.empty()) {
            WriteFile(options.svg, [&](std::ostream& out) { WriteSvg(out, input, run.results, options.picture); });
        }
        if (!options.png.empty()) {
            // An SVG file asked for was written just above and serves as the source of the PNG, so
            // this step must stay after it. An SVG sent to standard output cannot be read back, so
            // that case takes the temporary file too.
            if (!options.svg.empty() && options.svg != "-") {
                RenderPng(options.svg, options.png);
            } else {
                // Lives to the end of this block, so the file is removed only after RenderPng has
                // returned or thrown.
                const TemporarySvg svg;
                WriteFile(svg.Path(), [&](std::ostream& out) { WriteSvg(out, input, run.results, options.picture); });
                RenderPng(svg.Path(), options.png);
            }
        }
        const double writeSeconds = Seconds(writeStart);

        std::size_t vertices = 0, triangles = 0;
        double area = 0;
        for (const Triangulation& result : run.results) {
            vertices += result.VertexCount();
            triangles += result.TriangleCount();
            // Areas are added result by result, so ground covered by two features counts twice.
            if (options.stats) area += InsideArea(result);
        }
        // The counts are part of the statistics, so --stats prints them
        // even when quiet.
        if (!options.quiet || options.stats) {
            report << "input:  " << input.contourCount << " contours, " << input.pointCount << " points";
            if (input.geojson) {
                report << ", " << featureCount << (featureCount == 1 ? " feature" : " features")
                       << (options.merge ? " merged into one pass" : "");
            }
            report << " (" << name << ")\n"
                   << "output: " << vertices << " vertices, " << triangles << " triangles\n";
        }
        if (!options.quiet) {
            const std::pair<const char*, const std::string*> files[] = {
                {"json:   ", &options.json}, {"geojson: ", &options.geojson}, {"obj:    ", &options.obj},
                {"svg:    ", &options.svg}, {"png:    ", &options.png}};
            for (const auto& [label, file] : files) {
                // Outputs not asked for and those sent to standard output have no file to name.
                if (!file->empty() && *file != "-") report << label << *file << "\n";
            }
        }
        if (options.stats) {
            // The writing time includes rendering the PNG, and the reading time includes merging.
            report << "area:   " << Decimal(area, 12) << " inside\n"
                   << "time:   " << Duration(run.seconds) << " tessellating ("
                   << run.results.size() << (run.results.size() == 1 ? " pass" : " passes") << " on "
                   << run.threads << (run.threads == 1 ? " thread" : " threads") << "), "
                   << Duration(readSeconds) << " reading, " << Duration(writeSeconds)
                   << " writing\n";
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "orvanel: error: " << e.what() << "\n";
        // Leave a result file that says what went wrong, so that a script
        // reading it does not pick up a stale result.
        if (!options.json.empty()) {
            // The error being handled may come from this very file, for instance a path that
            // cannot be opened. The second attempt then throws as well, and without this inner try
            // the exception would leave Run instead of giving the exit status.
            try {
                WriteFile(options.json, [&](std::ostream& out) { WriteFailureJson(out, e.what()); });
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
    // The condition asks whether there is a status at all, not whether it is nonzero, so a status
    // of 0 also ends the program here.
    if (const auto status = ParseCommandLine(argc, argv, options)) return *status;
    return Run(options);
}
