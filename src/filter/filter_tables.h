// The position filter's thresholds and weight rows: the active tables, their
// restore copies, and a consistent view of them for the event thread while
// setQuillonPara may replace them on another thread.
#ifndef QUILLON_FILTER_TABLES_H
#define QUILLON_FILTER_TABLES_H

#include <pthread.h>

#include <cstdint>

#include "filter/table_shape.h"
#include "quillon.h"

// Written only through change_filter_tables (velocity in cm/s, weights as
// fractions of one).
extern int32_t velocity[SPEED_CLASSES];
extern float w_velocity[SPEED_CLASSES][WEIGHTS_PER_ROW];
// What setQuillonPara restores and falls back to: the load-time tables, or
// what the start-up installed from the device.
extern int32_t default_velocity[SPEED_CLASSES];
extern float default_w_velocity[SPEED_CLASSES][WEIGHTS_PER_ROW];

struct filter_tables {
    int32_t velocity[SPEED_CLASSES];
    float w_velocity[SPEED_CLASSES][WEIGHTS_PER_ROW];
};

// The tables as the last completed replacement left them. Costs one atomic
// load per call; the copy is refreshed under filterara_lock only after a
// writer has published a change. Event thread only.
const filter_tables& filter_tables_current();

// For change_filter_tables: tells the event thread that the tables changed.
void filter_tables_published();

// Runs `write` with filterara_lock held; when it returns true (the tables
// were written) the change is published before the lock is released.
template <typename Write>
void change_filter_tables(Write write) {
    pthread_mutex_lock(&filterara_lock);
    if (write()) {
        filter_tables_published();
    }
    pthread_mutex_unlock(&filterara_lock);
}

#endif
