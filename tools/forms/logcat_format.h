// logcat's text forms (`logcat -v FORM[,MODIFIER...]`), written as the
// platform's log formatter spells them, for --log-format: a replay's
// messages set beside a device's capture line by line. Time stamps are
// written in UTC.
#ifndef QUILLON_REPLAY_LOGCAT_FORMAT_H
#define QUILLON_REPLAY_LOGCAT_FORMAT_H

#include <cstdint>
#include <string>
#include <string_view>

namespace replay {

struct logcat_style {
    enum class form { brief, process, tag, thread, raw, time, threadtime, long_form };
    form base = form::brief;
    bool color = false;      // the priority's colour around each line
    bool usec = false;       // microseconds instead of milliseconds
    bool nsec = false;       // nanoseconds
    bool printable = false;  // non-printable bytes as escapes
    bool year = false;       // the year before the date
    bool zone = false;       // the zone after the clock time
    bool epoch = false;      // seconds since 1970 instead of the date
    bool monotonic = false;  // seconds as they are (since boot) instead of the date
    bool uid = false;        // the user id before the process id
};

// "threadtime", "long,usec,uid", ...: a form and modifiers, the last form
// given winning, as logcat takes them. False with what is wrong.
bool parse_logcat_style(std::string_view words, logcat_style& style, std::string& error);

// One message.
struct logcat_entry {
    int64_t sec = 0;
    int32_t nsec = 0;
    int priority = 0;
    int32_t uid = 0;
    int32_t pid = 0;
    int32_t tid = 0;
    std::string_view tag;
    std::string_view text;
};

// The message's line or lines (one per line of its text; the long form's
// header, text and blank line) appended to `out`.
void append_logcat_entry(const logcat_style& style, const logcat_entry& entry, std::string& out);

}  // namespace replay

#endif
