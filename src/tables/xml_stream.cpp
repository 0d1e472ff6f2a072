/*
 * Feeds one part of a zip package through libxml2's push parser and hands the events to an
 * XmlHandler. parse_xml_part drives it: the package inflates a piece, Utf8Repair mends it when the
 * document is UTF-8, libxml2 parses it, and the static callbacks of XmlParse turn its C arguments
 * into views for the handler. XmlParse is the state the callbacks of one parse share: the element
 * depth and the first reason for giving up. The outcome is worked out at the end from the read
 * result, that state and the parser's flags.
 */
#include "tables/xml_stream.h"

#include <libxml/parser.h>

#include <mutex>
#include <vector>

#include "base/input_limits.h"
#include "core/text.h"

namespace quarvel::tables {

// A missing attribute and an empty one both give an empty view; callers that must tell them apart
// ask has_attribute first, as Worksheet does for "r".
std::string_view attribute(std::span<const XmlAttribute> attributes, std::string_view local, bool prefixed) {
  for (const XmlAttribute& a : attributes)
    if (a.local == local && (!prefixed || a.prefixed)) return a.value;
  return {};
}

bool has_attribute(std::span<const XmlAttribute> attributes, std::string_view local) {
  for (const XmlAttribute& a : attributes)
    if (a.local == local) return true;
  return false;
}

void XmlHandler::stop() {
  // parser_ is set just while parse_xml_part runs, so a call at another time does nothing.
  if (parser_ != nullptr) xmlStopParser(static_cast<xmlParserCtxtPtr>(parser_));
}

namespace {

// libxml2 passes null for absent strings, from which a string_view must not be built.
std::string_view view(const xmlChar* s) { return s == nullptr ? std::string_view() : reinterpret_cast<const char*>(s); }

// Whether the document is UTF-8 (so that bytes which are not can be
// replaced), from its first bytes: no UTF-16 or UTF-32 form, no declaration
// of another encoding.
bool is_utf8_document(std::string_view head) {
  if (head.size() >= 2 && ((head[0] == '\xFE' && head[1] == '\xFF') || (head[0] == '\xFF' && head[1] == '\xFE')))
    return false;
  // XML starts with ASCII characters, so a zero byte among the first four means UTF-16 or UTF-32
  // without a byte order mark.
  if (head.size() >= 4 && (head[0] == '\0' || head[1] == '\0' || head[2] == '\0' || head[3] == '\0')) return false;
  if (head.substr(0, 3) == "\xEF\xBB\xBF") head.remove_prefix(3);
  if (head.substr(0, 5) != "<?xml") return true;
  const std::string_view declaration = head.substr(0, head.find("?>"));
  const std::size_t key = declaration.find("encoding");
  if (key == std::string_view::npos) return true;
  std::size_t i = declaration.find_first_of("\"'", key);
  if (i == std::string_view::npos) return true;
  const char quote = declaration[i++];
  const std::size_t close = declaration.find(quote, i);
  // An unclosed quote gives an empty name, which counts as another encoding, so the bytes then go
  // to the parser unchanged.
  const std::string name = ascii_lowercase(declaration.substr(i, close == std::string_view::npos ? 0 : close - i));
  return name == "utf-8" || name == "utf8";
}

// Passes UTF-8 through piece by piece, replacing what is not UTF-8 with
// U+FFFD; a sequence cut at the end of a piece waits for the next.
class Utf8Repair {
 public:
  // The result points into `piece` or into buffer_, so it must be used before the next call. With
  // `last` nothing is held back, and a sequence still incomplete is replaced.
  std::string_view feed(std::string_view piece, bool last) {
    if (carry_.empty() && is_valid_utf8(piece)) return piece;
    buffer_ = carry_;
    buffer_.append(piece);
    carry_.clear();
    if (!last) {
      // Keep back the start of a sequence that the next piece completes.
      std::size_t lead = buffer_.size();
      // A sequence has at most four bytes, so an incomplete one starts within the last three. For
      // a piece ending in E2 82, the step at back = 1 skips a continuation byte; at back = 2 the
      // lead E2 needs 3 bytes, so both are carried over. If the next piece starts with AC, the
      // three form the euro sign.
      for (std::size_t back = 1; back <= 3 && back <= buffer_.size(); ++back) {
        const auto c = static_cast<unsigned char>(buffer_[buffer_.size() - back]);
        if ((c & 0xC0) == 0x80) continue;
        const std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (need > back) lead = buffer_.size() - back;
        break;
      }
      carry_ = buffer_.substr(lead);
      buffer_.resize(lead);
    }
    if (!is_valid_utf8(buffer_)) buffer_ = utf8_lossy(buffer_);
    return buffer_;
  }

 private:
  std::string carry_;
  std::string buffer_;
};

}  // namespace

struct XmlParse {
  XmlHandler& handler;
  std::string part;
  xmlParserCtxtPtr parser = nullptr;
  std::size_t depth = 0;
  std::vector<XmlAttribute> attributes;
  XmlOutcome::Kind refused = XmlOutcome::Kind::Done;
  std::string message;  // the first fatal error, or why the part is refused

  // The first refusal wins and replaces any parser message. It is stored before the parser is
  // stopped, so that an error raised by the stop cannot take its place in on_error.
  void refuse(XmlOutcome::Kind kind, std::string why) {
    if (refused == XmlOutcome::Kind::Done) {
      refused = kind;
      message = std::move(why);
    }
    xmlStopParser(parser);
  }

  static XmlParse& of(void* context) { return *static_cast<XmlParse*>(context); }

  static void on_start(void* context, const xmlChar* local, const xmlChar*, const xmlChar*, int, const xmlChar**,
                       int count, int, const xmlChar** raw) {
    XmlParse& self = of(context);
    if (++self.depth > limits::XML_DEPTH) {
      self.refuse(XmlOutcome::Kind::OverLimit, "the part " + self.part + " nests its elements more than " +
                                                   std::to_string(limits::XML_DEPTH) +
                                                   " deep, the limit for a workbook part.");
      return;
    }
    self.attributes.clear();
    for (int i = 0; i < count; ++i) {
      const xmlChar* const* a = raw + 5 * i;  // local name, prefix, URI, value, end of value
      // The value is not zero-terminated; its length is the distance between the fourth and fifth
      // pointer. The views last for this callback, so handlers copy what they keep.
      self.attributes.push_back({view(a[0]), a[1] != nullptr,
                                 std::string_view(reinterpret_cast<const char*>(a[3]), static_cast<std::size_t>(a[4] - a[3]))});
    }
    self.handler.start(view(local), self.attributes, self.depth);
  }

  static void on_end(void* context, const xmlChar* local, const xmlChar*, const xmlChar*) {
    XmlParse& self = of(context);
    // Called before the depth goes down, so an element's start and end report the same depth.
    self.handler.end(view(local), self.depth);
    --self.depth;
  }

  static void on_text(void* context, const xmlChar* chars, int length) {
    of(context).handler.text(std::string_view(reinterpret_cast<const char*>(chars), static_cast<std::size_t>(length)));
  }

  static void on_document_type(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    XmlParse& self = of(context);
    self.refuse(XmlOutcome::Kind::Damaged,
                "the part " + self.part + " declares a document type, which no workbook part has.");
  }

  static void on_error(void* context, xmlErrorPtr error) {
    XmlParse& self = of(context);
    // Warnings and recoverable errors are passed over, and the first fatal error is kept, as later
    // ones tend to follow from it.
    if (error == nullptr || error->level != XML_ERR_FATAL || !self.message.empty()) return;
    self.message = "the part " + self.part + " is not well-formed XML (" +
                   ascii_lowercase(trim(view(reinterpret_cast<const xmlChar*>(error->message)))) + ").";
  }
};

XmlOutcome parse_xml_part(ZipPackage& package, std::string_view part, XmlHandler& handler,
                          const std::function<void(double)>& progress) {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });

  // Callbacks left null are not called, so libxml2 builds no tree. The magic number marks the
  // handler as SAX2, without which the namespace-aware element callbacks would be ignored.
  xmlSAXHandler sax{};
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = XmlParse::on_start;
  sax.endElementNs = XmlParse::on_end;
  sax.characters = XmlParse::on_text;
  sax.cdataBlock = XmlParse::on_text;
  sax.internalSubset = XmlParse::on_document_type;
  sax.serror = XmlParse::on_error;

  XmlParse parse{handler, std::string(part), nullptr, 0, {}, XmlOutcome::Kind::Done, {}};
  parse.parser = xmlCreatePushParserCtxt(&sax, &parse, nullptr, 0, parse.part.c_str());
  if (parse.parser == nullptr) return {XmlOutcome::Kind::Damaged, "the part " + parse.part + " cannot be read."};
  // Entities are replaced in attribute values too (&amp; reads as &); with no
  // document type allowed, only the five predefined ones and character
  // references exist. Nothing is fetched from the network.
  xmlCtxtUseOptions(parse.parser, XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOCDATA);
  handler.parser_ = parse.parser;

  bool first = true;
  bool repair = true;
  Utf8Repair utf8;
  auto feed = [&](std::string_view piece, bool last) {
    if (first) {
      // Decided once, from the first piece. A document in another encoding skips the repair, which
      // would ruin its bytes, and libxml2 decodes it.
      repair = is_utf8_document(piece);
      first = false;
    }
    const std::string_view bytes = repair ? utf8.feed(piece, last) : piece;
    xmlParseChunk(parse.parser, bytes.data(), static_cast<int>(bytes.size()), last ? 1 : 0);
    // False makes stream_part stop inflating, so a stopped or failed parse reads no further.
    return !parse.parser->disableSAX && parse.parser->instate != XML_PARSER_EOF;
  };
  const ZipPackage::Read read = package.stream_part(part, [&](std::string_view piece, double fraction) {
    const bool more = feed(piece, false);
    if (progress) progress(fraction);
    return more;
  });
  bool stopped = parse.parser->instate == XML_PARSER_EOF || parse.parser->disableSAX;
  if (read.ok && !stopped) {
    // The empty last piece tells the parser that the document is over, which brings out errors
    // such as unclosed elements. It is sent only after a complete read.
    feed({}, true);
  }
  const bool well_formed = parse.parser->wellFormed != 0;
  // Also catches a stop made while the last piece was parsed, after `stopped` was first set.
  stopped = stopped || parse.parser->errNo == XML_ERR_USER_STOP;
  handler.parser_ = nullptr;
  xmlFreeParserCtxt(parse.parser);

  // The order matters. A failed read comes first, since it explains a document cut short. A parser
  // error comes before `stopped`, because a fatal error also disables the callbacks and would
  // otherwise pass for a stop by the handler.
  if (!read.ok) return {read.over_limit ? XmlOutcome::Kind::OverLimit : XmlOutcome::Kind::Damaged, read.message};
  if (parse.refused != XmlOutcome::Kind::Done) return {parse.refused, parse.message};
  if (!well_formed && !parse.message.empty()) return {XmlOutcome::Kind::Damaged, parse.message};
  if (!well_formed && !stopped) return {XmlOutcome::Kind::Damaged, "the part " + parse.part + " is not well-formed XML."};
  return {stopped ? XmlOutcome::Kind::Stopped : XmlOutcome::Kind::Done, {}};
}

}  // namespace quarvel::tables
