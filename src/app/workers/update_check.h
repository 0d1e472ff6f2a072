#pragma once
// The program's website, the one way it starts `curl`, and the update check:
// on demand a worker thread asks the website for the newest version number
// and leaves the answer in a slot that the Methods page reads.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/workers/window_wakeup.h"
#include "platform/platform.h"

namespace quarvel {

// The website's base address (scheme and host, no trailing slash): the
// QUARVEL_WEBSITE environment variable when set, else the address the
// program was built with.
std::string website();
// The address without its scheme, as texts show it.
std::string website_host(std::string_view address);
inline std::string website_host() { return website_host(website()); }

// What `curl` may write on its two outputs together. A version number is a few
// bytes and the PDF goes to a file: a server that sends more is stopped there
// and the call counts as failed.
inline constexpr std::size_t MAX_CURL_OUTPUT_BYTES = 64 * 1024;

// Starts `curl` from the search path with exactly these arguments, standard
// input empty and both outputs captured, and waits for it. Nothing when it
// could not be started or wrote more than MAX_CURL_OUTPUT_BYTES; a failing
// exit status is still an output.
std::optional<ProcessOutput> run_curl(const std::vector<std::string>& arguments);

// The latest-version slot: absent before any check, "..." while one runs, an
// empty text after a failed check, else the accepted reply.
inline constexpr std::string_view CHECK_RUNNING = "...";
struct VersionSlot {
  std::mutex mutex;
  std::optional<std::string> value;
  std::optional<std::string> copy() {
    std::lock_guard lock(mutex);
    return value;
  }
};
// The process-wide slot (never destroyed: a check may outlive the window).
std::shared_ptr<VersionSlot> latest_version_slot();

// Starts one check on a worker thread unless one is running. The worker
// stores its outcome in `slot` and then wakes the window through `wakeup`.
void start_update_check(const std::shared_ptr<VersionSlot>& slot, const std::shared_ptr<WindowWakeup>& wakeup,
                        std::string address);
// The same for the program's own slot, window and website.
void start_update_check();

// One request for address + "/version.txt"; stores the accepted reply, or an
// empty text, in the slot, then wakes the window.
void fetch_latest_version(VersionSlot& slot, WindowWakeup& wakeup, const std::string& address);

// What `curl`'s answer to the version request leaves in the slot: the trimmed
// reply when it is 1 to 19 characters of digits and full stops, else "".
std::string accepted_version_reply(const std::optional<ProcessOutput>& output);

// The numbers of a version text: trimmed, split at every "."; a piece that is
// not an unsigned 32-bit decimal counts as 0.
std::vector<std::uint32_t> parse_version(std::string_view text);
// Whether `reply` names a later version than the running one.
bool is_newer_version(std::string_view reply);

}  // namespace quarvel
