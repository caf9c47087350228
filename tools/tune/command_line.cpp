#include "command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "args.h"
#include "numbers.h"

namespace tune {

const char usage_synopsis[] =
    "usage: quillon-tune [--output FILE] [--budget SECONDS] [--max-runs N]\n"
    "                    [--holdout FILES...] [--report FILE.html] [--params FILE]\n"
    "                    [--jitter-target R | --weights jitter=A,lag=B,error=C]\n"
    "                    [--level N] [--levels N,M,...] [--seed N] [--search-density]\n"
    "                    [--jobs N] [--progress | --no-progress] RECORDING...\n"
    "       quillon-tune --help | --version\n";

const char usage_details[] =
    "Searches the device record (weight rows and speed thresholds; the pixel density\n"
    "stays) for the recordings given, replaying each candidate through libquillon.\n"
    "By default it minimises the lag in steady movement among the records whose\n"
    "jitter on a resting finger is at most R times the raw jitter (R = 0.7).\n"
    "  --output FILE       write the best record as a params file (17 integers)\n"
    "  --budget SECONDS    time for the search (default 60; 0: no limit)\n"
    "  --max-runs N        measure at most N records, the start included\n"
    "  --holdout FILES...  measure start and best on these recordings too, unseen by\n"
    "                      the search (the files up to the next option)\n"
    "  --report FILE.html  write a page with the trade-off of every record tried and\n"
    "                      the strokes of start and best\n"
    "  --params FILE       start from this record (default: 1 146 10 20 30 40 10 10 20\n"
    "                      60 0 10 20 70 10 30 40)\n"
    "  --jitter-target R   the jitter bound of the default objective\n"
    "  --weights ...       minimise A x jitter output/raw + B x |lag| (ms) + C x\n"
    "                      prediction error (px) instead; weights left out are 0\n"
    "  --level N           prediction level of the search (setZephyrLevel; default 0, off)\n"
    "  --levels N,M,...    levels at which start and best are compared (default 0,1,2,3)\n"
    "  --seed N            seed of the random restarts (default 1)\n"
    "  --search-density    search the pixel density too (the figures keep the start's)\n"
    "  --jobs N            runs at a time (default: one per processor)\n"
    "  --progress          show the progress line (--no-progress: never; default:\n"
    "                      when standard error is a terminal)\n"
    "  --version           print the library's version string and exit\n"
    "More: man quillon-tune; tools/tune/README.md and docs/workbench.md, installed\n"
    "under PREFIX/share/doc/quillon/ in the source tree's layout.\n";

namespace {

bool parse_real(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && end == text.c_str() + text.size() && std::isfinite(value);
}

bool parse_count(const std::string& text, unsigned long long& value) {
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text.c_str(), &end, 10);
    return errno == 0 && end == text.c_str() + text.size();
}

bool parse_level(const std::string& text, int32_t& level) {
    return replay::parse_int32(text, level) == replay::number_status::ok && level >= 0 &&
           level <= 3;
}

bool parse_levels(const std::string& text, std::vector<int32_t>& levels) {
    levels.clear();
    size_t at = 0;
    for (;;) {
        const size_t comma = text.find(',', at);
        int32_t level = 0;
        if (!parse_level(text.substr(at, comma - at), level)) return false;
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
        if (equals == std::string::npos || which < 0 || seen[which] ||
            !parse_real(item.substr(equals + 1), value) || value < 0) {
            error = "--weights: " + replay::quoted(item) +
                    " is not jitter=, lag= or error= with a number of 0 or more, once each";
            return false;
        }
        seen[which] = true;
        (which == 0 ? goal.jitter_weight : which == 1 ? goal.lag_weight : goal.error_weight) =
            value;
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    if (goal.jitter_weight == 0 && goal.lag_weight == 0 && goal.error_weight == 0) {
        error = "--weights: at least one weight must be above 0";
        return false;
    }
    return true;
}

}  // namespace

bool parse_command_line(int argc, const char* const argv[], tune_options& parsed,
                        std::string& error) {
    bool options_end = false;
    bool in_holdout = false;
    bool target_given = false;
    bool weights_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool is_option = !options_end && arg.size() > 1 && arg[0] == '-';
        if (!is_option) {
            if (arg == "-") {
                error = "recordings are read more than once: give files, not standard input";
                return false;
            }
            if (arg.empty()) {
                error = "an empty file name";
                return false;
            }
            (in_holdout ? parsed.holdout : parsed.recordings).emplace_back(arg);
            continue;
        }
        in_holdout = false;
        if (arg == "--") {
            options_end = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            parsed.help = true;
            continue;
        }
        if (arg == "--version") {
            parsed.version = true;
            continue;
        }
        if (arg == "--holdout") {
            in_holdout = true;
            continue;
        }
        if (arg == "--progress" || arg == "--no-progress") {
            parsed.progress =
                arg == "--progress" ? progress_choice::always : progress_choice::never;
            continue;
        }
        if (arg == "--search-density") {
            parsed.search_density = true;
            continue;
        }
        std::string value;
        bool matched = false;
        auto take = [&](std::string_view name) {
            if (matched) return true;
            return replay::option_value(argc, argv, i, name, value, matched, error);
        };
        const char* names[] = {"--output", "--budget", "--max-runs",   "--report",
                               "--params", "--jitter-target", "--weights", "--level",
                               "--levels", "--seed",   "--jobs"};
        std::string_view which;
        for (const char* name : names) {
            if (!take(name)) return false;
            if (matched) {
                which = name;
                break;
            }
        }
        if (!matched) {
            error = "unknown option " + replay::quoted(arg);
            return false;
        }
        unsigned long long count = 0;
        if (which == "--output") {
            parsed.output_path = value;
        } else if (which == "--report") {
            parsed.report_path = value;
        } else if (which == "--params") {
            parsed.params_path = value;
        } else if (which == "--budget") {
            if (!parse_real(value, parsed.budget_s) || parsed.budget_s < 0) {
                error = "--budget needs a number of seconds, 0 or more: " + replay::quoted(value);
                return false;
            }
        } else if (which == "--max-runs") {
            if (!parse_count(value, count) || count < 1 || count > 100000000) {
                error = "--max-runs needs a count from 1: " + replay::quoted(value);
                return false;
            }
            parsed.max_runs = static_cast<long>(count);
        } else if (which == "--jitter-target") {
            if (!parse_real(value, parsed.goal.jitter_target) || parsed.goal.jitter_target < 0) {
                error = "--jitter-target needs a ratio of 0 or more: " + replay::quoted(value);
                return false;
            }
            target_given = true;
        } else if (which == "--weights") {
            if (!parse_weights(value, parsed.goal, error)) return false;
            weights_given = true;
        } else if (which == "--level") {
            if (!parse_level(value, parsed.level)) {
                error = "--level needs a prediction level from 0 to 3: " + replay::quoted(value);
                return false;
            }
        } else if (which == "--levels") {
            if (!parse_levels(value, parsed.levels)) {
                error = "--levels needs distinct levels from 0 to 3, separated by commas: " +
                        replay::quoted(value);
                return false;
            }
        } else if (which == "--seed") {
            if (!parse_count(value, count)) {
                error = "--seed needs a number: " + replay::quoted(value);
                return false;
            }
            parsed.seed = count;
        } else if (which == "--jobs") {
            if (!parse_count(value, count) || count < 1 || count > 1024) {
                error = "--jobs needs a count from 1 to 1024: " + replay::quoted(value);
                return false;
            }
            parsed.jobs = static_cast<unsigned>(count);
        }
    }
    if (parsed.help || parsed.version) {
        return true;
    }
    if (target_given && weights_given) {
        error = "give --jitter-target or --weights, not both";
        return false;
    }
    if (parsed.goal.weighted && parsed.goal.error_weight > 0 && parsed.level == 0) {
        error = "--weights error= needs the prediction on in the search (--level 1 to 3)";
        return false;
    }
    if (parsed.recordings.empty()) {
        error = "no RECORDING given";
        return false;
    }
    return true;
}

}  // namespace tune
