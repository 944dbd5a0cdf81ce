#include "tessellation_run.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>
#include <new>
#include <thread>

#include "orvanel.h"

namespace orvanel_cli {
namespace {

// The tessellator rejects coordinates of larger magnitude.
constexpr double kCoordinateLimit = 0x1p60;

constexpr std::size_t kNoFailure = std::numeric_limits<std::size_t>::max();

// Says why Tesselate returned 0: what the tool finds in the input, and the
// library's own reason when it gives one.
std::string ExplainFailure(const Feature& feature, const char* reason) {
    std::string why;
    if (feature.rings.empty()) {
        why = "no contours; nothing to tessellate";
    }
    for (std::size_t r = 0; r < feature.rings.size() && why.empty(); ++r) {
        const Ring& ring = feature.rings[r];
        for (std::size_t i = 0; i < ring.size(); ++i) {
            if (std::fabs(static_cast<double>(ring[i])) > kCoordinateLimit) {
                char value[32];
                const auto end = std::to_chars(value, value + sizeof value, ring[i]).ptr;
                why = PointPlace(feature, r, i / 2) + ": " + (i % 2 == 0 ? "x" : "y") + " = " +
                      std::string(value, end) +
                      " exceeds 2^60 in magnitude, which the tessellator does not accept";
                break;
            }
        }
    }
    if (why.empty()) why = "the tessellator failed";
    if (reason) why += std::string(" (tessellator: ") + reason + ")";
    return why;
}

// A tessellator held by one worker thread.
class Worker {
public:
    explicit Worker(int32_t fillRule) : fillRule_(fillRule) {}
    ~Worker() { Release(); }

    // Tessellates one feature into `result`; returns an empty string, or
    // what went wrong.
    std::string Run(const Feature& feature, Triangulation& result) {
        if (handle_ < 0) {
            handle_ = GetTesselator();
            if (handle_ < 0) {
                const char* error = GetLastTesselatorError();
                return std::string("cannot get a tessellator: ") + (error ? error : "unknown error");
            }
            // Every handle starts odd; the rule stays until it is released.
            if (fillRule_ != ORVANEL_FILL_ODD) SetFillRule(handle_, fillRule_);
        }
        for (const Ring& ring : feature.rings) {
            AddContour(handle_, ring.data(), static_cast<int32_t>(ring.size() / 2));
        }
        if (!Tesselate(handle_)) {
            const std::string why = ExplainFailure(feature, GetLastTesselatorError());
            // A tessellator whose AddContour ran out of memory fails every
            // later pass until released: start the next one afresh.
            Release();
            return why;
        }
        const int32_t vertexCount = GetVertexCount(handle_);
        const int32_t triangleCount = GetElementCount(handle_);
        const float* vertices = GetVertices(handle_);
        const int32_t* triangles = GetElements(handle_);
        if (vertexCount < 0 || triangleCount < 0 || (vertexCount > 0 && !vertices) ||
            (triangleCount > 0 && !triangles)) {
            return "the tessellator reported success but returned no arrays";
        }
        result.vertices.assign(vertices, vertices + 2 * static_cast<std::size_t>(vertexCount));
        result.triangles.assign(triangles, triangles + 3 * static_cast<std::size_t>(triangleCount));
        for (const int32_t index : result.triangles) {
            if (index < 0 || index >= vertexCount) {
                return "the tessellator returned a vertex index out of range: " +
                       std::to_string(index);
            }
        }
        return {};
    }

private:
    void Release() {
        if (handle_ >= 0) ReleaseTesselator(handle_);
        handle_ = -1;
    }

    int32_t fillRule_;
    TesselatorHandle handle_ = -1;
};

}  // namespace

TessellationRun TessellateFeatures(const ContourSet& input, const std::string& name,
                                   int32_t fillRule, unsigned threads, ProgressBar& progress) {
    const std::size_t count = input.features.size();
    TessellationRun run;
    run.results.resize(count);
    run.threads = static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(threads, count)));

    std::vector<std::string> errors(count);
    std::atomic<std::size_t> next{0};
    // The lowest failed index so far. Features below it are still done, so
    // that the one reported is the first failure in input order whatever
    // the timing; features above it are skipped.
    std::atomic<std::size_t> firstFailure{kNoFailure};

    const auto work = [&] {
        Worker worker(fillRule);
        for (std::size_t f; (f = next.fetch_add(1)) < count;) {
            if (f > firstFailure.load()) break;
            // An empty GeoJSON geometry is valid and covers nothing; a ring
            // list without rings is left to the tessellator to refuse.
            const bool empty = input.geojson && input.features[f].rings.empty();
            try {
                if (!empty) errors[f] = worker.Run(input.features[f], run.results[f]);
            } catch (const std::bad_alloc&) {
                // Copying the output ran out of memory; on a worker thread
                // the exception would end the process. (Short enough for
                // the string's own buffer: the assignment cannot throw.)
                errors[f] = "out of memory";
            }
            if (!errors[f].empty()) {
                std::size_t seen = firstFailure.load();
                while (f < seen && !firstFailure.compare_exchange_weak(seen, f)) {
                }
            }
            progress.Advance();
        }
    };

    const auto start = std::chrono::steady_clock::now();
    if (run.threads == 1) {
        work();
    } else {
        std::vector<std::thread> pool;
        pool.reserve(run.threads);
        try {
            for (unsigned t = 0; t < run.threads; ++t) pool.emplace_back(work);
        } catch (const std::exception&) {
            // The system has no more threads to give (a process limit, no
            // address space for the stacks, no memory for a thread's state):
            // the threads made share the features, and without any this one
            // does them. Unjoined, they would end the process.
            if (pool.empty()) work();
        }
        for (std::thread& thread : pool) thread.join();
        run.threads = static_cast<unsigned>(std::max<std::size_t>(1, pool.size()));
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    progress.Finish();

    const std::size_t failed = firstFailure.load();
    if (failed != kNoFailure) {
        const Feature& feature = input.features[failed];
        throw TessellationError(name + ": " + (feature.label.empty() ? "" : feature.label + ": ") +
                                errors[failed]);
    }
    return run;
}

}  // namespace orvanel_cli
