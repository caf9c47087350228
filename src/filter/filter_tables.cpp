#include "filter/filter_tables.h"

#include <atomic>
#include <cstring>

int32_t velocity[SPEED_CLASSES] = {10, 30, 40};
float w_velocity[SPEED_CLASSES][WEIGHTS_PER_ROW] = {
    {0.1f, 0.2f, 0.3f, 0.4f},
    {0.1f, 0.1f, 0.2f, 0.6f},
    {0.0f, 0.1f, 0.2f, 0.7f},
};
int32_t default_velocity[SPEED_CLASSES] = {10, 30, 40};
float default_w_velocity[SPEED_CLASSES][WEIGHTS_PER_ROW] = {
    {0.1f, 0.2f, 0.3f, 0.4f},
    {0.1f, 0.1f, 0.2f, 0.6f},
    {0.0f, 0.1f, 0.2f, 0.7f},
};

// Exported under this name (see quillon.h): callers may take it too.
pthread_mutex_t filterara_lock = PTHREAD_MUTEX_INITIALIZER;

namespace {

// Counts the published changes; the event thread's copy is as new as the
// count it was taken at.
std::atomic<uint32_t> filter_tables_generation{0};

filter_tables snapshot;
bool snapshot_taken = false;
uint32_t snapshot_generation = 0;

}  // namespace

const filter_tables& filter_tables_current() {
    const uint32_t generation = filter_tables_generation.load(std::memory_order_acquire);
    if (!snapshot_taken || generation != snapshot_generation) {
        pthread_mutex_lock(&filterara_lock);
        std::memcpy(snapshot.velocity, velocity, sizeof snapshot.velocity);
        std::memcpy(snapshot.w_velocity, w_velocity, sizeof snapshot.w_velocity);
        snapshot_generation = filter_tables_generation.load(std::memory_order_relaxed);
        pthread_mutex_unlock(&filterara_lock);
        snapshot_taken = true;
    }
    return snapshot;
}

void filter_tables_published() {
    filter_tables_generation.fetch_add(1, std::memory_order_release);
}
