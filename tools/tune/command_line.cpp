/*
 * Turns the arguments of quillon-tune into a tune_options, or into a refusal with a message. One
 * table of options serves both the help text and the reading: the reader matches words against it,
 * and each match comes back as an id that is converted and stored in its field. Checks within one
 * option run as it is read, while checks between options wait until all words are in, because
 * options and recordings may come in any order. The file lists of --holdout and --truth are pulled
 * from the same reader in the middle of its walk, so that reader is shared state.
 */
#include "tune/command_line.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include "cli/reader.h"
#include "forms/numbers.h"

namespace tune {

// Declared extern in the header, which gives this const array external linkage, so that the usage
// lines can be shown without the rest of the help.
const char usage_synopsis[] =
    "usage: quillon-tune [--output FILE] [--budget SECONDS] [--max-runs N]\n"
    "                    [--holdout FILES... [--patience N]] [--report FILE.html]\n"
    "                    [--params FILE]\n"
    "                    [--objective truth|recording] [--rest-target R]\n"
    "                    [--allow-overshoot] [--latency MS] [--truth FILES...]\n"
    "                    [--jitter-target R | --weights jitter=A,lag=B,error=C]\n"
    "                    [--level N] [--levels N,M,...] [--seed N] [--search-density]\n"
    "                    [--device D] [--jobs N] [--progress | --no-progress]\n"
    "                    RECORDING...\n"
    "       quillon-tune --help | --version\n";

namespace {

// The numbers in this prose and in the table's help are typed copies. 1500, 4000, the latency of
// 20 and the patience of 10 are set in command_line.h and the floor of 100 in parse_command_line,
// so a default changed there has to be changed in the text too.
const char usage_intro[] =
    "Searches the device record (weight rows and speed thresholds; the pixel density\n"
    "stays) for the recordings given, replaying each candidate through libquillon.\n"
    "By default it fits a panel model to each recording, simulates a seeded suite\n"
    "of strokes on it and scores every candidate against their true path: the\n"
    "output's distance from the resting finger within R of the start's (R = 0.8),\n"
    "then the least added lag, with added lag and overshoot no worse than the\n"
    "start's; another seed's strokes are held out, and the record chosen is the\n"
    "knee of the front on them. --objective recording ranks by the recordings'\n"
    "own jitter and lag instead. It measures a fixed number of records, so that\n"
    "a seed gives the same result on any machine.\n";

// Ties a row of the table to its case in apply(). The enum is unscoped, so its values pass as the
// plain int that apply() switches on. The objective's entry is objective_option because an
// enumerator called objective would hide the type of that name, which parse_weights takes.
enum id {
    output,
    budget,
    max_runs,
    holdout,
    report,
    params,
    jitter_target,
    weights,
    level,
    levels,
    seed,
    search_density,
    device,
    patience,
    jobs,
    progress,
    no_progress,
    help,
    version,
    objective_option,
    rest_target,
    allow_overshoot,
    latency,
    truth,
};

using cli::takes;

// A new option needs an enumerator, a row here and a case in apply(). Rows with takes::words have
// their files collected by apply() itself, and as these are repeatable, a second --holdout or
// --truth adds to the first list. The row of --no-progress has no help of its own because
// --progress describes it.
const cli::option table[] = {
    {output, "output", takes::value, "FILE",
     "write the best record as a params file (17 integers); '-':\n"
     "standard output, the summary then going to standard error"},
    {budget, "budget", takes::value, "SECONDS",
     "a cap on the search's time (default 0: none); a search it cuts\n"
     "short depends on the machine's speed, which the summary says"},
    {max_runs, "max-runs", takes::value, "N",
     "measure at most N records, the start included (default: on\n"
     "truth 1500 / the recordings' count, at least 100; 4000 with\n"
     "--objective recording)"},
    {objective_option, "objective", takes::value, "truth|recording",
     "score on simulated strokes against their true path (truth,\n"
     "the default) or on the recordings' own figures (recording)"},
    {rest_target, "rest-target", takes::value, "R",
     "the truth objective's target: the output's RMS distance from\n"
     "the resting finger at most R times the start's (default 0.8)"},
    {allow_overshoot, "allow-overshoot", takes::nothing, nullptr,
     "let the truth objective's records overshoot at lift-off and at\n"
     "stops more than the start does"},
    {latency, "latency", takes::value, "MS",
     "the device's latency: each prediction level's error against\n"
     "the finger MS later, beside no prediction (default 20)"},
    {truth, "truth", takes::words, "FILES...",
     "the true path of each recording (a truth CSV each, in the\n"
     "recordings' order): score on them directly, no simulation",
     cli::repeatable},
    {holdout, "holdout", takes::words, "FILES...",
     "recordings unseen by the search (the files up to the next\n"
     "option): each new best is measured on them too, and the result\n"
     "is the record best on them",
     cli::repeatable},
    {patience, "patience", takes::value, "N",
     "with --holdout, stop once N new bests in a row did worse on\n"
     "the held-out recordings than the one chosen (default 10)"},
    {report, "report", takes::value, "FILE.html",
     "write a page with the trade-off of every record tried and\n"
     "the strokes of start and best; '-': standard output (one of\n"
     "--output and --report may take it)"},
    {params, "params", takes::value, "FILE",
     "start from this record ('-': standard input; default: 1 146\n"
     "10 20 30 40 10 10 20 60 0 10 20 70 10 30 40)"},
    {jitter_target, "jitter-target", takes::value, "R",
     "the jitter bound of the default objective"},
    {weights, "weights", takes::value, "...",
     "minimise A x jitter output/raw + B x |lag| (ms) + C x\n"
     "prediction error (px) instead; weights left out are 0"},
    {level, "level", takes::value, "N",
     "prediction level of the search (setZephyrLevel; default 0, off)"},
    {levels, "levels", takes::value, "N,M,...",
     "levels at which start and best are compared (default 0,1,2,3)"},
    {seed, "seed", takes::value, "N", "seed of the random restarts (default 1)"},
    {search_density, "search-density", takes::nothing, nullptr,
     "search the pixel density too (the figures keep the start's)"},
    {device, "device", takes::value, "D",
     "in a getevent recording of several devices, tune device D (its\n"
     "path, name or number), as quillon-replay --device; default: the\n"
     "one with ABS_MT_POSITION_X"},
    {jobs, "jobs", takes::value, "N", "runs at a time (default: one per processor)"},
    {progress, "progress", takes::nothing, nullptr,
     "show the progress line (--no-progress: never; default:\n"
     "when standard error is a terminal)"},
    {no_progress, "no-progress", takes::nothing, nullptr, nullptr},
    {help, "help", takes::nothing, nullptr, nullptr, 0, nullptr, 'h'},
    {version, "version", takes::nothing, nullptr, "print the library's version string and exit"},
    cli::paragraph("More: man quillon-tune; tools/tune/README.md and docs/workbench.md, installed\n"
                   "under PREFIX/share/doc/quillon/ in the source tree's layout."),
};

constexpr size_t help_column = 22;

// Takes the text only when strtod uses all of it and the result is finite: "20" passes, "20ms"
// stops at the m and is refused, as are "inf" and "nan". `value` is written even when the answer
// is false. The range is left to the callers.
bool parse_real(const std::string& text, double& value) {
    // For an empty text strtod leaves `end` at the start, which is also the end of the text, so
    // the last test would accept it as 0.
    if (text.empty()) return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old value would
    // refuse a good number.
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && end == text.c_str() + text.size() && std::isfinite(value);
}

// Reads a decimal count without sign or leading space. A number too large for the type sets errno
// to ERANGE and is refused, not clamped.
bool parse_count(const std::string& text, unsigned long long& value) {
    // strtoull itself skips spaces and accepts a sign, turning "-1" into the largest value there
    // is, so the first character must be a digit.
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text.c_str(), &end, 10);
    return errno == 0 && end == text.c_str() + text.size();
}

// Used by --level and by each item of --levels, which keeps the two options to the same range, 0
// to 3.
bool parse_level(const std::string& text, int32_t& level) {
    return replay::parse_int32(text, level) == replay::number_status::ok && level >= 0 &&
           level <= 3;
}

// Replaces the default list with the one given, keeping its order. "0,2" gives "0", then from
// position 2 finds no further comma and takes "2" as the last item. On a refusal the items read so
// far stay in `levels`.
bool parse_levels(const std::string& text, std::vector<int32_t>& levels) {
    levels.clear();
    size_t at = 0;
    for (;;) {
        const size_t comma = text.find(',', at);
        int32_t level = 0;
        // Without a further comma, `comma - at` is a huge count, which substr cuts off at the end
        // of the text.
        if (!parse_level(text.substr(at, comma - at), level)) return false;
        // A plain scan will do: with levels distinct and from 0 to 3, the list never holds more
        // than four.
        for (int32_t l : levels) {
            if (l == level) return false;
        }
        levels.push_back(level);
        if (comma == std::string::npos) return true;
        at = comma + 1;
    }
}

bool parse_weights(const std::string& text, objective& goal, std::string& error) {
    goal.weighted = true;
    goal.jitter_weight = goal.lag_weight = goal.error_weight = 0;
    bool seen[3] = {false, false, false};
    size_t at = 0;
    for (;;) {
        const size_t comma = text.find(',', at);
        const std::string item = text.substr(at, comma - at);
        const size_t equals = item.find('=');
        const std::string name = item.substr(0, equals);
        double value = 0;
        int which = name == "jitter" ? 0 : name == "lag" ? 1 : name == "error" ? 2 : -1;
        // The order of the tests matters. A missing '=' is caught before `equals + 1` would wrap
        // round to 0, and an unknown name before its -1 could index `seen`.
        if (equals == std::string::npos || which < 0 || seen[which] ||
            !parse_real(item.substr(equals + 1), value) || value < 0) {
            error = "--weights: " + replay::quoted(item) +
                    " is not jitter=, lag= or error= with a number of 0 or more, once each";
            return false;
        }
        // The conditional expression after this yields the field itself, not a copy, so the
        // assignment stores the value in the weight that `which` selects.
        seen[which] = true;
        (which == 0   ? goal.jitter_weight
         : which == 1 ? goal.lag_weight
                      : goal.error_weight) = value;
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    // With three zeros the weighted sum would be 0 for each record and could not rank them.
    if (goal.jitter_weight == 0 && goal.lag_weight == 0 && goal.error_weight == 0) {
        error = "--weights: at least one weight must be above 0";
        return false;
    }
    return true;
}

// A recording named on the command line; standard input cannot be read
// once per candidate.
bool add_recording(std::vector<std::string>& files, std::string_view file, std::string& error) {
    // The operands, --holdout and --truth all add their files through here, so '-' and an empty
    // name are refused alike in the three lists.
    if (file == "-") {
        error = "recordings are read more than once: give files, not standard input";
        return false;
    }
    if (file.empty()) {
        error = "an empty file name";
        return false;
    }
    files.emplace_back(file);
    return true;
}

// Whether a word of the command line is written as an option.
bool option_word(std::string_view word) {
    // A lone '-' does not count as an option. In a list of files it is therefore taken as a name,
    // and add_recording() refuses it with its own message. A file whose name begins with '-' ends
    // the list unless it is written as "./-name".
    return word.size() > 1 && word[0] == '-';
}

// One option of the table with its value; false with the message.
bool apply(cli::reader& words, int which, const std::string& value, tune_options& parsed,
           std::string& error) {
    // Declared before the switch because several cases use it, and a jump to a case label may not
    // pass an initialised variable in the same scope.
    unsigned long long count = 0;
    switch (which) {
        case output: parsed.output_path = value; return true;
        case report: parsed.report_path = value; return true;
        case params: parsed.params_path = value; return true;
        // Words taken here are gone from the reader and do not come back as operands. In
        // "--holdout a b --seed 3 c" the files a and b are held out and c is a recording; without
        // an option in between, c would be held out too.
        case holdout:
            // The files up to the next option.
            while (words.peek() != nullptr && !option_word(words.peek())) {
                if (!add_recording(parsed.holdout, words.take(), error)) return false;
            }
            return true;
        case budget:
            if (!parse_real(value, parsed.budget_s) || parsed.budget_s < 0) {
                error = "--budget needs a number of seconds, 0 or more: " + replay::quoted(value);
                return false;
            }
            return true;
        case max_runs:
            // The upper bound fits even a long of 32 bits, so the cast below keeps the value.
            if (!parse_count(value, count) || count < 1 || count > 100000000) {
                error = "--max-runs needs a count from 1: " + replay::quoted(value);
                return false;
            }
            parsed.max_runs = static_cast<long>(count);
            return true;
        // Stores the bound only. That the option also selects the recording objective is settled
        // in parse_command_line, after the last word.
        case jitter_target:
            if (!parse_real(value, parsed.goal.jitter_target) || parsed.goal.jitter_target < 0) {
                error = "--jitter-target needs a ratio of 0 or more: " + replay::quoted(value);
                return false;
            }
            return true;
        case weights: return parse_weights(value, parsed.goal, error);
        case level:
            if (!parse_level(value, parsed.level)) {
                error = "--level needs a prediction level from 0 to 3: " + replay::quoted(value);
                return false;
            }
            return true;
        case levels:
            if (!parse_levels(value, parsed.levels)) {
                error = "--levels needs distinct levels from 0 to 3, separated by commas: " +
                        replay::quoted(value);
                return false;
            }
            return true;
        case seed:
            // The whole range of parse_count is allowed, 0 included.
            if (!parse_count(value, count)) {
                error = "--seed needs a number: " + replay::quoted(value);
                return false;
            }
            parsed.seed = count;
            return true;
        case jobs:
            // 0 is refused although tune_options uses it for one process per processor: that
            // default is had by leaving the option out.
            if (!parse_count(value, count) || count < 1 || count > 1024) {
                error = "--jobs needs a count from 1 to 1024: " + replay::quoted(value);
                return false;
            }
            parsed.jobs = static_cast<unsigned>(count);
            return true;
        case search_density: parsed.search_density = true; return true;
        case patience:
            if (!parse_count(value, count) || count < 1 || count > 100000000) {
                error = "--patience needs a count from 1: " + replay::quoted(value);
                return false;
            }
            parsed.patience = static_cast<long>(count);
            return true;
        case device:
            // An empty string is also the field's default, so an empty value would look the same
            // as no --device at all.
            if (value.empty()) {
                error = "--device needs a path, name or number";
                return false;
            }
            parsed.device = value;
            return true;
        // Both options write the same field, so the later one applied wins.
        case progress: parsed.progress = progress_choice::always; return true;
        case no_progress: parsed.progress = progress_choice::never; return true;
        case objective_option:
            if (value == "truth") {
                parsed.goal.kind = objective_kind::truth;
            } else if (value == "recording") {
                parsed.goal.kind = objective_kind::recording;
            } else {
                error = "--objective needs truth or recording: " + replay::quoted(value);
                return false;
            }
            return true;
        case rest_target:
            if (!parse_real(value, parsed.goal.rest_target) || parsed.goal.rest_target < 0) {
                error = "--rest-target needs a ratio of 0 or more: " + replay::quoted(value);
                return false;
            }
            return true;
        case allow_overshoot: parsed.goal.allow_overshoot = true; return true;
        case latency:
            // The range excludes 0 and includes 200: "0" is refused, "0.5" and "200" pass.
            if (!parse_real(value, parsed.latency_ms) || !(parsed.latency_ms > 0) ||
                parsed.latency_ms > 200) {
                error =
                    "--latency needs a number of ms above 0, at most 200: " + replay::quoted(value);
                return false;
            }
            return true;
        case truth:
            // Collected like the held-out files. The number of files cannot be checked yet, since
            // recordings may still follow.
            while (words.peek() != nullptr && !option_word(words.peek())) {
                if (!add_recording(parsed.truths, words.take(), error)) return false;
            }
            return true;
        case help: parsed.help = true; return true;
        case version: parsed.version = true; return true;
    }
    // Each enumerator has a case that returns above; an id without one would change nothing and
    // count as accepted.
    return true;
}

}  // namespace

std::string help_text() {
    return std::string(usage_synopsis) + usage_intro +
           cli::help_text(table, std::size(table), help_column);
}

// Works in three steps: read all words, return early for --help and --version, then check the
// options against each other. It returns at the first failure, with the message in `why`, and
// `parsed` may by then be partly filled. Apart from the objective's kind, and max_runs on truth, a
// field that no option names keeps the value the caller passed in.
bool parse_command_line(int argc, const char* const argv[], tune_options& parsed,
                        cli::refusal& why) {
    cli::reader words(argc, argv, table, std::size(table));
    // These flags record that an option was written, which its value cannot tell: "--max-runs
    // 4000" leaves the same number as the default, yet must not be replaced below.
    bool target_given = false;
    bool weights_given = false;
    bool objective_given = false;
    bool max_runs_given = false;
    bool truth_only_given = false;  // an option of the truth objective alone
    // Set before the reading, so that --objective can still override it.
    parsed.goal.kind = objective_kind::truth;
    const auto option = [&](const cli::item& got, std::string& error) {
        target_given = target_given || got.id == jitter_target;
        weights_given = weights_given || got.id == weights;
        objective_given = objective_given || got.id == objective_option;
        max_runs_given = max_runs_given || got.id == max_runs;
        truth_only_given = truth_only_given || got.id == rest_target || got.id == allow_overshoot ||
                           got.id == latency || got.id == truth;
        // The value may be null, and a std::string cannot be built from a null pointer. The reader
        // goes along because the options with file lists take more words from it.
        return apply(words, got.id, got.value != nullptr ? got.value : "", parsed, error);
    };
    const auto operand = [&](const char* word, std::string& error) {
        return add_recording(parsed.recordings, word, error);
    };
    if (!cli::read_all(words, option, operand, why)) {
        return false;
    }
    // Comes before the checks between options, so that "--help" alone is not refused for want of a
    // recording. A word refused during the reading still fails first.
    if (parsed.help || parsed.version) {
        return true;
    }
    if (target_given && weights_given) {
        why.message = "give --jitter-target or --weights, not both";
        return false;
    }
    // The recording objective's options choose it, unless the truth
    // objective was asked by name.
    if (target_given || weights_given) {
        // "--jitter-target 0.9" alone switches to the recording objective, and so it does beside
        // "--objective recording"; only beside "--objective truth" is it refused.
        if (objective_given && parsed.goal.kind == objective_kind::truth) {
            why.message = std::string(target_given ? "--jitter-target" : "--weights") +
                          " belongs to --objective recording, not truth";
            return false;
        }
        parsed.goal.kind = objective_kind::recording;
    }
    // Has to follow the switch above: "--weights lag=1 --latency 10" is refused here although
    // --objective was not given.
    if (truth_only_given && parsed.goal.kind == objective_kind::recording) {
        why.message =
            "--rest-target, --allow-overshoot, --latency and --truth belong to the "
            "truth objective, not --objective recording";
        return false;
    }
    // On truth each record replays a suite per recording: the default
    // shares one number of suite runs among them.
    if (!max_runs_given && parsed.goal.kind == objective_kind::truth &&
        !parsed.recordings.empty()) {
        // Three recordings give 1500 / 3 = 500 records each search; twenty give 75, which is
        // raised to 100. The test for an empty list keeps the division from a zero, and the
        // missing recordings are reported further down.
        parsed.max_runs = std::max<long>(100, default_truth_max_runs /
                                                  static_cast<long>(parsed.recordings.size()));
    }
    // At level 0 the prediction is off, so there would be no prediction error for the weight to
    // act on.
    if (parsed.goal.weighted && parsed.goal.error_weight > 0 && parsed.level == 0) {
        why.message = "--weights error= needs the prediction on in the search (--level 1 to 3)";
        return false;
    }
    // Both would write to the same stream, and the params file and the page would end up mixed
    // together.
    if (parsed.output_path == "-" && parsed.report_path == "-") {
        why.message =
            "--output and --report both name standard output ('-'): one output may take it";
        return false;
    }
    if (parsed.recordings.empty()) {
        why.message = "no RECORDING given";
        return false;
    }
    // Truths are matched to recordings by position, so the counts must agree: two truths for three
    // recordings are refused. No truths at all is fine and means simulated strokes.
    if (!parsed.truths.empty() && parsed.truths.size() != parsed.recordings.size()) {
        why.message =
            "--truth needs one truth CSV per recording: " + std::to_string(parsed.truths.size()) +
            " for " + std::to_string(parsed.recordings.size()) + " recordings";
        return false;
    }
    return true;
}

}  // namespace tune
