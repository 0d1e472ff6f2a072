#pragma once
// The file channel: files picked in a dialog, dropped on the window or opened
// from the recent list travel as messages to the next frame, which decides
// what each becomes.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace quarvel {

enum class FileKind : std::uint8_t { Project = 0, Table = 1, Series = 2 };

struct FilePick {
  std::string path;  // display text of the file's path
  FileKind kind = FileKind::Project;
  std::vector<std::uint8_t> bytes;  // the whole file
};

// A first-in first-out queue between one frame and the next. Senders hold a
// FileSender (copies are cheap); the App holds the one receiver.
class FileChannel {
 public:
  void send(FilePick pick) { queue_.push_back(std::move(pick)); }
  // Every waiting message, in the order sent, leaving none.
  std::vector<FilePick> take_all() {
    std::vector<FilePick> out(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
    queue_.clear();
    return out;
  }
  bool empty() const { return queue_.empty(); }

 private:
  std::deque<FilePick> queue_;
};

}  // namespace quarvel
