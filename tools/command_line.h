// The orvanel tool's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "progress_bar.h"
#include "svg_picture.h"

namespace orvanel_cli {

constexpr int kExitFailure = 1;  // bad input, failed tessellation or unwritable output
constexpr int kExitUsage = 2;    // bad command line

// What the command line asks for. An output file name is empty when that
// output is not wanted; "-" is standard output.
struct Options {
    std::string input;  // "-" is standard input
    std::string json;
    std::string geojson;
    std::string obj;
    std::string svg;
    std::string png;
    bool merge = false;
    bool stats = false;
    bool quiet = false;
    int32_t fillRule = 0;  // ORVANEL_FILL_ODD, or another ORVANEL_FILL_* value
    unsigned jobs = 1;  // 0: one per core
    ProgressMode progress = ProgressMode::kAuto;
    PictureOptions picture;
};

// Fills `options` from the arguments. Returns an exit status when there is
// no work to do: 0 after --help or --version, kExitUsage (with a message on
// standard error) for a bad command line.
std::optional<int> ParseCommandLine(int argc, char** argv, Options& options);

}  // namespace orvanel_cli
