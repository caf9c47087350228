// libFuzzer target of the params file reader. The reader takes a path, so
// each input is handed to it as an in-memory file. A record it accepts must
// be exactly what its text says: 17 tokens, each a 32-bit decimal integer
// equal to its field.
#include <sys/mman.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "forms/params_file.h"

namespace {

int memory_file = -1;
std::string memory_path;

// Independent reading of the text: whitespace-separated tokens, each read
// whole by strtoll, after a UTF-8 byte-order mark if the file starts with one.
bool matches_text(const uint8_t* data, size_t size, const int32_t fields[replay::record_fields]) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t pos = text.compare(0, 3, "\xef\xbb\xbf") == 0 ? 3 : 0;
    int count = 0;
    const auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    };
    while (true) {
        while (pos < text.size() && space(text[pos])) {
            ++pos;
        }
        if (pos == text.size()) {
            break;
        }
        size_t end = pos;
        while (end < text.size() && !space(text[end])) {
            ++end;
        }
        const std::string token = text.substr(pos, end - pos);
        if (count == replay::record_fields) {
            return false;
        }
        errno = 0;
        char* stop = nullptr;
        const long long value = std::strtoll(token.c_str(), &stop, 10);
        if (errno != 0 || *stop != '\0' || value != fields[count] ||
            !(std::isdigit(static_cast<unsigned char>(token[0])) || token[0] == '-' ||
              token[0] == '+')) {
            return false;
        }
        ++count;
        pos = end;
    }
    return count == replay::record_fields;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    memory_file = memfd_create("params", 0);
    if (memory_file < 0) {
        std::perror("fuzz_params: memfd_create");
        std::exit(2);
    }
    memory_path = "/proc/self/fd/" + std::to_string(memory_file);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (ftruncate(memory_file, 0) != 0 ||
        pwrite(memory_file, data, size, 0) != static_cast<ssize_t>(size)) {
        std::perror("fuzz_params: writing the in-memory file");
        std::abort();
    }
    int32_t fields[replay::record_fields];
    std::string error;
    if (replay::read_params_file(memory_path, fields, error)) {
        if (!matches_text(data, size, fields)) {
            std::fprintf(stderr, "the params reader took a record its text does not hold\n");
            std::abort();
        }
    } else if (error.compare(0, memory_path.size(), memory_path) != 0) {
        std::fprintf(stderr, "a params message does not begin with the file: %s\n", error.c_str());
        std::abort();
    }
    return 0;
}
