// The lines read ahead on a thread of their own against the lines read one
// at a time: the same lines, events, errors, line numbers and byte counts,
// over inputs whose lines straddle small blocks, in pieces of every size.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "forms/ahead_reader.h"
#include "forms/evemu.h"
#include "forms/getevent.h"
#include "forms/line_reader.h"

namespace {

using replay::ahead_line;
using replay::ahead_reader;
using replay::event_line;
using replay::line_form;
using replay::line_reader;
using replay::line_role;

// What the replay sees of one line, or of the stream's end.
struct seen {
    line_reader::status status;
    long line;
    std::string text;
    bool newline = false;
    line_role role = line_role::other;
    bool bad = false;
    std::string error;
    int32_t sec = 0, usec = 0, value = 0;
    uint16_t type = 0, code = 0;
    size_t value_offset = 0, value_length = 0, device_offset = 0, device_length = 0;
    bool word = false;
    unsigned long long consumed = 0;
    int read_errno = 0;

    bool operator==(const seen& o) const {
        return status == o.status && line == o.line && text == o.text && newline == o.newline &&
               role == o.role && bad == o.bad && error == o.error && sec == o.sec &&
               usec == o.usec && value == o.value && type == o.type && code == o.code &&
               value_offset == o.value_offset && value_length == o.value_length &&
               device_offset == o.device_offset && device_length == o.device_length &&
               word == o.word && consumed == o.consumed && read_errno == o.read_errno;
    }
};

std::ostream& operator<<(std::ostream& out, const seen& s) {
    return out << "{status " << static_cast<int>(s.status) << ", line " << s.line << ", \""
               << s.text.substr(0, 40) << "\" (" << s.text.size() << " bytes), role "
               << static_cast<int>(s.role) << ", bad " << s.bad << " " << s.error << ", value "
               << s.value << ", consumed " << s.consumed << ", errno " << s.read_errno << "}";
}

void take_event(seen& s, const event_line& e) {
    s.sec = e.sec;
    s.usec = e.usec;
    s.value = e.value;
    s.type = e.type;
    s.code = e.code;
    s.value_offset = e.value_offset;
    s.value_length = e.value_length;
    s.device_offset = e.device_offset;
    s.device_length = e.device_length;
    s.word = e.value_is_word;
}

// The stream the stand-in read gives: the data in pieces of at most
// `piece` bytes (0: as much as asked), and EIO once `fail_at` bytes are out.
struct script {
    std::string data;
    size_t piece = 0;
    size_t fail_at = std::string::npos;
    size_t at = 0;
};
script* playing = nullptr;  // one stream at a time

ssize_t scripted_read(int, void* buffer, size_t size) {
    script& s = *playing;
    if (s.at >= s.fail_at) {
        errno = EIO;
        return -1;
    }
    size_t n = std::min(size, s.data.size() - s.at);
    if (s.piece > 0) {
        n = std::min(n, s.piece);
    }
    if (s.fail_at != std::string::npos) {
        n = std::min(n, s.fail_at - s.at);
    }
    std::copy(s.data.begin() + static_cast<long>(s.at),
              s.data.begin() + static_cast<long>(s.at + n), static_cast<char*>(buffer));
    s.at += n;
    return static_cast<ssize_t>(n);
}

// The replay stops at a line it refuses, so both readings stop there.
bool stops(const seen& s) {
    return s.status != line_reader::status::line || s.bad || s.role == line_role::foreign;
}

// What the replay reads of a stream before its lines: `skip` bytes taken
// (a byte-order mark), or all of it (a short recording whose form is told
// at its end).
void read_first(line_reader& reader, size_t skip, bool whole) {
    while ((whole || reader.pending().size() < skip) && reader.fill()) {
    }
    reader.drop(std::min(skip, reader.pending().size()));
}

// The reading one line at a time, as the replay did it before reading ahead.
std::vector<seen> read_plain(const line_form& form, script s, int descriptor, size_t skip,
                             bool whole) {
    playing = &s;
    line_reader reader(descriptor, scripted_read);
    read_first(reader, skip, whole);
    std::vector<seen> all;
    for (;;) {
        seen one;
        std::string_view text;
        one.status = reader.next(text, one.newline);
        one.line = reader.line_number();
        if (one.status == line_reader::status::read_error) {
            one.line += 1;
            one.read_errno = errno;
        }
        if (one.status == line_reader::status::line) {
            one.text = std::string(text);
            one.role = form.classify(text);
            event_line e;
            if (one.role == line_role::event) {
                one.bad = !form.read_event(text, e, one.error);
                if (!one.bad) {
                    take_event(one, e);
                }
            }
            one.consumed = reader.bytes_consumed();
        }
        all.push_back(one);
        if (stops(one)) {
            return all;
        }
    }
}

std::vector<seen> read_ahead(const line_form& form, script s, int descriptor, size_t skip,
                             bool whole, ahead_reader::sizes sizes) {
    playing = &s;
    line_reader reader(descriptor, scripted_read);
    read_first(reader, skip, whole);
    ahead_reader ahead(reader, form, sizes);
    std::vector<seen> all;
    for (;;) {
        seen one;
        const ahead_line* line = nullptr;
        std::string_view text;
        one.status = ahead.next(line, text);
        if (one.status == line_reader::status::line) {
            one.line = ahead.line_number();
            one.text = std::string(text);
            one.newline = line->newline();
            one.role = line->role;
            one.bad = line->bad();
            if (one.bad) {
                one.error = ahead.error();
            } else if (one.role == line_role::event) {
                take_event(one, line->event());
            }
            one.consumed = ahead.bytes_consumed();
        } else {
            one.line = ahead.status_line();
            one.read_errno = one.status == line_reader::status::read_error ? ahead.read_errno() : 0;
        }
        all.push_back(one);
        if (stops(one)) {
            return all;
        }
    }
}

std::string padded(std::string text, size_t length) {
    text.resize(length, ' ');
    return text;
}

// getevent lines of varying lengths, with a line of every other kind among them.
std::string getevent_lines(int count) {
    std::string text;
    char line[128];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "[%8d.%06d] EV_ABS       ABS_MT_POSITION_X    %08x", i,
                      (i * 7919) % 1000000, i * 37);
        text += padded(line, 60 + static_cast<size_t>(i % 13) * 11);
        switch (i % 41) {
            case 5: text += "\r"; break;
            case 11: text += "\n# a comment"; break;
            case 17: text += "\n#! setZephyrLevel 1"; break;
            case 23: text += "\nadd device 1: /dev/input/event2\n  name:     \"panel\""; break;
            case 29: text += "\n\n   "; break;
            case 31: text += "\n[ 1.000000] /dev/input/event2: EV_KEY BTN_TOUCH DOWN"; break;
            default: break;
        }
        text += "\n";
    }
    return text;
}

struct input_case {
    const char* name;
    const line_form& form;
    std::string data;
    size_t fail_at = std::string::npos;
    size_t skip = 0;
    bool whole_first = false;  // read to its end before the lines, as a form is told
};

std::vector<input_case> edge_inputs() {
    const std::string lines = getevent_lines(700);  // about 60 KiB: many small blocks
    const std::string longest = "#" + std::string(line_reader::max_line - 1, 'x');
    const std::string evemu_head = "# EVEMU 1.3\nN: panel\nE: 0.000000 0003 0035 0100\n";
    return {
        {"nothing", replay::getevent_form, ""},
        {"one line without a line feed", replay::getevent_form,
         "[ 1.000000] EV_ABS ABS_MT_POSITION_X 00000001"},
        {"lines straddling blocks", replay::getevent_form, lines},
        {"last line without a line feed", replay::getevent_form, lines.substr(0, lines.size() - 1)},
        {"a byte-order mark taken first", replay::getevent_form, "\xEF\xBB\xBF" + lines,
         std::string::npos, 3},
        {"longest lines, then one too long", replay::getevent_form,
         lines + longest + "\n" + longest + "\n" + longest + "y\n" + lines},
        {"a last line of the longest length", replay::getevent_form, lines + longest},
        {"a last line too long", replay::getevent_form, lines + longest + "yz"},
        {"many empty lines", replay::getevent_form, std::string(9000, '\n') + lines},
        {"a bad event line", replay::getevent_form,
         lines + "[ 2.000000] EV_ABS ABS_MT_POSITION_X 0001\n" + lines},
        {"a foreign line", replay::evemu_form, evemu_head + "S: 1\nZ: nonsense\nE: 1.0 0 0 0\n"},
        {"evemu lines", replay::evemu_form, evemu_head + "E: 0.008000 0003 0036 0200\n"},
        {"a recording read whole first", replay::getevent_form, lines.substr(0, 20000),
         std::string::npos, 0, true},
        {"a bad line in a recording read whole first", replay::getevent_form,
         lines.substr(0, 900) + "[ 2.0] 0003 0035 00000001 x\n" + lines.substr(0, 900),
         std::string::npos, 0, true},
        {"a read error inside a line", replay::getevent_form, lines, lines.size() / 2 + 7},
        {"a read error after a line", replay::getevent_form, lines,
         lines.find('\n', lines.size() / 3) + 1},
        {"a read error first", replay::getevent_form, lines, 0},
    };
}

// A regular file: the reader reads without waiting for the input.
int regular_descriptor() {
    static std::FILE* file = std::tmpfile();
    return fileno(file);
}

TEST(AheadReader, GivesWhatTheReaderGivesLineByLine) {
    ahead_reader::sizes smallest;
    smallest.block_bytes = 0;  // the least a block may be
    smallest.block_lines = 3;
    smallest.blocks = 2;
    ahead_reader::sizes few_lines = smallest;
    few_lines.block_lines = 2048;
    few_lines.blocks = 4;
    ahead_reader::sizes here = smallest;
    here.block_lines = 5;
    here.own_thread = false;
    const ahead_reader::sizes sizes[] = {smallest, few_lines, here, ahead_reader::sizes()};
    std::vector<line_reader::status> ends;  // reached, so that the table compares them
    bool bad = false;
    bool foreign = false;
    for (const input_case& c : edge_inputs()) {
        for (const size_t piece : {size_t{0}, size_t{1000}, size_t{7}}) {
            script s;
            s.data = c.data;
            s.piece = piece;
            s.fail_at = c.fail_at;
            const std::vector<seen> plain =
                read_plain(c.form, s, regular_descriptor(), c.skip, c.whole_first);
            ends.push_back(plain.back().status);
            bad = bad || plain.back().bad;
            foreign = foreign || plain.back().role == line_role::foreign;
            for (size_t k = 0; k < std::size(sizes); ++k) {
                SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece) +
                             ", sizes " + std::to_string(k));
                const std::vector<seen> ahead =
                    read_ahead(c.form, s, regular_descriptor(), c.skip, c.whole_first, sizes[k]);
                ASSERT_EQ(ahead.size(), plain.size());
                for (size_t i = 0; i < plain.size(); ++i) {
                    ASSERT_EQ(ahead[i], plain[i]) << "line " << i + 1;
                }
            }
        }
    }
    for (const line_reader::status end : {line_reader::status::end, line_reader::status::too_long,
                                          line_reader::status::read_error}) {
        EXPECT_NE(std::find(ends.begin(), ends.end(), end), ends.end()) << static_cast<int>(end);
    }
    EXPECT_TRUE(bad);
    EXPECT_TRUE(foreign);
}

// A live stream through a pipe: each line is handed on once it arrives,
// and a reader stopped early (at a bad line) does not wait for the writer.
TEST(AheadReader, HandsOnAPipeAsItArrivesAndStopsWithoutItsEnd) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    line_reader reader(ends[0]);
    {
        ahead_reader ahead(reader, replay::getevent_form);
        const ahead_line* line = nullptr;
        std::string_view text;
        for (int i = 0; i < 3; ++i) {
            const std::string sent = "[ " + std::to_string(i + 1) + ".000000] 0003 0035 0000000" +
                                     std::to_string(i) + "\n";
            ASSERT_EQ(write(ends[1], sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
            ASSERT_EQ(ahead.next(line, text), line_reader::status::line);
            EXPECT_EQ(std::string(text) + "\n", sent);
            EXPECT_EQ(line->value, i);
        }
        const std::string bad = "[ 4.000000] 0003 0035 zz\n[ 5.000000] 0003 0035 00000005\n";
        ASSERT_EQ(write(ends[1], bad.data(), bad.size()), static_cast<ssize_t>(bad.size()));
        ASSERT_EQ(ahead.next(line, text), line_reader::status::line);
        EXPECT_TRUE(line->bad());
        EXPECT_EQ(ahead.line_number(), 4);
        EXPECT_NE(ahead.error().find("zz"), std::string::npos) << ahead.error();
        // The writer stays open: the reading thread waits for more until
        // the reader is destroyed here.
    }
    close(ends[1]);
    close(ends[0]);
}

}  // namespace
