#include "filter/filter_tables.h"

#include <atomic>
#include <cstring>

#include "shared/event_gate.h"

int32_t velocity[SPEED_CLASSES] = LOAD_TIME_VELOCITY;
float w_velocity[SPEED_CLASSES][WEIGHTS_PER_ROW] = LOAD_TIME_W_VELOCITY;
int32_t default_velocity[SPEED_CLASSES] = LOAD_TIME_VELOCITY;
float default_w_velocity[SPEED_CLASSES][WEIGHTS_PER_ROW] = LOAD_TIME_W_VELOCITY;

namespace {

void widen_weights(filter_tables& t) {
    for (int row = 0; row < SPEED_CLASSES; ++row) {
        for (int j = 0; j < WEIGHTS_PER_ROW; ++j) {
            t.w_velocity_wide[row][j] = static_cast<double>(t.w_velocity[row][j]);
        }
    }
}

}  // namespace

// Exported under this name (see quillon.h): callers may take it too.
pthread_mutex_t filterara_lock = PTHREAD_MUTEX_INITIALIZER;

const filter_tables& filter_tables_refresh() {
    pthread_mutex_lock(&filterara_lock);
    std::memcpy(filter_tables_copy.velocity, velocity, sizeof filter_tables_copy.velocity);
    std::memcpy(filter_tables_copy.w_velocity, w_velocity, sizeof filter_tables_copy.w_velocity);
    widen_weights(filter_tables_copy);
    filter_tables_copy_generation = filter_tables_generation.load(std::memory_order_relaxed);
    pthread_mutex_unlock(&filterara_lock);
    return filter_tables_copy;
}

void filter_tables_published() {
    filter_tables_generation.fetch_add(1, std::memory_order_release);
    // Holds the next event back until the event thread took a fresh copy.
    gate_set(GATE_TABLES_CHANGED, std::memory_order_release);
}

void filter_tables_follow_change() {
    // Cleared before the copy is taken: a change published meanwhile sets
    // it again, and one published before is in the copy (the lock orders it).
    event_gate.fetch_and(~GATE_TABLES_CHANGED, std::memory_order_acq_rel);
    filter_tables_refresh();
}

#if defined(QUILLON_HOST_RESET)
#include "reset/load_time_copy.h"

namespace {
const load_time_copies load_state(velocity, w_velocity, default_velocity, default_w_velocity);
}  // namespace

void filter_tables_load_reset() {
    load_state.restore();
    filter_tables_generation.store(0, std::memory_order_relaxed);
    filter_tables_copy = load_time_tables();
    filter_tables_copy_generation = 0;
    gate_load_reset(GATE_TABLES_CHANGED, 0u);
}
#endif
