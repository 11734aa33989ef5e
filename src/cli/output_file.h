// An output file of a program, written so that a run that fails leaves what
// was at its path before. A regular file (or a new name) is written to a
// temporary ".NAME.XXXXXX" beside it, every write and the close checked, and
// renamed into place only by commit(); anything else (a failed write, the
// object going away uncommitted, an interrupt through remove_pending_outputs)
// removes the temporary. What is not a regular file (a pipe, a character
// device such as /dev/null) is written directly, never replaced; "-" is
// standard output. A symlink is followed: the file it names is replaced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace sg::cli {

class OutputFile {
public:
    // Opens `path` for writing; nothing, with `error` set ("cannot write
    // PATH: reason"), when it cannot be.
    static std::unique_ptr<OutputFile> open(const std::string& path, std::string& error);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Appends `n` bytes; false from the first failed write on (error() says why).
    bool write(const void* data, size_t n);
    // Writes `n` bytes at `offset` from the output's first byte without moving
    // the end, where the output can seek (seekable()); false otherwise or on
    // failure.
    bool write_at(uint64_t offset, const void* data, size_t n);
    bool seekable() const { return seekable_; }
    // Gives the temporary, and so the file put in place, these permissions.
    void set_mode(mode_t mode);
    // Whether the bytes go straight to the target (no temporary).
    bool direct() const { return direct_; }
    // Finishes the file: flushes and closes it and puts the temporary in
    // place. False, with the temporary removed and error() set, when
    // anything failed since open().
    bool commit();
    // The device and inode the output writes to, to tell two outputs that are
    // one file through a link.
    dev_t device() const { return device_; }
    ino_t inode() const { return inode_; }
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }

private:
    OutputFile() = default;
    bool fail(const std::string& what, int err);
    void discard();

    int fd_ = -1;
    bool owns_fd_ = true;  // false for standard output
    bool seekable_ = false;
    bool direct_ = true;
    uint64_t start_offset_ = 0;  // where the output began in its file
    dev_t device_ = 0;
    ino_t inode_ = 0;
    std::string path_;    // as given, for messages
    std::string target_;  // the file that a commit replaces
    std::string temp_;    // while a temporary exists
    std::string error_;
};

// Removes every temporary of an OutputFile not yet committed or discarded,
// and those named with add_pending_output. Async-signal-safe: for a SIGINT
// or SIGTERM handler that ends the program.
void remove_pending_outputs();
// A temporary made by other means (one that another program writes), for
// remove_pending_outputs until drop_pending_output.
void add_pending_output(const std::string& path);
void drop_pending_output(const std::string& path);

// The file name's suffix, lower case, with its dot (".png"), or empty.
std::string lower_suffix(const std::string& path);

// Whether `path` may take an output of the format with this suffix (".png",
// lower case): a name ending in it in any case, or standard output ("-"), or
// something that is not a regular file (a pipe, a device), which gets the
// bytes whatever its name.
bool output_name_fits(const std::string& path, std::string_view suffix);

}  // namespace sg::cli
