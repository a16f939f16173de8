#pragma once

#include <cstdint>
#include <functional>

// Where the work on one page of a picture stands, for a progress line or callback. A page goes
// through the phases in order; each page of a multi-page picture goes through them again.
struct PageProgress {
    enum class Phase { Reading, Thinning, Analysing, Writing };

    int page = 1;
    Phase phase = Phase::Reading;
    // Rows read (counting Otsu's first pass over them) or written, or passes thinned; 0 while
    // analysing (--stats, --branches, --prune, --lines), told once as it starts.
    std::int64_t done = 0;
    // Rows to read or write; 0 while thinning, whose passes are not known ahead, and analysing.
    std::int64_t total = 0;
};

// Told every step, on the thread working on the picture: a row, a pass. Leave it empty when
// nobody watches.
using ProgressSink = std::function<void(const PageProgress&)>;

// How the phase is named to users: "reading", "thinning", "analysing", "writing".
const char* PhaseName(PageProgress::Phase phase);
