#pragma once
// Starting other programs with an argument vector (never through a shell).
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/platform.h"

namespace quarvel {

// Runs argv[0] (looked up on PATH) with its arguments, standard input closed,
// waits for it and returns what it wrote on both streams.
Result<ProcessOutput> run_process_captured(const std::vector<std::string>& argv);

// Starts argv[0] without waiting for it; its output goes nowhere. The child is
// reaped in the background. False when it could not be started.
bool start_process_detached(const std::vector<std::string>& argv);

}  // namespace quarvel
