// Running the tessellator over the features of an input, on one or more
// threads, for the orvanel tool.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "contour_file.h"
#include "progress_bar.h"
#include "result_files.h"

namespace orvanel_cli {

// A pass that failed, or a tessellator that could not be had; what() is a
// complete sentence for the user.
class TessellationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TessellationRun {
    std::vector<Triangulation> results;  // results[i] of input.features[i]
    double seconds = 0;                  // wall time of the passes alone
    unsigned threads = 1;                // threads the passes ran on
};

// One pass per feature on `threads` threads (at most one per feature, and
// only as many as the system can make), each with a tessellator of its own
// set to `fillRule` (an ORVANEL_FILL_* value); the results keep the input's
// order, and are the same whatever the number of threads. `name` (the file) starts the messages. Throws
// TessellationError for the first failing feature in input order, with the
// tool's reading of the input and the library's reason.
TessellationRun TessellateFeatures(const ContourSet& input, const std::string& name,
                                   int32_t fillRule, unsigned threads, ProgressBar& progress);

}  // namespace orvanel_cli
