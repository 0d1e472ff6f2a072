/*
 * Finds the website address, runs curl and decides whether a newer version exists.
 * start_update_check marks the slot as running and detaches a thread; fetch_latest_version
 * requests the version text, filters it through accepted_version_reply, stores the result and
 * wakes the window. is_newer_version then compares a reply with the running version.
 */
#include "app/workers/update_check.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "core/text.h"
#include "exports/workbook.h"
#include "platform/process.h"

#ifndef QUARVEL_WEBSITE_DEFAULT
#define QUARVEL_WEBSITE_DEFAULT "https://quarvel.org"
#endif

namespace quarvel {

std::string website() {
  const char* chosen = std::getenv("QUARVEL_WEBSITE");
  // A variable that is set but empty counts as unset. Trailing slashes go, so that appending
  // "/version.txt" gives a single slash.
  std::string address = chosen && *chosen ? chosen : QUARVEL_WEBSITE_DEFAULT;
  while (address.ends_with('/')) address.pop_back();
  return address;
}

std::string website_host(std::string_view address) {
  const std::size_t scheme = address.find("://");
  return std::string(scheme == std::string_view::npos ? address : address.substr(scheme + 3));
}

std::optional<ProcessOutput> run_curl(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{"curl"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  auto output = run_process_captured(argv, MAX_CURL_OUTPUT_BYTES);
  if (!output) return std::nullopt;
  return std::move(*output);
}

std::shared_ptr<VersionSlot> latest_version_slot() {
  // The pointer is deliberately never deleted: a detached check may still use the slot while
  // static objects are destroyed at exit.
  static auto* const slot = new std::shared_ptr<VersionSlot>(std::make_shared<VersionSlot>());
  return *slot;
}

void start_update_check(const std::shared_ptr<VersionSlot>& slot, const std::shared_ptr<WindowWakeup>& wakeup,
                        std::string address) {
  {
    std::lock_guard lock(slot->mutex);
    if (slot->value == CHECK_RUNNING) return;
  }
  {
    // Only the UI thread starts checks, so nothing can slip in between.
    std::lock_guard lock(slot->mutex);
    // Marked before the thread starts, otherwise a quick answer could be overwritten by the
    // running mark.
    slot->value = std::string(CHECK_RUNNING);
  }
  // The worker owns what it needs: it may outlive the window and the App.
  std::thread([slot, wakeup, address = std::move(address)] { fetch_latest_version(*slot, *wakeup, address); })
      .detach();
}

void start_update_check() { start_update_check(latest_version_slot(), window_wakeup(), website()); }

void fetch_latest_version(VersionSlot& slot, WindowWakeup& wakeup, const std::string& address) {
  // With -f an HTTP error gives a failing exit status, so an error page is not taken for a
  // version. The request runs before the slot is locked, so readers never wait for the network.
  const std::string reply = accepted_version_reply(run_curl({"-fsSL", "--max-time", "10", address + "/version.txt"}));
  {
    std::lock_guard lock(slot.mutex);
    slot.value = reply;
  }
  wakeup.request();
}

std::string accepted_version_reply(const std::optional<ProcessOutput>& output) {
  if (!output || output->exit_status != 0 || !is_valid_utf8(output->out)) return "";
  const std::string_view reply = trim(output->out);
  if (reply.empty() || reply.size() > 19) return "";
  const bool digits_and_points =
      std::all_of(reply.begin(), reply.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
  return digits_and_points ? std::string(reply) : "";
}

std::vector<std::uint32_t> parse_version(std::string_view text) {
  const std::string_view trimmed = trim(text);
  std::vector<std::uint32_t> numbers;
  std::size_t start = 0;
  for (;;) {
    const std::size_t point = trimmed.find('.', start);
    const std::string_view piece =
        trimmed.substr(start, point == std::string_view::npos ? std::string_view::npos : point - start);
    // An unusable piece still takes its place, so "1.x.3" gives 1, 0, 3 and an empty text gives a
    // single 0.
    numbers.push_back(parse_u32(piece).value_or(0));
    if (point == std::string_view::npos) break;
    start = point + 1;
  }
  return numbers;
}

bool is_newer_version(std::string_view reply) {
  // Element by element; of two lists where one begins the other, the shorter is older.
  return parse_version(APPLICATION_VERSION) < parse_version(reply);
}

}  // namespace quarvel
