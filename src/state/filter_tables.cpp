/*
 * Gives the event thread its own copy of the threshold and weight tables, recopied under
 * filterara_lock only when the published generation differs from the copy's.
 */
#include "state/filter_tables.h"

#include <cstring>

#include "state/state.h"

namespace {

filter_tables snapshot;
// Both generations start at 0, so without this flag the first call would return the zeroed
// snapshot.
bool snapshot_taken = false;
uint32_t snapshot_generation = 0;

}  // namespace

const filter_tables& filter_tables_current() {
    const uint32_t generation = filter_tables_generation.load(std::memory_order_acquire);
    if (!snapshot_taken || generation != snapshot_generation) {
        pthread_mutex_lock(&filterara_lock);
        std::memcpy(snapshot.velocity, velocity, sizeof snapshot.velocity);
        std::memcpy(snapshot.w_velocity, w_velocity, sizeof snapshot.w_velocity);
        // Read again under the lock, as a writer may have published since the first load.
        snapshot_generation = filter_tables_generation.load(std::memory_order_relaxed);
        pthread_mutex_unlock(&filterara_lock);
        snapshot_taken = true;
    }
    return snapshot;
}

void filter_tables_published() {
    filter_tables_generation.fetch_add(1, std::memory_order_release);
}
