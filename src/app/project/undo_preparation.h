#pragma once
// Undo and redo bring back a state by reading its text: with 100,000 analyses
// reading it, rebuilding the phase suggestions and copying it for the
// checkpoints takes about half a second. The states likely to be asked for
// next (the newest on each stack) are made ready on threads of their own
// after each step, so that the key press only swaps documents.
//
// A prepared state is found by its text, byte for byte: one made from any
// other text is never used, whatever happened to the stacks meanwhile.
#include <condition_variable>
#include <cstddef>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/project/checkpoint_mirror.h"
#include "document/doc.h"

namespace quarvel {

// States whose text is shorter than this are read when asked for: reading
// them takes a few milliseconds.
inline constexpr std::size_t UNDO_PREPARE_MIN_BYTES = std::size_t{256} << 10;

// A state read from its text, as undo would read it there and then: the
// document with its phase suggestions rebuilt (the pictures' scan rotations,
// read from files beside them, are not taken: the step takes them when it is
// made), and the checkpoints' copy of it. No document: the text does not read.
struct PreparedState {
  std::optional<Doc> doc;
  CheckpointMirror mirror;
};

class UndoPreparation {
 public:
  UndoPreparation() = default;
  UndoPreparation(const UndoPreparation&) = delete;
  UndoPreparation& operator=(const UndoPreparation&) = delete;
  // Stops the threads still at work and waits for them.
  ~UndoPreparation();

  // Makes the states of these texts ready, the first most likely wanted
  // first; states being made for other texts are given up. The texts are
  // copied on the threads: until release_texts() returns, none of them may
  // be changed or freed (moving a text from stack to stack keeps its bytes).
  void prepare(const std::vector<const std::string*>& texts);
  // Returns once every thread has its own copy of the text it reads.
  void release_texts();
  // The state of `text` when it is made; nothing when it was not asked for,
  // is still being made (the caller reads the text itself) or could not be
  // made.
  std::optional<PreparedState> take(const std::string& text);
  // Gives the document and copy that a step let go of back on a thread: with
  // 100,000 analyses freeing them takes tens of milliseconds.
  void free_later(Doc doc, std::shared_ptr<CheckpointMirror> mirror);
  // Waits until every thread is done (tests and benchmarks).
  void wait_until_idle();
  // How many states are prepared or being made.
  std::size_t held() const { return entries_.size(); }

 private:
  struct Entry;
  // A thread and the state it makes (none for a thread that frees).
  struct Slot {
    std::shared_ptr<Entry> entry;
    std::future<void> thread;
  };
  static void make(Entry& entry);
  void forget_finished();
  void give_up(Slot slot);

  std::vector<Slot> entries_;
  // Threads given up or freeing: forgotten once done.
  std::vector<Slot> retired_;
};

}  // namespace quarvel
