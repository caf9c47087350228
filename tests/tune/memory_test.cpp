// The memory of the search's runs does not grow with the recording: each
// record's process gathers its figures a stroke at a time from runs handed
// over a stroke at a time, so a recording sixteen times as long takes no
// more than a few megabytes more at its peak.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "support/sanitizer.h"
#include "support/touch_stream.h"
#include "tune/pool.h"
#include "tune/record.h"
#include "tune/synthetic_recording.h"

namespace {

using qt::under_sanitizer;

// `strokes` drags of 100 frames (300 position events each), each with a
// rest of 20 frames at its end.
std::string drags(int strokes) {
    qt::touch_stream stream(1000000, 8);
    for (int s = 0; s < strokes; ++s) {
        stream.down(200, 300);
        for (int i = 1; i < 100; ++i) stream.move(200 + 5 * i, 300 + 2 * i);
        for (int i = 0; i < 20; ++i) stream.move(695 + (i % 2), 498);
        stream.up();
        stream.wait(200);
    }
    return qt::numeric_lines(stream.events());
}

// The largest resident set, in kilobytes, of the processes one record's
// measurement of `recording` ran (the record's process and its replays),
// measured from a process of its own that holds nothing else.
long peak_of_measurement(const std::string& recording) {
    int ends[2];
    if (pipe(ends) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        tune::run_pool pool({recording}, 1);
        std::vector<std::optional<tune::candidate_figures>> figures;
        std::string error;
        long peak = -1;
        if (pool.measure_all({tune::default_record()}, 0, 146, figures, 0, error) && figures[0]) {
            rusage usage{};
            getrusage(RUSAGE_CHILDREN, &usage);
            peak = usage.ru_maxrss;
        }
        const ssize_t written = write(ends[1], &peak, sizeof peak);
        _exit(written == sizeof peak ? 0 : 1);
    }
    close(ends[1]);
    long peak = -1;
    if (read(ends[0], &peak, sizeof peak) != sizeof peak) peak = -1;
    close(ends[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return peak;
}

TEST(Memory, ARecordsRunsDoNotGrowWithTheRecording) {
    if (under_sanitizer) {
        GTEST_SKIP() << "a sanitizer's quarantine keeps freed memory: the peak grows anyway";
    }
    tune_test::scratch dir;
    const std::string short_one = dir.file("short.txt", drags(60));  // 18,000 events
    const std::string long_one = dir.file("long.txt", drags(960));   // 288,000 events
    const long short_peak = peak_of_measurement(short_one);
    const long long_peak = peak_of_measurement(long_one);
    ASSERT_GT(short_peak, 0);
    ASSERT_GT(long_peak, 0);
    RecordProperty("short_peak_kb", static_cast<int>(short_peak));
    RecordProperty("long_peak_kb", static_cast<int>(long_peak));
    // Held whole, the 270,000 more events would take some 30 MB more.
    EXPECT_LT(long_peak - short_peak, 8 * 1024) << short_peak << " KB, then " << long_peak << " KB";
}

}  // namespace
