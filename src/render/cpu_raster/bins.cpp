#include "render/cpu_raster/bins.hpp"

#include <algorithm>

namespace {

template <typename Visit>
void for_each_band(const RasterJob& job, Visit&& visit) {
    const auto first = static_cast<std::size_t>(job.setup.min_y / band_rows);
    const auto last = static_cast<std::size_t>(job.setup.max_y / band_rows);
    for (std::size_t band = first; band <= last; ++band) visit(band);
}

}  // namespace

// A counting sort: the bands' sizes, where each band starts, then the job
// numbers in job order. Nothing is allocated once the run's lists are as
// long as a frame needs, and they never grow past what `max_jobs` jobs
// across every band can fill.
void bin_jobs(BinnedRun& run, std::size_t bands, std::size_t max_jobs) {
    // A raster of fewer bands than before needs shorter lists than a frame
    // of the taller one kept: those go.
    if (run.band_first.capacity() > bands + 1) {
        run.band_first = std::vector<std::uint32_t>();
        run.band_fill = std::vector<std::uint32_t>();
        run.entries = std::vector<BandEntry>();
    }
    run.band_first.assign(bands + 1, 0);
    for (std::size_t j = 0; j < run.job_count; ++j) {
        for_each_band(run.jobs[j], [&](std::size_t band) { ++run.band_first[band + 1]; });
    }
    for (std::size_t band = 0; band < bands; ++band) run.band_first[band + 1] += run.band_first[band];
    const std::size_t entries = run.band_first[bands];
    if (entries > run.entries.capacity())
        run.entries.reserve(std::min(std::max(entries, 2 * run.entries.capacity()), max_jobs * bands));
    run.entries.resize(entries);
    run.band_fill.assign(run.band_first.begin(), run.band_first.end() - 1);
    for (std::size_t j = 0; j < run.job_count; ++j) {
        for_each_band(run.jobs[j], [&](std::size_t band) {
            run.entries[run.band_fill[band]++] = static_cast<BandEntry>(j);
        });
    }
}

void draw_band(CpuBuffers& buffers, std::span<const BinnedRun> runs, std::size_t band) {
    const auto first_row = static_cast<std::int32_t>(band) * band_rows;
    const std::int32_t last_row = first_row + band_rows - 1;
    for (const BinnedRun& run : runs) {
        for (std::uint32_t i = run.band_first[band]; i < run.band_first[band + 1]; ++i) {
            raster_rows(buffers, run.jobs[run.entries[i]], first_row, last_row);
        }
    }
}
