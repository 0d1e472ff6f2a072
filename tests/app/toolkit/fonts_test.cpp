// The faces the window installs hold every character the program's own texts
// use, and names in other scripts: a character a face lacks is drawn as "?".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "app/toolkit/frame_driver.h"
#include "app/toolkit/toolkit.h"
#include "base/utf8.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool is_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The contents of the string literals of one C++ source with their escapes
// decoded; comments, character literals and digit separators passed over.
std::vector<std::string> string_literals(const std::string& s) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s.compare(i, 2, "//") == 0) {
      i = s.find('\n', i);
      if (i == std::string::npos) break;
      continue;
    }
    if (s.compare(i, 2, "/*") == 0) {
      i = s.find("*/", i + 2);
      if (i == std::string::npos) break;
      i += 2;
      continue;
    }
    const bool starts_token = i == 0 || !is_word_char(s[i - 1]);
    if (s[i] == 'R' && s.compare(i + 1, 1, "\"") == 0 && (starts_token || s.compare(i - 2, 2, "u8") == 0)) {
      const std::size_t open = s.find('(', i + 2);
      const std::string close = ")" + s.substr(i + 2, open - i - 2) + "\"";
      const std::size_t end = s.find(close, open);
      out.push_back(s.substr(open + 1, end - open - 1));
      i = end + close.size();
      continue;
    }
    if (s[i] == '\'') {
      if (!starts_token) {  // a digit separator, as in 1'000
        ++i;
        continue;
      }
      for (++i; i < s.size() && s[i] != '\''; ++i)
        if (s[i] == '\\') ++i;
      ++i;
      continue;
    }
    if (s[i] != '"') {
      ++i;
      continue;
    }
    std::string text;
    for (++i; i < s.size() && s[i] != '"'; ++i) {
      if (s[i] != '\\') {
        text += s[i];
        continue;
      }
      const char e = s[++i];
      if (e == 'x') {
        int value = 0;
        while (i + 1 < s.size() && hex_value(s[i + 1]) >= 0) value = value * 16 + hex_value(s[++i]);
        text += static_cast<char>(value);
      } else if (e >= '0' && e <= '7') {
        int value = e - '0';
        for (int k = 0; k < 2 && s[i + 1] >= '0' && s[i + 1] <= '7'; ++k) value = value * 8 + (s[++i] - '0');
        text += static_cast<char>(value);
      } else if (e == 'u' || e == 'U') {
        char32_t value = 0;
        for (int k = 0; k < (e == 'u' ? 4 : 8); ++k) value = value * 16 + static_cast<char32_t>(hex_value(s[++i]));
        append_utf8(text, value);
      } else {
        text += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
      }
    }
    ++i;
    out.push_back(std::move(text));
  }
  return out;
}

// The byte-order mark the table readers strip is never drawn.
void add_characters(const std::string& text, std::set<char32_t>& characters) {
  for (const char* at = text.c_str(); *at;) {
    unsigned int c = 0;
    at += ImTextCharFromUtf8(&c, at, nullptr);
    if (c >= 0x20 && c != 0xFEFF) characters.insert(c);
  }
}

// Every character of every fixed text of the program: its string literals
// (a literal that is no text to read, such as a file key, costs nothing) and
// the manual it carries.
std::set<char32_t> fixed_text_characters() {
  std::set<char32_t> characters;
  const fs::path root(QUARVEL_SOURCE_DIR);
  for (const auto& entry : fs::recursive_directory_iterator(root / "src")) {
    const auto extension = entry.path().extension();
    if (extension != ".cpp" && extension != ".h") continue;
    for (const std::string& literal : string_literals(read_file(entry.path()))) add_characters(literal, characters);
  }
  add_characters(read_file(root / "data" / "manual" / "manual.md"), characters);
  return characters;
}

// Each face the window draws with: the regular and bold sizes, by the sizes
// the families are asked for.
std::vector<const ImFont*> installed_faces() {
  std::set<const ImFont*> faces;
  for (const FontFamily family : {FontFamily::Proportional, FontFamily::Bold})
    for (int size = 8; size <= 32; ++size) faces.insert(font(family, static_cast<float>(size)));
  return {faces.begin(), faces.end()};
}

std::string hex(char32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
  return text;
}

TEST(Fonts, EveryCharacterOfTheProgramsTextsIsInEveryFace) {
  const std::set<char32_t> characters = fixed_text_characters();
  // The scan found the texts: the Images page's pointers, the sign of the SDs.
  ASSERT_TRUE(characters.count(0x25C0) && characters.count(0x25B6) && characters.count(0xB1));
  FrameDriver driver;
  const auto faces = installed_faces();
  ASSERT_GE(faces.size(), 14u);
  for (const ImFont* face : faces)
    for (const char32_t c : characters)
      EXPECT_NE(face->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr)
          << hex(c) << " at " << face->FontSize << " px";
}

// Sample and phase names are the user's: Greek and Cyrillic are in every face,
// and the body face, which shows names in tables, fields and lists, holds
// what the fallback face adds (Vietnamese, subscripts, symbols).
TEST(Fonts, NamesInOtherScriptsAreDrawn) {
  struct Case {
    const char* name;
    bool every_face;
  };
  const Case cases[] = {
      {"\xCE\x9F\xCE\xBB\xCE\xB9\xCE\xB2\xCE\xAF\xCE\xBD\xCE\xB7\xCF\x82 \xCE\xB1-3", true},  // Ολιβίνης α-3
      {"\xD0\x9E\xD0\xBB\xD0\xB8\xD0\xB2\xD0\xB8\xD0\xBD \xE2\x84\x96 7", true},            // Оливин № 7
      {"\xD0\x93\xD1\x80\xD0\xB0\xD0\xBD\xD0\xB0\xD1\x82 \xD0\x81\xD0\xB6", true},            // Гранат Ёж
      {"Fe\xE2\x82\x82O\xE2\x82\x83 \xCE\xB4\xC2\xB9\xE2\x81\xB8O", true},                     // Fe₂O₃ δ¹⁸O
      {"Nguy\xE1\xBB\x85n \xC6\xA0", false},                                                // Nguyễn Ơ
      {"\xD2\x92\xD3\x98 \xC8\x98\xC8\x9A", false},                                         // ҒӘ ȘȚ
  };
  FrameDriver driver;
  const ImFont* body = font(FontFamily::Proportional, 14.0f);
  for (const Case& c : cases) {
    std::set<char32_t> characters;
    add_characters(c.name, characters);
    const auto faces = c.every_face ? installed_faces() : std::vector<const ImFont*>{body};
    for (const ImFont* face : faces)
      for (const char32_t ch : characters)
        EXPECT_NE(face->FindGlyphNoFallback(static_cast<ImWchar>(ch)), nullptr)
            << c.name << ": " << hex(ch) << " at " << face->FontSize << " px";
  }
}

}  // namespace
}  // namespace quarvel
