#pragma once

// Sends standard output to /dev/null for as long as it lives, for benchmarks
// of code that prints a line per run; the benchmark's own report goes out
// after it is gone.

#include <fcntl.h>
#include <unistd.h>
#include <cstdio>

namespace bench_support {

class QuietStdout {
  public:
    QuietStdout() {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        null_ = open("/dev/null", O_WRONLY);
        dup2(null_, STDOUT_FILENO);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(null_);
        close(saved_);
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

  private:
    int saved_ = -1;
    int null_ = -1;
};

}  // namespace bench_support
