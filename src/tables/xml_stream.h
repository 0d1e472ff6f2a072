#pragma once
// XML parts read as a stream with libxml2's SAX2 push parser: memory in
// proportion to the depth of the document, never to its size, and no
// recursion of our own over it. A part that declares a document type (no
// workbook does; it could pull in outside files or expand entities without
// end) is refused, and so is one nested deeper than XML_DEPTH. Bytes that
// are not UTF-8 in a UTF-8 document become U+FFFD, as in every other text the
// program reads.
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "tables/zip_package.h"

namespace quarvel::tables {

struct XmlAttribute {
  std::string_view local;  // the name without its prefix
  bool prefixed = false;
  std::string_view value;
};

// The value of the first attribute with this local name; with `prefixed`,
// only one written with a prefix counts (r:id, not id).
std::string_view attribute(std::span<const XmlAttribute> attributes, std::string_view local, bool prefixed = false);
bool has_attribute(std::span<const XmlAttribute> attributes, std::string_view local);

// Receives the parts of a document as the parser meets them. Element names
// are local names, so a document that writes its namespaces with other
// prefixes (x:row, r:id) reads the same.
struct XmlOutcome;
class XmlHandler;
XmlOutcome parse_xml_part(ZipPackage& package, std::string_view part, XmlHandler& handler,
                          const std::function<void(double)>& progress);

class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  // `depth` is 1 for the document element.
  virtual void start(std::string_view local, std::span<const XmlAttribute> attributes, std::size_t depth) = 0;
  virtual void end(std::string_view /*local*/, std::size_t /*depth*/) {}
  virtual void text(std::string_view /*chars*/) {}
  // Ends the parse after the current event: the handler has what it needs,
  // or has found the document unusable (and keeps why itself).
  void stop();

 private:
  friend XmlOutcome parse_xml_part(ZipPackage&, std::string_view, XmlHandler&, const std::function<void(double)>&);
  void* parser_ = nullptr;
};

struct XmlOutcome {
  enum class Kind { Done, Stopped, Damaged, OverLimit };
  Kind kind = Kind::Done;
  std::string message;  // Damaged and OverLimit: why
};

// Parses one part of a package; `progress` gets the fraction of the part read.
XmlOutcome parse_xml_part(ZipPackage& package, std::string_view part, XmlHandler& handler,
                          const std::function<void(double)>& progress = {});

}  // namespace quarvel::tables
