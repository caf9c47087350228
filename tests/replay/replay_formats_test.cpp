// evemu-record and libinput record YAML recordings: told from their
// content, replayed with the values the library gives the same events in
// getevent form, and written back in their own form with nothing else
// changed.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "forms/evemu.h"
#include "forms/getevent.h"
#include "forms/libinput_yaml.h"
#include "forms/recording_form.h"
#include "replay/run_tool.h"

namespace {

struct parsed_event {
    int sec, usec, type, code, value;
    size_t line;  // index in the recording's lines
};

// Event lines of an evemu recording, read with sscanf as evemu writes them.
std::vector<parsed_event> evemu_events(const std::vector<std::string>& lines) {
    std::vector<parsed_event> events;
    for (size_t i = 0; i < lines.size(); ++i) {
        parsed_event e{};
        unsigned type = 0, code = 0;
        if (std::sscanf(lines[i].c_str(), "E: %d.%d %x %x %d", &e.sec, &e.usec, &type, &code,
                        &e.value) == 5) {
            e.type = static_cast<int>(type);
            e.code = static_cast<int>(code);
            e.line = i;
            events.push_back(e);
        }
    }
    return events;
}

// Event lines of the YAML sample: "    - [SEC, USEC, TYPE, CODE, VALUE] # ...".
std::vector<parsed_event> yaml_events(const std::vector<std::string>& lines) {
    std::vector<parsed_event> events;
    for (size_t i = 0; i < lines.size(); ++i) {
        parsed_event e{};
        if (std::sscanf(lines[i].c_str(), " - [%d, %d, %d, %d, %d]", &e.sec, &e.usec, &e.type,
                        &e.code, &e.value) == 5) {
            e.line = i;
            events.push_back(e);
        }
    }
    return events;
}

// The values the library gives the same events, replayed as getevent -t lines.
std::vector<int32_t> library_values(const std::vector<parsed_event>& events) {
    std::string text;
    for (const parsed_event& e : events) {
        text += qt::getevent_line(e.sec, e.usec, static_cast<uint16_t>(e.type),
                                  static_cast<uint16_t>(e.code), e.value) +
                "\n";
    }
    return tt::output_values(tt::replay_in_process(text, false).out);
}

std::string sample_yaml() {
    return std::string(QUILLON_TOOL_TEST_DATA) + "/touchscreen-swipe.yml";
}

// Every line but the event lines is as it was; each event line differs at
// most in its value.
void expect_same_but_values(const std::vector<std::string>& in, const std::vector<std::string>& out,
                            const std::vector<parsed_event>& events_in,
                            const std::vector<parsed_event>& events_out) {
    ASSERT_EQ(out.size(), in.size());
    ASSERT_EQ(events_out.size(), events_in.size());
    std::vector<bool> event_line(in.size(), false);
    for (size_t i = 0; i < events_in.size(); ++i) {
        const parsed_event& a = events_in[i];
        const parsed_event& b = events_out[i];
        ASSERT_EQ(a.line, b.line);
        event_line[a.line] = true;
        EXPECT_EQ(std::vector<int>({a.sec, a.usec, a.type, a.code}),
                  std::vector<int>({b.sec, b.usec, b.type, b.code}))
            << "line " << a.line + 1;
        if (a.value == b.value) {
            EXPECT_EQ(out[a.line], in[a.line]);
        }
    }
    for (size_t i = 0; i < in.size(); ++i) {
        if (!event_line[i]) {
            EXPECT_EQ(out[i], in[i]) << "line " << i + 1;
        }
    }
}

}  // namespace

TEST(RecordingForm, ToldFromTheFirstLineThatIsNotAComment) {
    using replay::recording_form;
    const struct {
        const char* text;
        recording_form form;
    } cases[] = {
        {"# EVEMU 1.3\n# Kernel: 4.14\n", recording_form::evemu},
        {"# recorded on a panel\nN: Touchscreen\n", recording_form::evemu},
        {"E: 0.000001 0003 0035 0361\t# EV_ABS\n", recording_form::evemu},
        {"# libinput record\nversion: 1\nndevices: 1\n", recording_form::libinput_yaml},
        {"---\nversion: 1\n", recording_form::libinput_yaml},
        {"[   52032.679748] 0003 0035 000001a9\n", recording_form::getevent},
        {"/dev/input/event2: [ 1.0] EV_SYN SYN_REPORT 00000000\n", recording_form::getevent},
        {"add device 1: /dev/input/event2\n  name:     \"touch\"\n", recording_form::getevent},
        {"#! setZephyrLevel 2\n[ 1.000000] 0000 0000 00000000", recording_form::getevent},
        {"# only a comment\n\n", recording_form::undecided},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(replay::detect_form(c.text, true), c.form) << c.text;
    }
    // A first line still arriving is not judged.
    EXPECT_EQ(replay::detect_form("# EVEMU 1.3\nE: 0.0", false), recording_form::evemu);
    EXPECT_EQ(replay::detect_form("# libinput record\nvers", false), recording_form::undecided);
}

class EvemuRecording : public testing::TestWithParam<const char*> {};

// The real evemu recordings (1.3 with the device header inline, older ones
// with epoch times, Android's with negative values written -001, tslib's)
// come out with the library's values and every other byte as it was.
TEST_P(EvemuRecording, ReplaysWithTheLibrarysValuesInEvemuForm) {
    const std::string path = std::string(QUILLON_TRACES) + "/" + GetParam();
    if (!tt::file_exists(path)) {
        GTEST_SKIP() << "needs the shared recording " << path << " (QUILLON_SHARED_DATA)";
    }
    const std::string recording = tt::read_file(path);
    const tt::tool_run run = tt::run_replay({"--log", "/dev/null", path});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    const std::vector<std::string> in = tt::split_lines(recording);
    const std::vector<std::string> out = tt::split_lines(run.out);
    const std::vector<parsed_event> events_in = evemu_events(in);
    const std::vector<parsed_event> events_out = evemu_events(out);
    ASSERT_FALSE(events_in.empty());
    expect_same_but_values(in, out, events_in, events_out);

    const std::vector<int32_t> expected = library_values(events_in);
    ASSERT_EQ(expected.size(), events_out.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(events_out[i].value, expected[i]) << "line " << events_out[i].line + 1;
        if (events_out[i].value != events_in[i].value) {
            // evemu writes values with printf's %04d.
            char value[16];
            std::snprintf(value, sizeof value, " %04d", expected[i]);
            EXPECT_NE(out[events_out[i].line].find(value), std::string::npos);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Traces, EvemuRecording,
    testing::Values("evemu-devices/Atmel maXTouch Touchscreen.1-finger-drag-up-down.events",
                    "evemu-devices/Atmel maXTouch Touchscreen.1-finger-fast-taps.events",
                    "evemu-devices/ELAN CANDO Windows7.1-finger-drag-up-down.events",
                    "evemu-devices/EP0430M09.1-finger-drag-up-down.events",
                    "evemu-devices/N-Trig MultiTouch.1-finger-drag-NW-SE.events",
                    "evemu-devices/Wacom DTH2242 Finger.events",
                    "evemu-devices/Wacom ISDv4 E6 Finger.single-center-circle.events",
                    "evemu-devices/Wacom ISDv4 E6 Finger.single-top-swipe.events",
                    "aosp/google_pixel_tablet_touchscreen.evemu",
                    "tslib/Atmel maXTouch Touchscreen.ts-verify-1.events"),
    [](const testing::TestParamInfo<const char*>& info) {
        std::string name;
        for (const char* c = info.param; *c != '\0'; ++c) {
            if ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9')) {
                name += *c;
            }
        }
        return name;
    });

// A time's fraction is a decimal fraction of a second in both line forms:
// "1.5" is 1.5 s, as getevent's "[ 1.5]" is.
TEST(EvemuTime, FractionIsReadAsGeteventReadsIt) {
    const struct {
        const char* time;
        int32_t sec, usec;
    } cases[] = {
        {"1.5", 1, 500000},
        {"1.05", 1, 50000},
        {"7.00042", 7, 420},
        {"1.000005", 1, 5},
        {"52032.679748", 52032, 679748},
        {"3.0", 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        replay::event_line evemu;
        replay::event_line getevent;
        std::string error;
        ASSERT_TRUE(replay::parse_evemu_event_line(std::string("E: ") + c.time + " 0003 0035 0420",
                                                   evemu, error))
            << error;
        ASSERT_TRUE(replay::parse_event_line(std::string("[ ") + c.time + "] 0003 0035 000001a4",
                                             getevent, error))
            << error;
        EXPECT_EQ(evemu.sec, c.sec);
        EXPECT_EQ(evemu.usec, c.usec);
        EXPECT_EQ(getevent.sec, c.sec);
        EXPECT_EQ(getevent.usec, c.usec);
        EXPECT_EQ(evemu.value, 420);
    }
}

// Where the library stands aside, evemu and YAML come out byte for byte,
// from a file and from standard input.
TEST(RecordingForms, UnchangedRecordingsComeOutByteForByte) {
    const std::string evemu =
        "# EVEMU 1.3\n"
        "# Input device name: \"Panel\"\n"
        "N: Panel\n"
        "I: 0018 0000 0000 0000\n"
        "P: 02 00 00 00 00 00 00 00\n"
        "B: 00 0b 00 00 00 00 00 00 00\n"
        "A: 35 0 799 0 0 0\n"
        "L: 00 00\n"
        "S: 00 00\n"
        "################################\n"
        "#      Waiting for events      #\n"
        "################################\n"
        "E: 0.000001 0003 0039 -001\t# EV_ABS / ABS_MT_TRACKING_ID   -1\r\n"
        "E: 0.000001 0003 0035 0361\n"
        "E: 1369413358.008095 0000 0000 0000\t# ------------ SYN_REPORT (0) ---------- +0ms";
    const std::string yaml = tt::read_file(sample_yaml());
    ASSERT_FALSE(yaml.empty());
    for (const std::string* recording : {&evemu, &yaml}) {
        // Without the device the library passes every event unchanged.
        const tt::tool_run piped =
            tt::run_replay({"--no-device", "--log", "/dev/null"}, *recording);
        EXPECT_EQ(piped.status, 0) << piped.err;
        EXPECT_EQ(piped.out, *recording);
        tt::scratch dir;
        const tt::tool_run from_file =
            tt::run_replay({"--no-device", "--log", "/dev/null", dir.file("rec", *recording)});
        EXPECT_EQ(from_file.out, *recording);
    }
}

// A UTF-8 byte-order mark before the first line is no part of it: each
// form reads as without it, and the mark comes out first.
TEST(RecordingForms, ALeadingByteOrderMarkIsSkipped) {
    const std::string bom = "\xEF\xBB\xBF";
    const std::vector<tt::ev> events = tt::swipe(20, 9, -4);
    const std::string evemu =
        "# EVEMU 1.3\nN: Panel\nE: 0.000001 0003 0035 0361\nE: 0.000001 0000 0000 0000\n";
    const std::string recordings[] = {tt::labelled_lines(events), tt::numeric_lines(events), evemu,
                                      tt::read_file(sample_yaml())};
    for (const std::string& recording : recordings) {
        SCOPED_TRACE(recording.substr(0, 40));
        const tt::tool_run plain = tt::run_replay({"--log", "/dev/null"}, recording);
        ASSERT_EQ(plain.status, 0) << plain.err;
        for (const tt::tool_run& run :
             {tt::run_replay({"--log", "/dev/null"}, bom + recording),
              tt::run_replay_piped({"--log", "/dev/null"}, bom + recording),
              tt::run_replay({"--log", "/dev/null", "--stats"}, bom + recording)}) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.out, bom + plain.out);
        }
    }
}

// The sample libinput record of a touchscreen swipe: the library's values
// in place of the old ones, the rest of the document (comments, the device
// description, the libinput entries, the alignment of the columns) as it was.
TEST(LibinputRecord, ReplaysWithTheLibrarysValuesInTheSameDocument) {
    const std::string recording = tt::read_file(sample_yaml());
    const tt::tool_run run = tt::run_replay({"--log", "/dev/null", sample_yaml()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> in = tt::split_lines(recording);
    const std::vector<std::string> out = tt::split_lines(run.out);
    const std::vector<parsed_event> events_in = yaml_events(in);
    const std::vector<parsed_event> events_out = yaml_events(out);
    expect_same_but_values(in, out, events_in, events_out);

    const std::vector<int32_t> expected = library_values(events_in);
    ASSERT_EQ(expected.size(), events_out.size());
    size_t changed = 0;
    size_t wider_or_narrower = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(events_out[i].value, expected[i]) << "line " << events_out[i].line + 1;
        if (events_out[i].value != events_in[i].value) {
            ++changed;
            // The value column stays where it was: the comment starts at the same place.
            const std::string& a = in[events_in[i].line];
            const std::string& b = out[events_out[i].line];
            EXPECT_EQ(a.find('#'), b.find('#')) << b;
            EXPECT_EQ(a.substr(a.find('#')), b.substr(b.find('#')));
            wider_or_narrower += std::to_string(events_in[i].value).size() !=
                                 std::to_string(events_out[i].value).size();
        }
    }
    EXPECT_GT(changed, 10u);
    EXPECT_GT(wider_or_narrower, 0u);  // the sample crosses y = 1000

    // The output is a recording the tool reads again.
    tt::scratch dir;
    const tt::tool_run again =
        tt::run_replay({"--no-device", "--log", "/dev/null", dir.file("out.yml", run.out)});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, run.out);
}

// What a libinput record may not hold: aliases where events are read (an
// event written back at one place would be replayed at two), documents
// after the first, keys given twice, merge keys, and nesting past the cap.
// Each is refused with the line where it stands.
TEST(LibinputRecord, RefusesWhatCannotBeReplayedOnceInPlace) {
    const std::string head = "version: 1\ndevices:\n- node: /dev/input/event7\n  events:\n";
    const std::string frame = "  - evdev:\n    - [0, 32000, 3, 53, 150]\n";
    const std::string alias =
        "an alias in the devices: list; each event must stand where it is "
        "written back, so aliases are refused there";
    // A thousand devices of a thousand entries of a thousand events, all
    // aliases: 10^9 events if expanded, in 12 KB.
    const auto thousand = [](const char* name) {
        std::string list = "[";
        for (int k = 0; k < 1000; ++k) {
            list += std::string(k > 0 ? ", *" : "*") + name;
        }
        return list + "]";
    };
    const std::string laughs = "ev: &e [0, 32000, 3, 53, 150]\nfr: &f {evdev: " + thousand("e") +
                               "}\ndv: &d {events: " + thousand("f") +
                               "}\ndevices: " + thousand("d") + "\n";
    const struct {
        const char* name;
        std::string text;
        int line;
        std::string message;
    } cases[] = {
        {"an event that is an alias",
         head + "  - evdev:\n    - &a [0, 32000, 3, 53, 150]\n    - *a\n", 7, alias},
        {"an evdev: list that is an alias",
         head + "  - evdev: &f\n    - [0, 32000, 3, 53, 150]\n  - evdev: *f\n", 7, alias},
        {"a device that is an alias", "version: 1\ndevices:\n- &d\n  events:\n" + frame + "- *d\n",
         7, alias},
        {"a field that is an alias",
         "vv: &v 150\n" + head + "  - evdev:\n    - [0, 32000, 3, 53, *v]\n", 7, alias},
        {"nested aliases", laughs, 4, alias},
        {"a second document", head + frame + "---\n" + head + frame, 7,
         "a second YAML document; a libinput recording is one document"},
        {"a key given twice", "version: 1\nversion: 2\n", 2, "duplicate key 'version'"},
        {"an events: list given twice", head + frame + "  events:\n" + frame, 7,
         "duplicate key 'events'"},
        {"a merge key", "base: &b {node: x}\n" + head + frame + "- <<: *b\n", 8,
         "a merge key '<<'; merge keys are refused"},
        {"nesting past the cap",
         head + "  - libinput: " + std::string(100, '[') + std::string(100, ']') + "\n", 5,
         "nested deeper than 64 levels"},
        {"nesting past the parser's own limit", "aa: " + std::string(3000, '['), 1,
         "nested deeper than 64 levels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const tt::tool_run run = tt::run_replay({"--trace"}, c.text);
        EXPECT_EQ(run.status, 1);
        // The document is refused as a whole: no event ran, nothing came out.
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.find("D/Quillon"), std::string::npos) << run.err;
        const std::vector<std::string> err = tt::split_lines(run.err);
        ASSERT_FALSE(err.empty());
        EXPECT_EQ(err.back(),
                  "quillon-replay: <stdin>:" + std::to_string(c.line) + ": " + c.message);
    }

    // Anchors and aliases outside the devices: list, and an anchored event
    // used once, are no trouble.
    const std::string fine = "meta: &m {a: 1}\nagain: *m\n" + head +
                             "  - evdev:\n    - &a [0, 32000, 3, 53, 150]\n  - libinput: *m\n";
    const tt::tool_run run = tt::run_replay({"--no-device", "--log", "/dev/null"}, fine);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, fine);
}

// The bytes the parser is never given: invalid UTF-8 and the characters
// YAML does not allow. The parser hung on the first and crashed on a NUL
// byte (fuzz/regressions/yaml); each is refused with its line, in a run
// that must end by itself.
TEST(LibinputRecord, RefusesBytesThatAreNotYamlText) {
    const std::string head = "version: 1\ndevices:\n- node: ";
    const struct {
        const char* name;
        std::string text;
        std::string message;
    } cases[] = {
        {"a directive with a byte that is no UTF-8", "%YAML\xff", "1: not valid UTF-8"},
        {"a stray continuation byte", head + "x\x80y\n", "3: not valid UTF-8"},
        {"a character cut off by the end", head + "x\xc3", "3: not valid UTF-8"},
        {"an overlong encoding", head + "\xc0\xaf\n", "3: not valid UTF-8"},
        {"a surrogate", head + "\xed\xa0\x80\n", "3: not valid UTF-8"},
        {"lines ending in CR LF", "version: 1\r\ndevices:\r\n\xfe", "3: not valid UTF-8"},
        {"a NUL byte after a complex key",
         "version: 1\n? sion:  \t" + std::string(1, '\0') + " [0]\n",
         "2: a character YAML does not allow (U+0000)"},
        {"a control character", head + "\x1b[0m\n", "3: a character YAML does not allow (U+001B)"},
        {"a noncharacter", head + "\xef\xbf\xbf\n", "3: a character YAML does not allow (U+FFFF)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const tt::tool_run run = tt::run_replay_bounded({"--log", "/dev/null"}, c.text, 60);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "quillon-replay: <stdin>:" + c.message + "\n");
    }
}

// A '#!' line is a tuning call in the line forms; YAML would read it as a
// comment and make no call, so it is refused with its line. An indented
// comment that starts with '#!' is no tuning line.
TEST(LibinputRecord, RefusesATuningLine) {
    const std::string yaml = tt::read_file(QUILLON_TOOL_TEST_DATA "/touchscreen-swipe.yml");
    size_t at = 0;
    for (int line = 1; line < 40; ++line) {
        at = yaml.find('\n', at) + 1;
    }
    const std::string tuned = yaml.substr(0, at) + "#! setZephyrLevel 1\n" + yaml.substr(at);
    const tt::tool_run refused = tt::run_replay({}, tuned);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              "quillon-replay: <stdin>:40: a tuning line ('#!'); YAML recordings "
              "cannot hold one (it would be read as a comment)\n");
    const std::string indented = yaml.substr(0, at) + "  #! a comment\n" + yaml.substr(at);
    const tt::tool_run read = tt::run_replay({}, indented);
    EXPECT_EQ(read.status, 0) << read.err;
}

// libfyaml's parser holds every token of a flow collection that may turn
// out to be a key (an entry of a sequence) until it ends: about a hundred
// bytes of memory per byte. Such a collection is refused past a fixed
// window; the same events as a value (after 'evdev:') stream.
TEST(LibinputRecord, RefusesALongFlowCollectionWhereAKeyMayStand) {
    const std::string yaml = tt::read_file(QUILLON_TOOL_TEST_DATA "/touchscreen-swipe.yml");
    const size_t events_at = yaml.find("  events:");
    ASSERT_NE(events_at, std::string::npos);
    const std::string head = yaml.substr(0, events_at);
    const long events_line = static_cast<long>(std::count(head.begin(), head.end(), '\n')) + 1;
    std::string list;
    for (int f = 0; f < 4000; ++f) {
        const std::string t = std::to_string(f / 125) + ", " + std::to_string(f % 125 * 8000);
        list += (f == 0 ? "[" : ", [") + t + ", 3, 53, " + std::to_string(500 + f % 300) + "], [" +
                t + ", 3, 54, 900], [" + t + ", 0, 0, 0]";
    }
    ASSERT_GT(list.size(), size_t{256} << 10);
    const struct {
        const char* name;
        std::string events;
        long refused_at;  // lines after `events:`; -1: read
    } cases[] = {
        {"a flow events list of one entry", "  events: [{evdev: [" + list + "]}]\n", 0},
        {"a block entry that is a flow mapping", "  events:\n  - {evdev: [" + list + "]}\n", 1},
        {"the list as a value", "  events:\n  - evdev: [" + list + "]\n", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const tt::tool_run run =
            tt::run_replay_bounded({"--log", "/dev/null"}, head + c.events, 60);
        if (c.refused_at >= 0) {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err,
                      "quillon-replay: <stdin>:" + std::to_string(events_line + c.refused_at) +
                          ": a flow collection of more than 262144 bytes where a key may "
                          "stand (an entry of a sequence); the YAML parser would hold it "
                          "whole in memory\n");
        } else {
            EXPECT_EQ(run.status, 0) << run.err;
        }
    }
}

// libfyaml's parser frees a record of its own twice when a tab stands
// between a ':' and the indicator after it while a complex key is open,
// and destroying the parser then crashed the tool (fuzz/regressions/yaml).
// The parser is never given the indicator: the document is refused at its
// line, and the run ends by itself with exit status 1.
TEST(LibinputRecord, RefusesATabBeforeAnIndicatorAfterAComplexKey) {
    const std::string what =
        "a tab between ':' and the indicator after it in a document with a "
        "complex key ('?'); the YAML parser cannot recover from its error "
        "there";
    const struct {
        const char* name;
        std::string text;
        int line;
    } cases[] = {
        {"a second ':'", "---\n? sion:  \t:  \tn? l", 2},
        {"a run of tabs", "---\n? verxs:" + std::string(60, '\t') + ": /d.ev/\ndevices:\n", 2},
        {"a block scalar", "---\n? a:\t|\n  x\n", 2},
        {"a folded scalar", "---\n? a: \t>\n  x\n", 2},
        {"a block entry", "---\n? x:\t- y\n", 2},
        {"a complex key", "---\n? x: \t? y\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const tt::tool_run run = tt::run_replay_bounded({"--log", "/dev/null"}, c.text, 60);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err,
                  "quillon-replay: <stdin>:" + std::to_string(c.line) + ": " + what + "\n");
    }

    // Tabs in quoted scalars, comments and after a ':' before a plain
    // scalar, with a '?' in the document, are no trouble.
    const std::string fine =
        "# libinput record?\t\nversion: 1\nlibinput:\n  tool: \"a\t: b\"\n"
        "  tab:\t1\ndevices:\n- node: /dev/input/event7\n  evdev:\n"
        "    name: 'Touch? screen'  # size:\t10\n  events:\n  - evdev:\n"
        "    - [0, 32000, 3, 53, 150]\n";
    const tt::tool_run run = tt::run_replay({"--no-device", "--log", "/dev/null"}, fine);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, fine);
}

// libfyaml reads two escaped quotes in a row in a single-quoted scalar as
// three quotes and, when the text grows past the length it counted, leaks
// what it allocated (fuzz/regressions/yaml). The reader takes such a
// scalar's text from the document.
TEST(LibinputRecord, ReadsEscapedQuotesInARow) {
    const std::string recording =
        "devices:\n- node: /dev/input/event7\n  events:\n  - evdev:\n"
        "    - [0, 32000, 3, 53, 150]\n";
    const std::string pairs(80, '\'');
    // Two keys that differ ("x''y" and "x'''"), and a long run in a name.
    const std::string fine = "version: 1\n'x''''y': 1\n'x''''''': 2\n'a" + pairs + "': 3\n'" +
                             pairs + "b': 4\n" + recording;
    const tt::tool_run run = tt::run_replay({"--no-device", "--log", "/dev/null"}, fine);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, fine);

    const struct {
        const char* name;
        std::string text;
        std::string message;
    } cases[] = {
        {"a key given twice", "version: 1\n'x''''y': 1\n'x''''y': 2\n" + recording,
         "3: duplicate key 'x''y'"},
        {"a scalar over two lines", "version: 1\nname: 'a''''\n  b'\n" + recording,
         "2: a single-quoted scalar over several lines with two escaped quotes in a row (''''), "
         "which the YAML parser misreads"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const tt::tool_run refused = tt::run_replay({"--log", "/dev/null"}, c.text);
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(refused.err, "quillon-replay: <stdin>:" + c.message + "\n");
    }
}

// libfyaml counts the text of a quoted scalar over lines that end in a CR
// and a CR LF shorter than it makes it; fy_token_get_text then cut the
// text and leaked what it allocated, which failed the run under the
// sanitizers (fuzz/regressions/yaml). The text comes through the token's
// iterator instead, and the document is refused for what it is.
TEST(LibinputRecord, ReadsAQuotedScalarOverLinesEndingInCR) {
    std::string text = "---\n'x";
    for (int k = 0; k < 40; ++k) {
        text += "\r\r\n";
    }
    text += "'\n";
    const tt::tool_run run = tt::run_replay({"--log", "/dev/null"}, text);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(
        run.err,
        "quillon-replay: <stdin>:1: not a libinput recording: the document is not a mapping\n");
}

// An error at a token that spans lines of long runs of tabs: libfyaml
// overran a buffer on its stack while laying out the lines of its
// message, and the tool died by the signal (fuzz/regressions/yaml). The
// parser's message comes with its line as for any other error.
TEST(LibinputRecord, ReportsAnErrorAtLinesOfTabs) {
    const std::string text = "version: 1\nde7ver   27ver  " + std::string(38, '\t') + "00: XX\n " +
                             std::string(89, '\t') + "0, 000,0\ten:";
    const tt::tool_run run = tt::run_replay_bounded({"--log", "/dev/null"}, text, 60);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "quillon-replay: <stdin>:2: YAML: invalid multiline plain key\n");
}

// Characters of two to four bytes come out as they went in, wherever the
// parser's reads cut them.
TEST(LibinputRecord, KeepsCharactersOfSeveralBytesAcrossReads) {
    std::string comment = "# ";
    for (int k = 0; k < 30000; ++k) {
        comment += "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";
    }
    const std::string text = "version: 1\n" + comment + "\ndevices:\n- node: \xc3\xa9\n" + comment +
                             "\n  events:\n  - evdev:\n    - [0, 32000, 3, 53, 150]\n";
    const tt::tool_run run = tt::run_replay({"--no-device", "--log", "/dev/null"}, text);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out == text) << run.out.size() << " bytes out of " << text.size();
}

namespace {

// Writes every value back as `value`, and keeps what the replay writes.
class widening_sink : public replay::document_sink {
public:
    explicit widening_sink(int32_t value) : value_(value) {}
    int32_t on_event(const replay::document_event& event) override {
        values.push_back(event.value);
        return value_;
    }
    bool write(std::string_view text) override {
        written.append(text);
        return true;
    }
    std::vector<int32_t> values;
    std::string written;

private:
    int32_t value_;
};

}  // namespace

// A value written back wider takes blanks before it only where no token
// needs them: an anchor, a tag (even one that ends in a bracket) or a dash
// keeps one blank before the value, and a line's indentation stays whole
// (fuzz/regressions/yaml), so the document still reads, with the new value.
TEST(LibinputRecord, WiderValueKeepsTheBlankAfterAnAnchorOrTag) {
    if (replay::libinput_yaml_form.replay == nullptr) {
        GTEST_SKIP() << "no libfyaml in this build";
    }
    const std::string head = "version: 1\ndevices:\n- events:\n  - evdev:\n";
    const struct {
        const char* event;    // the event's line
        const char* written;  // it written back with 256
    } cases[] = {
        {"    - [0, 590000, 3, 53, &b  0]", "    - [0, 590000, 3, 53, &b 256]"},
        {"    - [0, 590000, 3, 53, &b 0]", "    - [0, 590000, 3, 53, &b 256]"},
        {"    - [0, 590000, 3, 53, !!int   7]", "    - [0, 590000, 3, 53, !!int 256]"},
        {"    - [0, 590000, 3, 53, !in(([ 0]", "    - [0, 590000, 3, 53, !in(([ 256]"},
        {"    - [0, 590000, 3, 53,   7]", "    - [0, 590000, 3, 53, 256]"},
        // The blanks of a line's indentation stay: the next line of a flow
        // sequence must stand right of the "- " it is in.
        {"    - [0, 590000, 3, 53,\n       7]", "    - [0, 590000, 3, 53,\n       256]"},
        {"    - [0, 9000, 3, 53, #x9a]\n     0]", "    - [0, 9000, 3, 53, #x9a]\n     256]"},
        {"    - - 0\n      - 590000\n      - 3\n      - 53\n      -   7",
         "    - - 0\n      - 590000\n      - 3\n      - 53\n      - 256"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        std::istringstream in(head + c.event + "\n");
        widening_sink wide(256);
        long line = 0;
        std::string error;
        ASSERT_EQ(replay::libinput_yaml_form.replay(in, wide, line, error),
                  replay::document_status::ok)
            << line << ": " << error;
        EXPECT_EQ(wide.written, head + c.written + "\n");
        // The written document reads back, with the new value.
        std::istringstream again(wide.written);
        widening_sink same(256);
        ASSERT_EQ(replay::libinput_yaml_form.replay(again, same, line, error),
                  replay::document_status::ok)
            << line << ": " << error;
        EXPECT_EQ(same.values, std::vector<int32_t>{256});
    }
}

// getevent's lines about the devices, before the events, are skipped.
TEST(GeteventHeader, DeviceLinesAreSkipped) {
    const std::string events =
        "[   52032.679748] /dev/input/event2: 0003 0035 000001a9\n"
        "[   52032.679779] /dev/input/event2: 0000 0000 00000000\n";
    const std::string header =
        "add device 1: /dev/input/event4\n"
        "  name:     \"gpio-keys\"\n"
        "could not get driver version for /dev/input/mice, Not a typewriter\n"
        "add device 2: /dev/input/event2\n"
        "  name:     \"touch panel\"\n";
    const tt::tool_run run = tt::run_replay({"--log", "/dev/null"}, header + events);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, events);
}

struct bad_recording {
    const char* name;
    const char* text;
    const char* message;  // what standard error holds
};

class BadRecording : public testing::TestWithParam<bad_recording> {};

TEST_P(BadRecording, StopsWithTheLineAndWhatIsWrong) {
    const tt::tool_run run = tt::run_replay({"--log", "/dev/null"}, GetParam().text);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, BadRecording,
    testing::Values(
        bad_recording{"EvemuTruncated", "# EVEMU 1.3\nE: 0.000001 0003 0035\n",
                      "quillon-replay: <stdin>:2: truncated evemu event line: 3 of 4 fields\n"},
        bad_recording{"EvemuHexValue", "N: x\nE: 0.000001 0003 0035 01a9\n",
                      "quillon-replay: <stdin>:2: bad value '01a9': want a decimal integer\n"},
        bad_recording{"EvemuWideType", "N: x\nE: 0.000001 00003 0035 0001\n",
                      "quillon-replay: <stdin>:2: bad type '00003': want four hexadecimal "
                      "digits\n"},
        bad_recording{"EvemuTextAfterValue", "N: x\nE: 0.000001 0003 0035 0001 7\n",
                      "quillon-replay: <stdin>:2: text after the value: '7'\n"},
        bad_recording{"EvemuValueRange", "N: x\nE: 0.000001 0003 0035 2147483648\n",
                      "quillon-replay: <stdin>:2: value '2147483648' out of the 32-bit "
                      "range\n"},
        bad_recording{"EvemuStrangeLine", "# EVEMU 1.3\nE: 0.000001 0000 0000 0000\nX: 1\n",
                      "quillon-replay: <stdin>:3: not a line of an evemu recording: 'X: 1'\n"},
        bad_recording{"YamlNoDevices", "version: 1\nndevices: 1\n",
                      "quillon-replay: <stdin>:1: not a libinput recording: no devices: list\n"},
        bad_recording{"YamlShortEvent",
                      "version: 1\ndevices:\n- events:\n  - evdev:\n    - [0, 0, 3, 53]\n",
                      "quillon-replay: <stdin>:5: an evdev event is [SEC, USEC, TYPE, CODE, "
                      "VALUE]\n"},
        bad_recording{"YamlBadCode",
                      "version: 1\ndevices:\n- events:\n  - evdev:\n    - [0, 0, 3, 65536, 1]\n",
                      "quillon-replay: <stdin>:5: bad code '65536': want a decimal integer "
                      "from 0 to 65535\n"},
        bad_recording{
            "YamlSyntax", "version: 1\ndevices: [\n",
            "quillon-replay: <stdin>:3: YAML: flow sequence without a closing bracket\n"}),
    [](const testing::TestParamInfo<bad_recording>& info) { return info.param.name; });
