// The texts of the library's messages that its log readers read back: the
// start-up, the tuning calls, the touch lifecycle and the event traces at a
// stage of the path. Each is a string literal, so that the printf-style
// checks of the log calls still see the format. A message a reader matches
// by its beginning has that beginning as a *_HEAD of its own, and the format
// is the head followed by the rest.
#ifndef QUILLON_LOG_MESSAGES_H
#define QUILLON_LOG_MESSAGES_H

// The start-up, always written (error priority). Failures first: the device
// cannot be opened, does not answer, or disables the filter.
#define MSG_OPEN_FAILED_HEAD "Couldn't open '"
#define MSG_OPEN_FAILED MSG_OPEN_FAILED_HEAD "%s' (%s)"
#define MSG_IOCTL_FAILED_HEAD "ioctl error '"
#define MSG_IOCTL_FAILED MSG_IOCTL_FAILED_HEAD "%s' (%s)"
#define MSG_DISABLED "disable"
// Then the record, a row and a threshold per speed class, the weights taken
// one by one, or the refusals.
#define MSG_PARAM_HEAD " param:"
#define MSG_PARAM_ROW_HEAD " param:filter.w_w["
#define MSG_PARAM_ROW MSG_PARAM_ROW_HEAD "%d]:%d,%d,%d,%d"
#define MSG_PARAM_THRESHOLD_HEAD " param:filter.VECLOCITY_THRESHOLD["
#define MSG_PARAM_THRESHOLD MSG_PARAM_THRESHOLD_HEAD "%d]:%d"
#define MSG_PARAM_WEIGHT MSG_PARAM_ROW_HEAD "%d][%d]:%f"
#define MSG_PARAM_ROW_REFUSED " param:filter.w_w is not fitable:"
#define MSG_PARAM_THRESHOLDS_REFUSED " param:filter.VECLOCITY_THRESHOLD is not fitable:"
#define MSG_PARAM_DENSITY_HEAD " param: TOUCH_PIXEL_DENSITY:"
#define MSG_PARAM_DENSITY_ENABLE ", enable status:"
#define MSG_PARAM_DENSITY MSG_PARAM_DENSITY_HEAD "%d" MSG_PARAM_DENSITY_ENABLE "%d"
#define MSG_PLATFORM_HEAD "plat:"
#define MSG_PLATFORM MSG_PLATFORM_HEAD "%s"
#define MSG_INIT_SUCCESS_HEAD ":init success version:"
#define MSG_INIT_SUCCESS_LATENCY ", latency_custom: "
#define MSG_INIT_SUCCESS MSG_INIT_SUCCESS_HEAD "%s" MSG_INIT_SUCCESS_LATENCY "%f, zephyr_enable:%d"

// The exported tuning calls, always written.
#define MSG_LOG_ENABLE_HEAD "setQuillon LOG Enable prameter: "
#define MSG_LOG_ENABLE MSG_LOG_ENABLE_HEAD "%d"
#define MSG_ZEPHYR_LEVEL_HEAD "setZephyrLevel latency_custom: "
#define MSG_ZEPHYR_LEVEL_LEVEL ", level:"
#define MSG_ZEPHYR_LEVEL MSG_ZEPHYR_LEVEL_HEAD "%f, zephyr_enable:%d" MSG_ZEPHYR_LEVEL_LEVEL "%d"
// setQuillonPara's tables before and after a request ("before" or "after"
// is the first argument).
#define MSG_PARA_BEFORE_HEAD "before phase"
#define MSG_PARA_TABLES "%s phase:%d, pointCount:%d, velocity:%d, %d, %d"

// The touch lifecycle, traces written while tracing is on: the event that
// ends a gesture, then " Up" or " multi-touch disable filter".
#define MSG_EVENT_HEADER_HEAD ":type:"
#define MSG_EVENT_HEADER MSG_EVENT_HEADER_HEAD "%d, code:%d, value:%d, time:%ld.%ld"
#define MSG_TOUCH_DOWN " Down"
#define MSG_TOUCH_UP " Up"
#define MSG_FURTHER_CONTACT " multi-touch disable filter"
// After a failed start-up, every event passes with these two.
#define MSG_TURNED_AWAY_HEAD ":filter is disable or not support:"
#define MSG_TURNED_AWAY MSG_TURNED_AWAY_HEAD "%d"
#define MSG_PASSING_THROUGH " not  touch filter"

// An event of one axis at a stage of the path: "-X:" or "-Y:", the stage,
// then the event.
#define MSG_EVENT_AT_START "-%c:"
#define MSG_EVENT_AT_REST "%s:type:%d, code:%d, value:%d, time:%ld.%06ld"
#define MSG_EVENT_AT MSG_EVENT_AT_START MSG_EVENT_AT_REST
// The stages.
#define MSG_STAGE_FILTER_BEFORE "before"
#define MSG_STAGE_FILTER_AFTER "after"
#define MSG_STAGE_PREDICTION_BEFORE "predic before"
#define MSG_STAGE_PREDICTION_AFTER "predic after"
#define MSG_STAGE_OUTPUT " output"

#endif
