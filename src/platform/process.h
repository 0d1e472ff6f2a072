#pragma once
// Starting other programs with an argument vector (never through a shell).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/platform.h"

namespace quarvel {

// Runs argv[0] (looked up on PATH) with its arguments, standard input closed,
// waits for it and returns what it wrote on both streams. A child that writes
// more than `max_output_bytes` on the two together is stopped and the call
// fails, so a reply meant to be a few bytes cannot fill the memory.
Result<ProcessOutput> run_process_captured(const std::vector<std::string>& argv,
                                           std::size_t max_output_bytes = SIZE_MAX);

// Starts argv[0] without waiting for it; its output goes nowhere. The child is
// reaped in the background. False when it could not be started.
bool start_process_detached(const std::vector<std::string>& argv);

}  // namespace quarvel
