#pragma once
// A strict check of XML text for tests: libxml2 refuses what pugixml lets
// through, such as characters XML cannot carry (U+FFFE, control characters).
#include <libxml/parser.h>

#include <string>

namespace quarvel::testing {

// Empty when the text is well-formed XML, else the parser's reason.
inline std::string strict_xml_error(const std::string& text) {
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (context == nullptr) return "no parser";
  xmlDocPtr doc = xmlCtxtReadMemory(context, text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  std::string why;
  if (doc == nullptr || context->wellFormed == 0) {
    const xmlError* error = xmlCtxtGetLastError(context);
    why = error != nullptr && error->message != nullptr ? error->message : "not well-formed";
  }
  if (doc != nullptr) xmlFreeDoc(doc);
  xmlFreeParserCtxt(context);
  return why;
}

}  // namespace quarvel::testing
