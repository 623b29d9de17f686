#pragma once

// Runs the built program without a controlling terminal (as cron or CI
// would), with standard input from a file and standard output and error
// captured.

#include <string>
#include <vector>

namespace qel::testing {

struct ProgramRun {
    int status = -1;       // exit status, or 128 + signal when killed by one
    std::string out;
    std::string err;
};

struct RunOptions {
    std::string stdin_path = "/dev/null";
    int timeout_seconds = 20;
};

ProgramRun run_qel(const std::vector<std::string>& arguments, const RunOptions& options = {});

}  // namespace qel::testing
