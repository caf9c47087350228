#include "quillon.h"

// Placeholder until the prediction lands: events pass unchanged.
void touch_pointer_prediction(input_event* event, int* x_count, int* y_count) {
    (void)event;
    (void)x_count;
    (void)y_count;
}
