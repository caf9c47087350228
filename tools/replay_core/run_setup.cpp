/*
 * Carries out one run: it chooses how the host's touch driver answers, sets the platform
 * properties, fills a run context, and feeds the recording through between begin_run and end_run.
 * Driver and properties are set before begin_run, while the trace and level calls come after it
 * and before the first event. plan_pixel_density stands apart and only reads the plan.
 */
#include "replay_core/run_setup.h"

#include "quillon_host/properties.h"
#include "quillon_host/touch_driver.h"
#include "tuning/device_record.h"
#include "replay_core/replay.h"
#include "replay_core/replay_step.h"

namespace replay {

// A density of 0 or less in a params file counts as none: a record holding 0 gives 146, one
// holding 160 gives 160.
double plan_pixel_density(const run_plan& plan) {
    switch (plan.device) {
        case device_choice::default_record:
            return quillon_host::default_touch_record[RECORD_DENSITY];
        case device_choice::params_file:
            return plan.record[RECORD_DENSITY] > 0 ? plan.record[RECORD_DENSITY] : 146;
        case device_choice::no_device:
        case device_choice::ioctl_error: break;
    }
    return 146;
}

int execute_run(const run_plan& plan, const run_options& options, int input, const char* input_name,
                std::FILE* output, std::FILE* user_log, workbench::run_builder* builder,
                progress_meter* progress) {
    switch (plan.device) {
        case device_choice::default_record:
            quillon_host::touch_set_record(quillon_host::default_touch_record);
            break;
        case device_choice::params_file: quillon_host::touch_set_record(plan.record); break;
        case device_choice::no_device:
            quillon_host::touch_set_mode(quillon_host::touch_mode::absent);
            break;
        case device_choice::ioctl_error:
            quillon_host::touch_set_mode(quillon_host::touch_mode::ioctl_error);
            break;
    }
    for (const auto& property : options.properties) {
        quillon_host::set_property(property.first, property.second);
    }
    // Set after the command line's properties, so that a level given there for the same property
    // does not come last.
    if (plan.prediction_off) {
        // The start-up's platform level, too, switches the prediction off.
        quillon_host::set_property("sys.input.TouchZephyrLevel", "0");
    }

    run_context context;
    context.builder = builder;
    context.progress = progress;
    context.user_log = user_log;
    context.log_format = options.log_format_given ? &options.log_format : nullptr;
    // The builder learns the library's state from its messages, so tracing is kept whenever there
    // is a builder.
    context.keep_tracing = builder != nullptr;
    context.prediction_off = plan.prediction_off;
    context.platform_from_capture =
        plan.platform_from_capture && !plan.level_given && !plan.prediction_off;
    context.device_path = options.picked_device_path;
    context.wanted_device = options.input_device;
    context.copy_limit = options.copy_limit;
    begin_run(context);
    if (options.trace) {
        set_log_enable(context, 1);
    }
    if (plan.level_given) {
        set_zephyr_level(context, plan.level);
    }
    // The status is held so that end_run is called whatever the replay returned.
    const int status = replay_stream(input, input_name, output, context);
    end_run(context);
    return status;
}

}  // namespace replay
