// libFuzzer target of a tool's command line: the input is the tool's
// arguments, one a line. Each input runs the built tool (QUILLON_FUZZ_TOOL)
// in a process of its own, in a scratch folder of its own that holds a small
// recording, a params file and a YAML recording, with TMPDIR inside it and
// the recording on standard input. The tool may end only with status 0, 1
// or 2: a signal or a sanitizer's report (exit status 86) is a finding.
//
// Nothing may be written outside the scratch folder: an input whose
// arguments name a path outside it (an absolute path other than /dev/null
// and the standard streams, or a '..') is not run, and the folder holds no
// link, so every name the tool can be given stays inside it. A run that
// takes longer than a few seconds is stopped and not counted (a search
// given a long budget is no fault). The search's runs are bounded unless
// the input bounds them (QUILLON_FUZZ_BOUNDED_SEARCH).
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr size_t max_arguments = 16;
constexpr size_t max_argument_bytes = 256;
constexpr int sanitizer_status = 86;

const char* const recording =
    "[    1.000000] EV_ABS       ABS_MT_TRACKING_ID   00000000\n"
    "[    1.000000] EV_ABS       ABS_MT_POSITION_X    0000012c\n"
    "[    1.000000] EV_ABS       ABS_MT_POSITION_Y    00000190\n"
    "[    1.000000] EV_KEY       BTN_TOUCH            DOWN\n"
    "[    1.000000] EV_SYN       SYN_REPORT           00000000\n"
    "[    1.008000] EV_ABS       ABS_MT_POSITION_X    00000134\n"
    "[    1.008000] EV_SYN       SYN_REPORT           00000000\n"
    "[    1.016000] EV_ABS       ABS_MT_POSITION_X    0000013d\n"
    "[    1.016000] EV_SYN       SYN_REPORT           00000000\n"
    "[    1.024000] EV_ABS       ABS_MT_TRACKING_ID   ffffffff\n"
    "[    1.024000] EV_KEY       BTN_TOUCH            UP\n"
    "[    1.024000] EV_SYN       SYN_REPORT           00000000\n";
const char* const params = "1 146 10 20 30 40 10 10 20 60 0 10 20 70 10 30 40\n";
const char* const yaml =
    "version: 1\n"
    "ndevices: 1\n"
    "libinput:\n"
    "  version: 1.22.0\n"
    "system:\n"
    "  kernel: 6.1.0\n"
    "devices:\n"
    "- node: /dev/input/event2\n"
    "  evdev:\n"
    "    name: touch\n"
    "    id: [24, 0, 0, 0]\n"
    "    codes:\n"
    "      0: [0]\n"
    "      1: [330]\n"
    "      3: [53, 54, 57]\n"
    "    absinfo:\n"
    "      53: [0, 1079, 0, 0, 14]\n"
    "      54: [0, 2339, 0, 0, 14]\n"
    "      57: [0, 65535, 0, 0, 0]\n"
    "  events:\n"
    "  - evdev:\n"
    "    - [  1,      0,   3,  57,     0]\n"
    "    - [  1,      0,   3,  53,   300]\n"
    "    - [  1,      0,   1, 330,     1]\n"
    "    - [  1,      0,   0,   0,     0]\n"
    "  - evdev:\n"
    "    - [  1,   8000,   3,  53,   308]\n"
    "    - [  1,   8000,   0,   0,     0]\n"
    "  - evdev:\n"
    "    - [  1,  16000,   3,  57,    -1]\n"
    "    - [  1,  16000,   1, 330,     0]\n"
    "    - [  1,  16000,   0,   0,     0]\n";

std::string base_folder;

// Whether an argument (or the value after its '=') can only name a place
// inside the scratch folder.
bool stays_inside(const std::string& argument) {
    const size_t equals = argument.rfind("--", 0) == 0 ? argument.find('=') : std::string::npos;
    const std::string value = equals == std::string::npos ? argument : argument.substr(equals + 1);
    for (const char* allowed : {"/dev/null", "/dev/stdin", "/dev/stdout", "/dev/stderr"}) {
        if (value == allowed) {
            return true;
        }
    }
    if (!value.empty() && value[0] == '/') {
        return false;
    }
    // A '..' anywhere as a path component could climb out.
    for (size_t at = value.find(".."); at != std::string::npos; at = value.find("..", at + 1)) {
        const bool starts = at == 0 || value[at - 1] == '/' || value[at - 1] == ',';
        const bool ends = at + 2 == value.size() || value[at + 2] == '/' || value[at + 2] == ',';
        if (starts && ends) {
            return false;
        }
    }
    return true;
}

void write_file(const std::string& path, const char* text) {
    std::ofstream(path, std::ios::binary) << text;
}

void remove_tree(const std::string& path) {
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") {
                continue;
            }
            const std::string inner = path + "/" + name;
            struct stat info;
            if (lstat(inner.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
                remove_tree(inner);
            } else {
                unlink(inner.c_str());
            }
        }
        closedir(dir);
    }
    rmdir(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/quillon-cli-fuzz.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("fuzz_command_line: mkdtemp");
        std::exit(2);
    }
    base_folder = pattern;
    std::atexit([] { remove_tree(base_folder); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> arguments;
    std::string current;
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == '\n') {
            if (i < size || !current.empty()) {
                arguments.push_back(current);
            }
            current.clear();
            if (arguments.size() > max_arguments) {
                return 0;
            }
            continue;
        }
        if (data[i] == '\0' || current.size() == max_argument_bytes) {
            return 0;  // no argument can hold a NUL byte
        }
        current += static_cast<char>(data[i]);
    }
    for (const std::string& argument : arguments) {
        if (!stays_inside(argument)) {
            return 0;
        }
    }
#ifdef QUILLON_FUZZ_BOUNDED_SEARCH
    // The search's default budget, every core and the simulated panels of
    // the truth objective (seconds a record under the sanitizers) outlast
    // the few seconds a run may take: unless the input says otherwise, a
    // few records on two processes, ranked on the recordings, so that the
    // runs end and count. An input that asks for the truth objective still
    // runs it.
    std::vector<std::string> bounds;
    const auto given = [&](const char* option) {
        for (const std::string& a : arguments) {
            if (a.rfind(option, 0) == 0) {
                return true;
            }
        }
        return false;
    };
    if (!given("--max-runs") && !given("--budget")) {
        bounds.insert(bounds.end(), {"--max-runs", "3"});
    }
    if (!given("--jobs")) {
        bounds.insert(bounds.end(), {"--jobs", "2"});
    }
    if (!given("--objective")) {
        bounds.insert(bounds.end(), {"--objective", "recording"});
    }
    arguments.insert(arguments.begin(), bounds.begin(), bounds.end());
#endif

    const std::string folder = base_folder + "/run";
    remove_tree(folder);
    if (mkdir(folder.c_str(), 0700) != 0 || mkdir((folder + "/tmp").c_str(), 0700) != 0) {
        std::perror("fuzz_command_line: mkdir");
        std::abort();
    }
    write_file(folder + "/rec.txt", recording);
    write_file(folder + "/p.params", params);
    write_file(folder + "/q.params", params);
    write_file(folder + "/y.yml", yaml);

    std::vector<std::string> words = {QUILLON_FUZZ_TOOL};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open((folder + "/rec.txt").c_str(), O_RDONLY);
        const int out = open("/dev/null", O_WRONLY);
        if (chdir(folder.c_str()) != 0 || in < 0 || out < 0 || dup2(in, 0) < 0 ||
            dup2(out, 1) < 0 || dup2(out, 2) < 0) {
            _exit(125);
        }
        setenv("TMPDIR", (folder + "/tmp").c_str(), 1);
        const std::string exit_with = "exitcode=" + std::to_string(sanitizer_status);
        setenv("ASAN_OPTIONS", (exit_with + ":detect_leaks=0").c_str(), 1);
        setenv("UBSAN_OPTIONS", (exit_with + ":halt_on_error=1").c_str(), 1);
        signal(SIGPIPE, SIG_DFL);
        alarm(5);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    const bool stopped = WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM;
    if (!stopped && (WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) > 2))) {
        std::fprintf(stderr, "fuzz_command_line: the tool ended with %s %d\n",
                     WIFSIGNALED(status) ? "signal" : "status",
                     WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
        std::abort();
    }
    return 0;
}
