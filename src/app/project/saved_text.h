#pragma once
// The text of a project as last saved, opened or loaded: what the unsaved
// mark compares the document's text with. A large document's text is tens of
// megabytes, compared on a worker thread while the window goes on; so the
// text is never changed in place, only replaced by another held by shared
// pointer, and each text that is put in gets a number of its own, by which
// the worker's result tells which text it was compared with.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace quarvel {

class SavedText {
 public:
  SavedText() = default;
  // Implicit: a saved text is put in as a text.
  SavedText(std::string text) { *this = std::move(text); }
  SavedText(const SavedText&) = default;
  SavedText& operator=(const SavedText&) = default;
  SavedText(SavedText&& other) noexcept
      : text_(std::move(other.text_)), id_(std::exchange(other.id_, 0)) {}
  SavedText& operator=(SavedText&& other) noexcept {
    text_ = std::move(other.text_);
    id_ = std::exchange(other.id_, 0);
    return *this;
  }
  SavedText& operator=(std::string text) {
    if (text.empty()) {
      clear();
    } else {
      text_ = std::make_shared<const std::string>(std::move(text));
      id_ = next_id();
    }
    return *this;
  }

  const std::string& text() const { return text_ ? *text_ : empty_text(); }
  operator const std::string&() const { return text(); }
  bool empty() const { return text().empty(); }
  std::size_t size() const { return text().size(); }
  void clear() {
    text_.reset();
    id_ = 0;
  }
  // The same number means the same text; the empty text is 0. Copies and
  // moves keep the number, every text put in gets a new one.
  std::uint64_t id() const { return id_; }

  friend bool operator==(const SavedText& saved, const std::string& text) { return saved.text() == text; }

 private:
  static const std::string& empty_text() {
    static const std::string empty;
    return empty;
  }
  static std::uint64_t next_id() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
  }

  std::shared_ptr<const std::string> text_;
  std::uint64_t id_ = 0;
};

}  // namespace quarvel
