// The files the tool writes (--log, --report): each is written to a
// temporary file beside its place and renamed into place only when the run
// succeeds, so that a failed run leaves the old file (or none) rather than
// a truncated one. An output that is not a regular file (/dev/null, a
// terminal, a pipe) is written directly. An existing file with other hard
// links, or in a folder the tool cannot write to, is written in place when
// the run succeeds.
//
// Before any output is opened, the outputs are held against the inputs by
// device and inode (links followed): an output that is an input is refused.
#ifndef QUILLON_REPLAY_OUTPUT_FILE_H
#define QUILLON_REPLAY_OUTPUT_FILE_H

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

namespace replay {

// Which file a path or a descriptor is.
struct file_identity {
    dev_t device;
    ino_t inode;
    std::string name;  // as the user gave it, for messages
};

// The identity of an existing file (links followed); false when there is none.
bool identity_of_path(const std::string& path, file_identity& identity);
bool identity_of_descriptor(int descriptor, const std::string& name, file_identity& identity);

// False with "OUTPUT: is also the input NAME ..." when the output at
// `path` is one of `inputs`.
bool check_not_an_input(const std::string& path, const std::vector<file_identity>& inputs,
                        std::string& error);

// An output the command line names: its path and what names it in messages.
struct named_output {
    std::string path;
    std::string option;  // "--log", ...
};

// False with "OUTPUT: is also ...; not writing both" when two of `outputs`
// are one file, or one of them is standard output or standard error: an
// existing file by device and inode (links followed), a new one by its path
// with its folder's links resolved. /dev/null may be named any number of
// times. Checked before any output is opened.
bool check_outputs_apart(const std::vector<named_output>& outputs, std::string& error);

class output_file {
public:
    output_file() = default;
    ~output_file();
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;

    // Creates the temporary file (or opens a non-regular file); `what`
    // names the output in messages ("the log file").
    bool open(const std::string& path, const char* what, std::string& error);
    std::FILE* stream() const { return stream_; }
    // Closes the stream and renames the temporary file into place; false
    // with a message on a write error (the temporary file is removed).
    bool commit(std::string& error);
    // Closes the stream and removes the temporary file.
    void discard();

private:
    bool open_in_place(std::string& error);
    bool copy_in_place(std::string& error);

    std::FILE* stream_ = nullptr;
    std::string path_;
    std::string what_;
    std::string target_;     // where the file goes
    std::string temporary_;  // empty: written directly or in place
    // Written in place: the file is held open from the start and its new
    // text waits in an unnamed temporary file until the commit copies it
    // over the old text. For a file with other hard links (a rename would
    // leave them the old file) and for a writable file in a folder the
    // tool cannot write to.
    int in_place_ = -1;
    int remembered_ = -1;  // its slot among the files an interrupt removes
};

}  // namespace replay

#endif
