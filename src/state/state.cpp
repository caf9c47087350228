// Definitions and initial values of the library's process-wide state.
#include "state/state.h"

// Constant-initialised, so init_prediction_limits finds 146 here at load and derives a distance
// limit of 73 and a starting speed of 2.92.
int32_t touch_pixel_density = 146;
int32_t velocity[3] = {10, 30, 40};
// Each row sums to 1; check_rows restores the defaults once a row's sum exceeds 1 by more than
// 0.00001.
float w_velocity[3][4] = {
    {0.1f, 0.2f, 0.3f, 0.4f},
    {0.1f, 0.1f, 0.2f, 0.6f},
    {0.0f, 0.1f, 0.2f, 0.7f},
};
// A restore request copies these two tables back with memcpy, sized by the live tables, so the
// shapes must stay equal.
int32_t default_velocity[3] = {10, 30, 40};
float default_w_velocity[3][4] = {
    {0.1f, 0.2f, 0.3f, 0.4f},
    {0.1f, 0.1f, 0.2f, 0.6f},
    {0.0f, 0.1f, 0.2f, 0.7f},
};
std::atomic<uint32_t> filter_tables_generation{0};

std::atomic<double> latency_custom{30.0};
std::atomic<uint8_t> zephyr_enable{0};
std::atomic<uint8_t> log_enable{0};

float window_weight[4] = {0.05f, 0.05f, 0.1f, 0.8f};
float window_size_speed_limit[2] = {30.0f, 25.0f};
int32_t window_counter_limit = 10;
float M_BOUND = 1000.0f;

int32_t start[2] = {1, 1};
int32_t window_size[2] = {3, 3};
int32_t window[2] = {0, 0};
int32_t window_counter[2] = {0, 0};
float now_window_rspeed[2] = {0.0f, 0.0f};
float pre_window_rspeed[2] = {0.0f, 0.0f};
float init_speed_window[2] = {0.0f, 0.0f};
float speed_diff[2] = {0.0f, 0.0f};
float pspeed_diff[2] = {0.0f, 0.0f};
float max_speed_so_far[2];        // set by init_prediction_limits
int32_t MAX_PREDICTED_DISTANCE[2];  // set by init_prediction_limits
int32_t adj_max_d_flag[2] = {0, 0};
float aaaaa[2] = {0.0f, 0.0f};
int32_t pre_event_value[2] = {0, 0};

// With started at 0, the first smooth_EMA step stores its initial argument; later steps weigh the
// new value 0.7 and the old average 0.3.
exponential_moving_average speed_diff_ema[2] = {{0, 0.7, 0.0}, {0, 0.7, 0.0}};
exponential_moving_average predict_speed_ema[2] = {{0, 0.7, 0.0}, {0, 0.7, 0.0}};
exponential_moving_average displacement_ema[2] = {{0, 0.5, 0.0}, {0, 0.5, 0.0}};

int32_t filter_count[2] = {-1, -1};
int32_t predict_count[2] = {-1, -1};
int32_t filter_initialized = 0;
int32_t filter_support = -1;

// Static storage is zeroed, so no slot is valid and history_fill_flags gives 0.
history_slot filter_history[HISTORY_SLOTS];
history_slot predict_history[HISTORY_SLOTS];

pthread_mutex_t filterara_lock = PTHREAD_MUTEX_INITIALIZER;
