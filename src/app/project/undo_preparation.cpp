#include "app/project/undo_preparation.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <system_error>
#include <utility>

#include "app/app.h"
#include "core/workers.h"
#include "document/doc_json.h"

namespace quarvel {

struct UndoPreparation::Entry {
  // The bytes of the text asked for, read by the thread until it has its
  // copy; they also tell which text of the stacks it was. (The text's own
  // object may move meanwhile, from stack to stack: its bytes stay.)
  const char* source_data = nullptr;
  const char* key = nullptr;  // never read through
  std::size_t size = 0;
  std::atomic<bool> given_up{false};
  // The state made before this one: the thread waits for it, so that the
  // state most likely wanted first is made without the other in its way.
  std::shared_ptr<Entry> after;

  std::mutex mutex;
  std::condition_variable changed;
  bool copied = false;  // the source is no longer read
  bool started = false;  // reading the text, not waiting for the state before
  bool done = false;
  bool failed = false;  // not made (out of memory, or given up)
  std::string text;
  PreparedState state;
};

namespace {

// Suggestions are rebuilt in slices, so that a state given up stops soon and
// the CPUs' pool serves the window's own work in between.
constexpr std::size_t SUGGESTION_SLICE = 4096;

// Runs `task` on a thread of its own; false when no thread was to be had.
template <class Task>
bool start_thread(std::future<void>& future, Task task) {
  try {
    future = std::async(std::launch::async, std::move(task));
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

// Frees what `held` holds on a thread of its own (here when none is to be
// had). The task object is destroyed with its future, on the window's
// thread, so the thread moves it out first.
template <class Held>
std::future<void> free_on_thread(Held held) {
  std::future<void> future;
  start_thread(future, [held = std::move(held)]() mutable { const Held gone = std::move(held); });
  return future;
}

}  // namespace

void UndoPreparation::make(Entry& entry) {
  const auto finish = [&entry](bool failed) {
    bool drop = false;
    {
      std::lock_guard lock(entry.mutex);
      entry.copied = true;
      entry.done = true;
      entry.failed = failed;
      drop = entry.given_up;
    }
    entry.changed.notify_all();
    // A state given up is freed here: nothing else reads it any more.
    if (drop) {
      const PreparedState gone = std::move(entry.state);
      const std::string text = std::move(entry.text);
    }
  };
  try {
    if (!entry.given_up) entry.text.assign(entry.source_data, entry.size);
    {
      std::lock_guard lock(entry.mutex);
      entry.copied = true;
      entry.source_data = nullptr;
    }
    entry.changed.notify_all();
    if (entry.after) {
      Entry& before = *entry.after;
      {
        std::unique_lock lock(before.mutex);
        before.changed.wait(lock, [&] { return before.done || before.given_up; });
      }
      entry.after.reset();
    }
    bool given_up = false;
    {
      std::lock_guard lock(entry.mutex);
      given_up = entry.given_up;
      entry.started = !given_up;
    }
    if (given_up) return finish(true);
    Result<Doc> parsed = doc_from_json_str(entry.text);
    if (!parsed) return finish(false);  // a text that does not read: so it is taken
    Doc& doc = *parsed;
    for (std::size_t begin = 0; begin < doc.spots.size(); begin += SUGGESTION_SLICE) {
      if (entry.given_up) return finish(true);
      refresh_suggestions(doc.spots, begin, begin + SUGGESTION_SLICE);
    }
    if (entry.given_up) return finish(true);
    bring_mirror_up_to_date(entry.state.mirror, doc);
    entry.state.doc = std::move(doc);
    finish(false);
  } catch (const std::exception&) {
    // Out of memory: the step reads the text itself, as it did before.
    finish(true);
  }
}

UndoPreparation::~UndoPreparation() {
  for (const Slot& slot : entries_) {
    {
      std::lock_guard lock(slot.entry->mutex);
      slot.entry->given_up = true;
    }
    slot.entry->changed.notify_all();
  }
  // The futures wait for their threads.
}

void UndoPreparation::forget_finished() {
  std::erase_if(retired_, [](const Slot& slot) {
    return !slot.thread.valid() || slot.thread.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  });
}

void UndoPreparation::give_up(Slot slot) {
  Entry& entry = *slot.entry;
  bool done = false;
  {
    std::lock_guard lock(entry.mutex);
    entry.given_up = true;
    done = entry.done;
  }
  entry.changed.notify_all();  // the thread of the state after it waits no longer
  // A thread still at work frees what it made itself.
  if (done) retired_.push_back({nullptr, free_on_thread(std::pair{std::move(entry.state), std::move(entry.text)})});
  retired_.push_back(std::move(slot));
}

void UndoPreparation::prepare(const std::vector<const std::string*>& texts) {
  forget_finished();
  const auto is_text = [](const std::string* text, const Entry& entry) {
    return text->data() == entry.key && text->size() == entry.size;
  };
  std::vector<Slot> kept;
  for (Slot& slot : entries_) {
    if (std::ranges::any_of(texts, [&](const std::string* text) { return is_text(text, *slot.entry); })) {
      kept.push_back(std::move(slot));
    } else {
      give_up(std::move(slot));
    }
  }
  entries_ = std::move(kept);
  for (const std::string* text : texts) {
    if (text->size() < UNDO_PREPARE_MIN_BYTES) continue;
    if (std::ranges::any_of(entries_, [&](const Slot& slot) { return is_text(text, *slot.entry); })) continue;
    Slot slot{std::make_shared<Entry>(), {}};
    if (!entries_.empty()) slot.entry->after = entries_.back().entry;
    slot.entry->source_data = slot.entry->key = text->data();
    slot.entry->size = text->size();
    if (start_thread(slot.thread, [entry = slot.entry] { make(*entry); })) entries_.push_back(std::move(slot));
  }
}

void UndoPreparation::release_texts() {
  for (std::vector<Slot>* slots : {&entries_, &retired_}) {
    for (const Slot& slot : *slots) {
      if (!slot.entry) continue;
      std::unique_lock lock(slot.entry->mutex);
      slot.entry->changed.wait(lock, [&] { return slot.entry->copied; });
    }
  }
}

std::optional<PreparedState> UndoPreparation::take(const std::string& text) {
  release_texts();
  forget_finished();
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    Entry& entry = *it->entry;
    if (entry.size != text.size()) continue;
    // The thread's copy no longer changes once made (a state that failed
    // keeps it too).
    if (!same_bytes_on_all_cpus(entry.text, text)) continue;
    bool started = false;
    {
      std::lock_guard lock(entry.mutex);
      started = entry.started;
    }
    Slot found = std::move(*it);
    entries_.erase(it);
    // The others were made for the step not taken; the threads that make the
    // next ones start after this step.
    for (Slot& other : entries_) give_up(std::move(other));
    entries_.clear();
    if (!started || found.thread.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      // Not made yet: waiting for a thread that shares the CPUs with the
      // copies and frees of other states takes longer than reading the text
      // here.
      give_up(std::move(found));
      return std::nullopt;
    }
    std::optional<PreparedState> state;
    if (!found.entry->failed) state = std::move(found.entry->state);
    retired_.push_back({nullptr, free_on_thread(std::pair{std::move(found.entry->state), std::move(found.entry->text)})});
    return state;
  }
  return std::nullopt;
}

void UndoPreparation::free_later(Doc doc, std::shared_ptr<CheckpointMirror> mirror) {
  forget_finished();
  retired_.push_back({nullptr, free_on_thread(std::pair{std::move(doc), std::move(mirror)})});
}

void UndoPreparation::wait_until_idle() {
  for (std::vector<Slot>* slots : {&entries_, &retired_}) {
    for (const Slot& slot : *slots)
      if (slot.thread.valid()) slot.thread.wait();
  }
  forget_finished();
}

}  // namespace quarvel
