// Silences standard error for a scope. Some libraries under SDL (sound and
// display back ends) print their own complaints while SDL tries each driver
// in turn; the host reports the outcome in one line instead. Only for use
// before any thread of ours runs, since it swaps descriptor 2 for everyone.
#pragma once

#include <fcntl.h>
#include <unistd.h>

namespace sg::host {

class QuietStderr {
public:
    QuietStderr() : saved_(dup(2)) {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) dup2(null, 2);
        if (null >= 0) close(null);
    }
    ~QuietStderr() {
        if (saved_ >= 0) {
            dup2(saved_, 2);
            close(saved_);
        }
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_;
};

}  // namespace sg::host
