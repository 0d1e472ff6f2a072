#pragma once
// The project file: the JSON text of a whole document. The compact text is
// the undo snapshot and the reference of the unsaved-changes test (two
// documents are the same exactly when their compact texts are equal); the
// pretty text is what Save writes.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "document/doc.h"

namespace quarvel {

// A text that is valid UTF-8 (undo snapshots, the built-in demo project, a
// file named on the command line). On a fault: the message followed by
// " at line L column C".
Result<Doc> doc_from_json_str(std::string_view text);
// The raw bytes of a file; the same, except that a string whose bytes are not
// UTF-8 is refused with "invalid unicode code point".
Result<Doc> doc_from_json_bytes(std::string_view bytes);
Result<Doc> doc_from_json_bytes(std::span<const std::uint8_t> bytes);

// The compact text of the whole document.
std::string doc_to_json(const Doc& doc);
// The same, written into `text` in place of what it held, in the room it
// already has when that is enough and at most a quarter more than the text
// is thought to need (else the room is given back and made anew): a large
// text written into room held already skips the page faults of fresh memory,
// and that room is not given back to the system meanwhile.
void doc_to_json(const Doc& doc, std::string& text);
// The pretty text of the whole document, as the project file holds it.
std::string doc_to_json_pretty(const Doc& doc);

}  // namespace quarvel
