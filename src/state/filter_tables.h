// A consistent view of the position filter's thresholds and weight rows for
// the event thread, while setQuillonPara may replace them on another thread.
#ifndef QUILLON_FILTER_TABLES_H
#define QUILLON_FILTER_TABLES_H

#include <cstdint>

struct filter_tables {
    int32_t velocity[3];
    float w_velocity[3][4];
};

// The tables as the last completed replacement left them. Costs one atomic
// load per call; the copy is refreshed under filterara_lock only after a
// writer has published a change. Event thread only.
const filter_tables& filter_tables_current();

// Called by a writer, while it still holds filterara_lock, after it has
// written velocity or w_velocity.
void filter_tables_published();

#endif
