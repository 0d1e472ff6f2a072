#pragma once
// Element and attribute names compared by their local part, so a document
// that writes its namespaces with other prefixes (x:row, r:id) reads the same.
#include <pugixml.hpp>

#include <cstring>
#include <string_view>

namespace quarvel::tables {

inline std::string_view local_name(const char* name) {
  const char* colon = std::strrchr(name, ':');
  return colon != nullptr ? std::string_view(colon + 1) : std::string_view(name);
}

inline bool is_named(const pugi::xml_node& node, std::string_view local) {
  return node.type() == pugi::node_element && local_name(node.name()) == local;
}

inline pugi::xml_node child_named(const pugi::xml_node& node, std::string_view local) {
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    if (is_named(child, local)) return child;
  return {};
}

// The attribute with this local name; with a prefix given, only that prefix's
// attribute counts (the unprefixed one is another attribute).
inline pugi::xml_attribute attribute_named(const pugi::xml_node& node, std::string_view local) {
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
    if (local_name(a.name()) == local) return a;
  return {};
}

inline bool has_prefix(const char* name) { return std::strchr(name, ':') != nullptr; }

}  // namespace quarvel::tables
