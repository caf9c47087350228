/*
 * Turns the command line into an options record, or into a refusal with a message. parse_args has
 * cli::read_all go through the words with one table of options, handing options to apply and INPUT
 * to a second callback; both write straight into the caller's record. The two compare options also
 * pull further words from the same reader, which is why the reading struct carries it. Rules that
 * involve several options wait until the last word is read, so that their order on the command
 * line does not matter. The same table supplies the option list of the help.
 */
#include "replay/args.h"

#include <iterator>
#include <string_view>

#include "cli/reader.h"
#include "forms/logcat_format.h"
#include "forms/numbers.h"

namespace replay {

const char usage_synopsis[] =
    "usage: quillon-replay [--params FILE | --no-device | --ioctl-error] [--prop NAME=VALUE]...\n"
    "                      [--zephyr-level N] [--trace] [--log FILE] [--log-format FORM]\n"
    "                      [--device PATH|NAME|N] [--stats] [--report FILE.html]\n"
    "                      [--export FILE.csv] [--stats-json FILE]"
    " [--reference FILTER[:PARAMS]]...\n"
    "                      [--compare PARAMS_A PARAMS_B... | --compare-levels N M...]\n"
    "                      [--progress | --no-progress] [--copy-limit SIZE] [INPUT]\n"
    "       quillon-replay --check-log CAPTURE\n"
    "       quillon-replay --help | --version\n";

namespace {

// The first two lines carry on the synopsis's list of forms, so help_text joins the two texts with
// nothing between them.
const char usage_intro[] =
    "       quillon-replay --fit-panel REC [--density PX_PER_CM]\n"
    "       quillon-replay --simulate MODEL [--seed N] --truth-out FILE [--human-strokes FILE]\n"
    "Runs a recording (INPUT, or standard input) through libquillon event by event and\n"
    "writes it back with the library's values, in its own form: getevent -t or -lt,\n"
    "evemu-record, or libinput record YAML (told from the content).\n";

// An id ties a row of the table to its case in apply: the reader hands it back as the item's id.
enum id {
    params,
    no_device,
    ioctl_error,
    prop,
    zephyr_level,
    trace,
    log,
    log_format,
    device,
    stats,
    report,
    export_frames,
    stats_json,
    reference,
    compare,
    compare_levels,
    progress,
    no_progress,
    copy_limit,
    check_log,
    truth,
    latency,
    panel,
    still_threshold,
    fit_panel,
    density,
    simulate,
    seed,
    truth_out,
    human_strokes,
    help,
    version,
};

using cli::takes;

// Read by both the parser and the help, so a row changed here changes both. A row with a null help
// text is described in a neighbour's: no-progress under progress, and seed, truth-out and
// human-strokes under simulate.
const cli::option table[] = {
    // The three device options refuse each other, a second --params too.
    {params, "params", takes::value, "FILE",
     "device record: 17 integers (enable, density, 3 weight rows, 3 thresholds)", cli::repeatable},
    {no_device, "no-device", takes::nothing, nullptr, "/dev/touch cannot be opened"},
    {ioctl_error, "ioctl-error", takes::nothing, nullptr,
     "the parameter ioctl of /dev/touch fails"},
    {prop, "prop", takes::value, "NAME=VALUE",
     "set a system property (for example ro.hardware=qh2284)", cli::repeatable},
    {zephyr_level, "zephyr-level", takes::value, "N",
     "call setZephyrLevel(N) before the first event"},
    {trace, "trace", takes::nothing, nullptr, "call setQuillonLogEnable(1) before the first event"},
    // Its empty name is refused after a second --log.
    {log, "log", takes::value, "FILE",
     "write the library's messages to FILE (default: standard error)\n"
     "as 'E/Quillon: text', the priority, the tag and the text"},
    {log_format, "log-format", takes::value, "FORM[,MODIFIER...]",
     "write them as logcat -v FORM does instead: brief,\n"
     "process, tag, thread, raw, time, threadtime or long, with color,\n"
     "usec, nsec, printable, year, zone, epoch, monotonic, uid; each\n"
     "message at the time of its event (UTC), process 1234, thread 1290"},
    {device, "device", takes::value, "D",
     "in a getevent recording of several devices, replay device D (its\n"
     "path, name or number) through the library; default: the one with\n"
     "ABS_MT_POSITION_X; the other devices' events pass unchanged",
     0, "a path, name or number"},
    {stats, "stats", takes::nothing, nullptr,
     "print the quality figures on standard error after the replay"},
    {report, "report", takes::value, "FILE",
     "write a self-contained HTML page with the strokes and the figures", 0, "a file name"},
    {export_frames, "export", takes::value, "FILE",
     "write every frame of every run as CSV (docs/workbench.md)", 0, "a file name"},
    {stats_json, "stats-json", takes::value, "FILE",
     "write every figure of every run, with its settings, as JSON", 0, "a file name"},
    {reference, "reference", takes::value,
     "one-euro[:MINCUTOFF,BETA,DCUTOFF] | kalman[:ACCEL,MEASURE,SPEED0,LATENCY] | linear[:LATENCY]",
     "\nrun a textbook filter on the recording's raw strokes as one more\n"
     "run (defaults: one-euro:1,0.007,1, kalman:0.02,1,5,20 and linear:20)",
     cli::repeatable, "a filter"},
    // --compare and --compare-levels refuse each other, and a second one.
    {compare, "compare", takes::words, "A B...",
     "replay once per params file (two or more), with its device\n"
     "record, and set the runs side by side in the figures and the\n"
     "report; a last name at the end of the command line is INPUT\n"
     "(give '-' or another option after the files to read stdin)",
     cli::repeatable},
    {compare_levels, "compare-levels", takes::words, "N M...",
     "the same with prediction levels (setZephyrLevel)", cli::repeatable},
    {progress, "progress", takes::nothing, nullptr,
     "show the progress line on standard error (--no-progress: never;\n"
     "default: when standard error is a terminal, after a second)"},
    {no_progress, "no-progress", takes::nothing, nullptr, nullptr},
    {copy_limit, "copy-limit", takes::value, "SIZE",
     "the most bytes the workbench copies of an input that is not a\n"
     "regular file (a pipe), in bytes or with K, M or G (default 1G)"},
    {check_log, "check-log", takes::value, "CAPTURE",
     "rebuild the events from a device's adb logcat capture of the\n"
     "library's traces, replay them and compare every message with the\n"
     "device's: the first difference, or \"agrees: N events, M messages\"",
     0, "a file name"},
    {truth, "truth", takes::value, "FILE",
     "with the workbench, figures against the true path of a truth CSV\n"
     "(sec,usec,x,y): at rest, moving, prediction, with verdicts",
     0, "a value"},
    {latency, "latency", takes::value, "MS",
     "with the workbench, score every run against the finger MS later,\n"
     "beside no prediction and the raw input, the best marked (default:\n"
     "the latency of the highest level compared)",
     0, "a value"},
    {panel, "panel", takes::value, "MODEL",
     "with the workbench, a finger is still within 6 sigma of the panel\n"
     "model's still noise (at least 0.05 cm; default: of the noise fitted\n"
     "to the recording)",
     0, "a value"},
    {still_threshold, "still-threshold", takes::value, "CM",
     "with the workbench, a finger is still while its raw x and y each\n"
     "stay within CM (instead of the range fitted to the recording)",
     0, "a value"},
    {fit_panel, "fit-panel", takes::value, "REC",
     "fit a panel model (timing, noise at rest and moving, step, density)\n"
     "to a recording and write it as JSON on standard output",
     0, "a value"},
    {density, "density", takes::value, "D",
     "px/cm for --fit-panel and the workbench's figures when the recording\n"
     "gives no resolution (default 146, the device record's, with a warning)",
     0, "a value"},
    {simulate, "simulate", takes::value, "MODEL",
     "write a synthetic getevent recording of every kind of stroke from a\n"
     "panel model on standard output, its true path to --truth-out FILE;\n"
     "--seed N (default 1), --human-strokes FILE adds human paths",
     0, "a value"},
    {seed, "seed", takes::value, nullptr, nullptr, 0, "a value"},
    {truth_out, "truth-out", takes::value, nullptr, nullptr, 0, "a value"},
    {human_strokes, "human-strokes", takes::value, nullptr, nullptr, 0, "a value"},
    cli::paragraph(
        "INPUT may also be such a capture: its rebuilt events are replayed, and the figures take\n"
        "the device's output from its output traces.\n"
        "Lines '#! setQuillonLogEnable N', '#! setZephyrLevel N' and\n"
        "'#! setQuillonPara PHASE POINTCOUNT VELOCITY WEIGHTS' in the recording call\n"
        "those entry points at their place in the stream (see tools/replay/README.md)."),
    {help, "help", takes::nothing, nullptr, "this text", 0, nullptr, 'h'},
    {version, "version", takes::nothing, nullptr, "print the library's version string and exit"},
    cli::paragraph("More: man quillon-replay; tools/replay/README.md and docs/workbench.md, "
                   "installed\n"
                   "under PREFIX/share/doc/quillon/ in the source tree's layout."),
};

constexpr size_t help_column = 20;

// Bytes, or a number of KiB, MiB or GiB with K, M or G; at least 1.
bool parse_size(std::string_view text, unsigned long long& size) {
    unsigned long long scale = 1;
    // The suffix has to come off before the digit loop, which refuses whatever is not a digit. So
    // "64k", "64KB" and "1.5G" fail, and a lone "K" leaves an empty text that is refused next.
    if (!text.empty() && (text.back() == 'K' || text.back() == 'M' || text.back() == 'G')) {
        scale = text.back() == 'K' ? 1ull << 10 : text.back() == 'M' ? 1ull << 20 : 1ull << 30;
        text.remove_suffix(1);
    }
    if (text.empty() || text.size() > 12) {
        return false;
    }
    unsigned long long number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        number = number * 10 + static_cast<unsigned long long>(c - '0');
    }
    // "64K" gives 64 * 1024 = 65536. A zero is stored as well but returns false, so the caller has
    // to go by the result and not by size.
    size = number * scale;
    return size > 0;
}

bool choose_device(options& parsed, device_choice choice, std::string& error) {
    // default_record stands for "none chosen yet", so a second call fails even with the same
    // choice. This is what refuses a second --params, which the table lets through as repeatable.
    if (parsed.device != device_choice::default_record) {
        error = "give at most one of --params, --no-device and --ioctl-error";
        return false;
    }
    parsed.device = choice;
    return true;
}

// What the words of one command line leave behind beyond the options.
struct reading {
    // Both references point at what parse_args holds, so a reading must not outlive that call.
    options& parsed;
    cli::reader& words;
    // A flag of its own, not a test for an empty input_path, so that an INPUT given as an empty
    // word still counts as given.
    bool input_given = false;
    bool compare_at_end = false;  // the params files of --compare ran to the end
};

// The params files run up to the next word that starts with '-'.
bool read_compare_params(reading& r, std::string& error) {
    // A lone "-" ends the list too and is left for the reader, which is how "--compare A B -"
    // names standard input. An empty word does not start with '-', so it enters the loop and gets
    // its own message. The number of files is not checked here, because the last one may turn out
    // to be INPUT; parse_args settles that first and check_together counts afterwards.
    while (r.words.peek() != nullptr && r.words.peek()[0] != '-') {
        const char* file = r.words.take();
        if (file[0] == '\0') {
            error = "--compare needs params files, got an empty name";
            return false;
        }
        r.parsed.compare_params.emplace_back(file);
    }
    // Null means that no word is left, so the last name taken could be the recording. parse_args
    // needs this to tell "--compare A B INPUT" from a list that another option ended.
    r.compare_at_end = r.words.peek() == nullptr;
    return true;
}

// The levels run up to the next word that is no integer ("-1" is one).
bool read_compare_levels(reading& r, std::string& error) {
    int32_t level = 0;
    // Each word is tested with peek and taken only once it has parsed, so the word that ends the
    // list stays for the reader. In "--compare-levels 1 2 rec.txt" the levels are 1 and 2, and
    // rec.txt is read next as INPUT.
    while (r.words.peek() != nullptr && parse_int32(r.words.peek(), level) == number_status::ok) {
        r.parsed.compare_levels.push_back(level);
        r.words.take();
    }
    // The count can be checked at once, unlike that of --compare: no level is ever moved to INPUT
    // later.
    if (r.parsed.compare_levels.size() < 2) {
        error = "--compare-levels needs at least two 32-bit decimal integers";
        return false;
    }
    return true;
}

// One option of the table with its value; false with the message.
bool apply(reading& r, int which, const std::string& value, std::string& error) {
    options& parsed = r.parsed;
    switch (which) {
        case params:
            // The choice comes first, so a refused second --params leaves the first path in place.
            // An empty name passes here and is caught in check_together.
            if (!choose_device(parsed, device_choice::params_file, error)) return false;
            parsed.params_path = value;
            return true;
        case no_device: return choose_device(parsed, device_choice::no_device, error);
        case ioctl_error: return choose_device(parsed, device_choice::ioctl_error, error);
        case prop: {
            // Splits at the first '=', so the value may hold more of them or be empty: "a=b=c"
            // sets a to "b=c" and "a=" sets a to "". Only an empty name is refused. Repeated
            // options are kept in the order given.
            const size_t equals = value.find('=');
            if (equals == std::string::npos || equals == 0) {
                error = "--prop needs NAME=VALUE, got " + quoted(value);
                return false;
            }
            parsed.properties.emplace_back(value.substr(0, equals), value.substr(equals + 1));
            return true;
        }
        case zephyr_level:
            if (parse_int32(value, parsed.zephyr_level) != number_status::ok) {
                error = "--zephyr-level needs a 32-bit decimal integer, got " + quoted(value);
                return false;
            }
            // The flag records that a level was given, since the number alone cannot show it;
            // check_together needs that for --check-log and --compare-levels.
            parsed.zephyr_level_given = true;
            return true;
        case trace: parsed.trace = true; return true;
        case log:
            // check_together reads an empty log_path as no --log at all, so an empty name must not
            // be stored.
            if (value.empty()) {
                error = "--log needs a file name";
                return false;
            }
            parsed.log_path = value;
            return true;
        case log_format: {
            std::string why;
            // The parser's reason goes into a string of its own, so that the option's name can be
            // put before it.
            if (!parse_logcat_style(value, parsed.log_format, why)) {
                error = "--log-format: " + why;
                return false;
            }
            parsed.log_format_given = true;
            return true;
        }
        case device: parsed.input_device = value; return true;
        case stats: parsed.stats = true; return true;
        case report: parsed.report_path = value; return true;
        case export_frames: parsed.export_path = value; return true;
        case stats_json: parsed.stats_json_path = value; return true;
        // Its filter and numbers are checked with the workbench's runs.
        case reference: parsed.references.push_back(value); return true;
        case compare:
        case compare_levels:
            // Both options share this one field, so the second of any two is refused here, whether
            // it is the same option or the other. Each list is therefore filled by a single
            // option.
            if (parsed.compare != compare_choice::none) {
                error = "give one --compare or --compare-levels";
                return false;
            }
            if (which == compare) {
                parsed.compare = compare_choice::params;
                return read_compare_params(r, error);
            }
            parsed.compare = compare_choice::levels;
            return read_compare_levels(r, error);
        // The two progress options write the same field, so the later one decides.
        case progress: parsed.progress = progress_choice::always; return true;
        case no_progress: parsed.progress = progress_choice::never; return true;
        case copy_limit:
            if (!parse_size(value, parsed.copy_limit)) {
                error =
                    "--copy-limit needs a size in bytes (or with K, M or G), got " + quoted(value);
                return false;
            }
            return true;
        case check_log: parsed.check_log_path = value; return true;
        case truth: parsed.truth_path = value; return true;
        case latency: {
            float ms = 0;
            // !(ms > 0) is not the same as ms <= 0: it is also true for a NaN, which would pass
            // the plain comparison. The upper end is included, so 1000 is accepted and 1000.5 is
            // not.
            if (parse_float(value, ms) != number_status::ok || !(ms > 0) || ms > 1000) {
                error = "--latency needs milliseconds above 0 (at most 1000), got " + quoted(value);
                return false;
            }
            parsed.common_latency_ms = static_cast<double>(ms);
            return true;
        }
        case panel: parsed.panel_path = value; return true;
        case still_threshold: {
            float cm = 0;
            // The same form of test as for --latency, with 100 cm as the highest value accepted.
            if (parse_float(value, cm) != number_status::ok || !(cm > 0) || cm > 100) {
                error = "--still-threshold needs centimetres above 0 (at most 100), got " +
                        quoted(value);
                return false;
            }
            parsed.still_threshold_cm = static_cast<double>(cm);
            return true;
        }
        case fit_panel: parsed.fit_panel_path = value; return true;
        // Nothing is refused at this point. The text is kept whatever it says, while the number is
        // set only when it parses and lies above 0 and up to 100000; otherwise density_px_per_cm
        // keeps the value it had.
        case density: {
            parsed.density = value;
            float d = 0;
            if (parse_float(value, d) == number_status::ok && d > 0 && d <= 100000) {
                parsed.density_px_per_cm = static_cast<double>(d);
            }
            return true;
        }
        case simulate: parsed.simulate_path = value; return true;
        case seed: parsed.seed = value; return true;
        case truth_out: parsed.truth_out_path = value; return true;
        case human_strokes: parsed.human_strokes_path = value; return true;
        case help: parsed.help = true; return true;
        case version: parsed.version = true; return true;
    }
    // Every id of the enum returns from its case above. A new id without a case would end up here
    // and be accepted with no effect.
    return true;
}

// What the options ask for together; false with the message.
bool check_together(const reading& r, std::string& error) {
    const options& parsed = r.parsed;
    // By now parse_args has moved a trailing INPUT out of the list, so this counts params files
    // only.
    if (parsed.compare == compare_choice::params && parsed.compare_params.size() < 2) {
        error = "--compare needs at least two params files";
        return false;
    }
    // An empty path means that --check-log was not given. Options that are not in this list, such
    // as --progress or --latency, pass this test.
    if (!parsed.check_log_path.empty() &&
        (r.input_given || !parsed.log_path.empty() || parsed.log_format_given ||
         parsed.device != device_choice::default_record || !parsed.properties.empty() ||
         parsed.zephyr_level_given || parsed.trace || parsed.stats || !parsed.report_path.empty() ||
         !parsed.export_path.empty() || !parsed.stats_json_path.empty() ||
         !parsed.references.empty() || !parsed.input_device.empty() ||
         parsed.compare != compare_choice::none)) {
        error =
            "--check-log takes the device, the platform and the calls from the capture: "
            "give it alone";
        return false;
    }
    // Only the comparison of params files clashes with the device options. --compare-levels may go
    // with --params, as its runs differ in level and not in device record.
    if (parsed.compare == compare_choice::params &&
        parsed.device != device_choice::default_record) {
        error =
            "--compare chooses the device records: give no --params, --no-device or "
            "--ioctl-error with it";
        return false;
    }
    // The mirror of the rule above: --compare together with --zephyr-level is let through, since
    // there the level is not what the runs vary.
    if (parsed.compare == compare_choice::levels && parsed.zephyr_level_given) {
        error = "--compare-levels chooses the prediction levels: give no --zephyr-level with it";
        return false;
    }
    // Tested last, so an empty --params next to --compare or --check-log is reported as the
    // conflict and not as a missing name.
    if (parsed.device == device_choice::params_file && parsed.params_path.empty()) {
        error = "--params needs a file name";
        return false;
    }
    return true;
}

}  // namespace

std::string help_text() {
    return std::string(usage_synopsis) + usage_intro +
           cli::help_text(table, std::size(table), help_column);
}

// Expects a record with its default values, because a device or compare choice already in it reads
// as an earlier option. On false, parsed keeps what the words before the refusal stored, so it is
// not to be used.
bool parse_args(int argc, const char* const argv[], options& parsed, cli::refusal& why) {
    cli::reader words(argc, argv, table, std::size(table));
    // Refers to the same reader that read_all goes through, so words taken by the compare options
    // are not seen a second time.
    reading r{parsed, words};
    const auto option = [&](const cli::item& got, std::string& error) {
        // An option without a value has a null pointer here, and a std::string must not be built
        // from null.
        return apply(r, got.id, got.value != nullptr ? got.value : "", error);
    };
    const auto operand = [&](const char* word, std::string& error) {
        if (r.input_given) {
            error = "more than one INPUT: " + quoted(word);
            return false;
        }
        parsed.input_path = word;
        r.input_given = true;
        return true;
    };
    if (!cli::read_all(words, option, operand, why)) {
        return false;
    }
    // Needs more than two names, so the move always leaves at least two to compare. "--compare A B
    // C" compares A and B on the recording C, while "--compare A B" keeps both as params files and
    // names no INPUT. If INPUT was given before the option, all three names stay params files.
    if (parsed.compare == compare_choice::params && !r.input_given && r.compare_at_end &&
        parsed.compare_params.size() > 2) {
        // "--compare A B INPUT": the last name is the recording.
        parsed.input_path = parsed.compare_params.back();
        parsed.compare_params.pop_back();
    }
    // Has to follow the move above: before it, the recording would still count as a params file.
    return check_together(r, why.message);
}

}  // namespace replay
