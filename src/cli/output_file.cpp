/*
 * Writes program output either straight to a descriptor or to a temporary that takes the target's
 * place at the end. OutputFile::open picks the way, write and write_at fill the file, and commit
 * closes and renames it; a failure or destruction before that goes through discard, which unlinks
 * the temporary. The first error sticks and makes later writes and the commit fail. A table of
 * pending names, shared by all outputs, lets remove_pending_outputs clean up without touching any
 * object.
 */
#include "cli/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace sg::cli {

namespace {

namespace fs = std::filesystem;

// The temporaries a signal handler must remove: fixed slots of fixed-size
// names, so that the handler only reads memory and calls unlink.
constexpr size_t PENDING_SLOTS = 16;
constexpr size_t PENDING_PATH_BYTES = 4096;
struct PendingSlot {
    std::atomic<bool> used{false};
    char path[PENDING_PATH_BYTES];
};
PendingSlot pending[PENDING_SLOTS];

PendingSlot* add_pending(const std::string& path) {
    // The slot must also hold the terminating NUL, so 4,095 bytes is the longest name taken. A
    // name without a slot is still removed by discard.
    if (path.size() >= PENDING_PATH_BYTES) return nullptr;
    for (PendingSlot& s : pending) {
        bool expected = false;
        // The exchange claims the slot in one step, so two threads cannot both take it; the load
        // before it just skips busy slots cheaply.
        if (s.used.load() || !s.used.compare_exchange_strong(expected, true)) continue;
        std::memcpy(s.path, path.c_str(), path.size() + 1);
        return &s;
    }
    return nullptr;  // more than the slots: such a temporary is left to the normal paths
}

void drop_pending(const std::string& path) {
    for (PendingSlot& s : pending)
        if (s.used.load() && path == s.path) s.used.store(false);
}

// The umask can only be read by setting it, hence the second call to put it back. A mask of 022
// gives 0644.
mode_t new_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// A write may take only part of the bytes, so the loop goes on from where it stopped. A write that
// takes nothing sets no errno and is reported as a full disk, which also keeps the loop from
// spinning.
bool write_all(int fd, const uint8_t* p, size_t n, int& err) {
    while (n) {
        const ssize_t got = ::write(fd, p, n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            err = got < 0 ? errno : ENOSPC;
            return false;
        }
        p += got;
        n -= size_t(got);
    }
    return true;
}

}  // namespace

std::unique_ptr<OutputFile> OutputFile::open(const std::string& path, std::string& error) {
    std::unique_ptr<OutputFile> out(new OutputFile);
    out->path_ = path;
    auto refuse = [&](int err) {
        error = "cannot write " + path + ": " + std::strerror(err);
        return nullptr;
    };
    struct stat st {};
    if (path == "-") {
        out->fd_ = STDOUT_FILENO;
        out->owns_fd_ = false;
    } else {
        std::error_code ec;
        fs::path target = fs::absolute(path, ec);
        if (ec) target = path;
        // Renaming over a symlink would replace the link itself, so the target becomes the file it
        // leads to.
        if (fs::is_symlink(target, ec)) target = fs::weakly_canonical(target, ec);
        out->target_ = target.string();
        const fs::file_status status = fs::status(target, ec);
        if (fs::is_directory(status)) return refuse(EISDIR);
        if (fs::exists(status) && !fs::is_regular_file(status)) {
            out->fd_ = ::open(out->target_.c_str(), O_WRONLY | O_CLOEXEC);
            if (out->fd_ < 0) return refuse(errno);
        } else {
            // The temporary sits in the target's own directory because rename cannot cross file
            // systems.
            std::string name = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
            out->fd_ = mkostemp(name.data(), O_CLOEXEC);
            if (out->fd_ < 0) return refuse(errno);
            out->temp_ = name;
            out->direct_ = false;
            add_pending(name);
            // The replacement keeps the old file's permissions; a new file gets the usual ones.
            struct stat old {};
            // mkostemp creates the file readable and writable by its owner alone, so the mode has
            // to be set in either case.
            fchmod(out->fd_, ::stat(out->target_.c_str(), &old) == 0 ? (old.st_mode & 07777) : new_file_mode());
        }
    }
    if (fstat(out->fd_, &st) == 0) {
        // A regular file given as standard output may already hold bytes, or
        // be open for appending (where pwrite appends): offsets count from
        // where the output starts, and appending outputs do not seek.
        const int flags = fcntl(out->fd_, F_GETFL);
        // Fails with -1 on a pipe, which leaves the output unseekable and its start at 0.
        const off_t start = lseek(out->fd_, 0, SEEK_CUR);
        out->seekable_ = S_ISREG(st.st_mode) && flags >= 0 && !(flags & O_APPEND) && start >= 0;
        out->start_offset_ = start > 0 ? uint64_t(start) : 0;
        out->device_ = st.st_dev;
        out->inode_ = st.st_ino;
    }
    if (!out->direct_) {
        // The inode that will stand at the path is the temporary's; to tell
        // links apart the one there now counts.
        struct stat old {};
        if (::stat(out->target_.c_str(), &old) == 0) {
            out->device_ = old.st_dev;
            out->inode_ = old.st_ino;
        }
    }
    return out;
}

OutputFile::~OutputFile() {
    discard();
    if (fd_ >= 0 && owns_fd_) ::close(fd_);
}

// Keeps the first reason, as later failures tend to follow from it, and returns false so that
// callers can return its result directly.
bool OutputFile::fail(const std::string& what, int err) {
    if (error_.empty()) error_ = what + " " + path_ + ": " + std::strerror(err);
    discard();
    return false;
}

// An empty temp_ means there is nothing to remove, so repeated calls do no harm and the destructor
// leaves a committed file alone.
void OutputFile::discard() {
    if (temp_.empty()) return;
    drop_pending(temp_);
    ::unlink(temp_.c_str());
    temp_.clear();
}

bool OutputFile::write(const void* data, size_t n) {
    if (!error_.empty()) return false;
    int err = 0;
    if (!write_all(fd_, static_cast<const uint8_t*>(data), n, err)) return fail("cannot write", err);
    return true;
}

bool OutputFile::write_at(uint64_t offset, const void* data, size_t n) {
    // An output that cannot seek returns false without setting error_, so the caller can still go
    // on with write and commit.
    if (!error_.empty() || !seekable_) return false;
    const auto* p = static_cast<const uint8_t*>(data);
    while (n) {
        // pwrite leaves the descriptor's position alone, so the next write still appends. If the
        // output began at byte 100 of its file, offset 8 lands on byte 108.
        const ssize_t got = ::pwrite(fd_, p, n, off_t(start_offset_ + offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return fail("cannot write", got < 0 ? errno : ENOSPC);
        p += got;
        n -= size_t(got);
        offset += uint64_t(got);
    }
    return true;
}

void OutputFile::set_mode(mode_t mode) {
    if (!direct_ && fd_ >= 0) fchmod(fd_, mode);
}

bool OutputFile::commit() {
    if (!error_.empty()) return false;
    if (owns_fd_) {
        const int fd = fd_;
        // Cleared before the close, whose descriptor must not be closed again by the destructor
        // even when it fails.
        fd_ = -1;
        // Closing can report a write error that was held back, so it comes before the rename,
        // while the old file is still in place.
        if (::close(fd) != 0) return fail("cannot write", errno);
    }
    if (direct_) return true;
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) return fail("cannot put in place", errno);
    // The name stays pending until the rename is done, so an interrupt before that still finds the
    // temporary.
    drop_pending(temp_);
    temp_.clear();
    return true;
}

void add_pending_output(const std::string& path) { add_pending(path); }
void drop_pending_output(const std::string& path) { drop_pending(path); }

void remove_pending_outputs() {
    for (PendingSlot& s : pending)
        if (s.used.load()) ::unlink(s.path);
}

std::string lower_suffix(const std::string& path) {
    const std::string name = fs::path(path).filename().string();
    const size_t dot = name.rfind('.');
    // A leading dot is not a suffix: ".png" gives nothing, while "a.tar.GZ" gives ".gz".
    if (dot == std::string::npos || dot == 0) return {};
    std::string s = name.substr(dot);
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool output_name_fits(const std::string& path, std::string_view suffix) {
    if (path == "-" || lower_suffix(path) == suffix) return true;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // A path that does not exist or is a directory does not get past a wrong suffix; "/dev/null"
    // does.
    return fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status);
}

}  // namespace sg::cli
