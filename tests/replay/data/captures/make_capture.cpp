// Makes a device-like logcat capture from the tool's own log lines
// ("P/TAG: text", standard input) with the platform's log library: each
// message stamped 1 ms after the one before from 12-24 18:00:00 UTC, in
// process 1234 and thread 1290, an InputReader line of the same process
// after every fifth, all formatted by the library's own formatter in the
// form and modifiers given ("threadtime,uid"), after logcat's banner.
// "host" instead writes each message through the library's own log call,
// as a Linux host shows it on standard error. With LIBRARY_ONLY set, no
// InputReader line: the capture as `logcat -s Quillon` takes it.
//   make_capture FORM[,MODIFIER...] < tool.log > capture.txt
#include <android/log.h>
#include <log/logprint.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace {

int priority_of(char letter) {
    switch (letter) {
        case 'V': return ANDROID_LOG_VERBOSE;
        case 'D': return ANDROID_LOG_DEBUG;
        case 'I': return ANDROID_LOG_INFO;
        case 'W': return ANDROID_LOG_WARN;
        case 'E': return ANDROID_LOG_ERROR;
        default: return ANDROID_LOG_FATAL;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_capture FORM[,MODIFIER...] < tool.log\n");
        return 2;
    }
    const std::string words = argv[1];
    if (words == "host") {
        __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
        for (std::string line; std::getline(std::cin, line);) {
            const size_t colon = line.find(": ");
            const std::string tag = line.substr(2, colon - 2);
            __android_log_write(priority_of(line[0]), tag.c_str(), line.c_str() + colon + 2);
        }
        return 0;
    }
    AndroidLogFormat* format = android_log_format_new();
    size_t at = 0;
    while (at <= words.size()) {
        size_t comma = words.find(',', at);
        if (comma == std::string::npos) {
            comma = words.size();
        }
        const std::string word = words.substr(at, comma - at);
        const AndroidLogPrintFormat f = android_log_formatFromString(word.c_str());
        if (f == FORMAT_OFF) {
            std::fprintf(stderr, "make_capture: no form or modifier '%s'\n", word.c_str());
            return 2;
        }
        android_log_setPrintFormat(format, f);
        at = comma + 1;
    }
    std::fputs("--------- beginning of main\n", stdout);
    long n = 0;
    const auto write = [&](int priority, const std::string& tag, const std::string& text, int tid) {
        AndroidLogEntry entry{};
        const long long ms = 1766599200000LL + n++;
        entry.tv_sec = static_cast<time_t>(ms / 1000);
        entry.tv_nsec = static_cast<long>(ms % 1000) * 1000000 + 123456;
        entry.priority = static_cast<android_LogPriority>(priority);
        entry.uid = 1000;
        entry.pid = 1234;
        entry.tid = tid;
        entry.tag = tag.c_str();
        entry.tagLen = tag.size();
        entry.message = text.c_str();
        entry.messageLen = text.size();
        char buffer[8192];
        size_t length = 0;
        char* line = android_log_formatLogLine(format, buffer, sizeof buffer, &entry, &length);
        std::fwrite(line, 1, length, stdout);
        if (line != buffer) {
            free(line);
        }
    };
    const bool library_only = std::getenv("LIBRARY_ONLY") != nullptr;
    long messages = 0;
    for (std::string line; std::getline(std::cin, line);) {
        const size_t colon = line.find(": ");
        write(priority_of(line[0]), line.substr(2, colon - 2), line.substr(colon + 2), 1290);
        if (++messages % 5 == 0 && !library_only) {
            write(ANDROID_LOG_INFO, "InputReader", "Reconfiguring input devices", 1301);
        }
    }
    android_log_format_free(format);
    return 0;
}
