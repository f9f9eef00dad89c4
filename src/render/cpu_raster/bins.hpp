#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <vector>

#include "render/cpu_raster/buffers.hpp"
#include "render/cpu_raster/raster.hpp"

// Binning: the step between a triangle's set-up and its pixels when a frame
// is drawn by several threads. The raster is shared out in bands of rows, and
// each band is drawn by one thread at a time. The frame's triangles are set
// up in runs of consecutive triangles; each run lists its fan triangles under
// every band they reach, in drawing order. A band then walks the runs in
// order, so every pixel sees the same writes in the same order as when the
// triangles are drawn one after another.

// Fine enough that a frame's busy middle is spread over the threads, coarse
// enough that a small triangle seldom straddles two bands.
inline constexpr std::int32_t band_rows = 8;

inline std::size_t band_count(std::int32_t height) {
    return static_cast<std::size_t>((std::max(height, 0) + band_rows - 1) / band_rows);
}

// A job's number within its run. A run holds at most a few hundred fan
// triangles, and a frame lists each of them under every band it reaches, so
// the band lists are the largest thing a frame keeps: two bytes an entry.
using BandEntry = std::uint16_t;

// One run of set-up triangles, binned. Its storage is kept from frame to
// frame and grows up to what `max_jobs` jobs across every band of the raster
// last drawn need.
struct BinnedRun {
    std::vector<RasterJob> jobs;  // the run's fan triangles, in drawing order
    std::size_t job_count = 0;    // how many of `jobs` this frame holds
    // Per band, where its job numbers start in `entries`; one more at the end.
    std::vector<std::uint32_t> band_first;
    std::vector<std::uint32_t> band_fill;  // where the next job number of each band goes
    std::vector<BandEntry> entries;        // job numbers, band by band
    std::exception_ptr fault;              // what setting up the run raised
};

// Lists the run's jobs under the bands they reach, each band's in job order.
// A run holds at most `max_jobs` jobs, which every band list can number.
void bin_jobs(BinnedRun& run, std::size_t bands, std::size_t max_jobs);

// Draws one band of rows: every run's jobs listed under it, run by run.
void draw_band(CpuBuffers& buffers, std::span<const BinnedRun> runs, std::size_t band);
