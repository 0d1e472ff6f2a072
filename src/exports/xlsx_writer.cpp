/*
 * Builds an Excel file with libxlsxwriter in a private temporary folder, then reopens it with
 * libzip to correct what the library cannot write as wanted. While cells are written, the state
 * collects exact texts for numbers that the library would round, keyed by sheet and cell. save
 * closes the book, replaces the two property parts, patches the collected numbers into the sheet
 * XML, reads the bytes back and removes the folder. It can run once: the first usable call marks
 * the workbook unusable, and later calls return that error. The destructor clears up whatever save
 * did not reach.
 */
#include "exports/xlsx_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <system_error>

#include "core/text.h"
#include "exports/figure.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;

// Compared with the length of the text before escaping, counted in characters and not bytes.
constexpr std::size_t MAX_TEXT_CHARS = 32767;

Error error(std::string message) { return Error{std::move(message)}; }

// Row and column count from zero, so (0, 0) gives "A1". Four letters and ten digits are the most
// these integer types can yield, so the buffer suffices even for cells beyond the sheet, which
// cell_sentence also names.
std::string cell_name(std::uint32_t row, std::uint16_t col) {
  char buf[32];
  lxw_rowcol_to_cell(buf, row, col);
  return buf;
}

// The row sits above the 16 column bits, so ascending keys run row by row and then by column; row
// 1, column 2 gives 65538. patch_cell_values depends on that order and splits the key the same
// way.
std::uint64_t cell_key(std::uint32_t row, std::uint16_t col) { return (std::uint64_t{row} << 16) | col; }

// The library's own error text as a full sentence.
std::string library_sentence(lxw_error code) {
  std::string s = lxw_strerror(code);
  if (!s.empty() && s.back() != '.') s += '.';
  return s;
}

std::string sheet_name_sentence(lxw_error code, std::string_view name) {
  std::string s = "The sheet name \"";
  s.append(name);
  s += '"';
  switch (code) {
    case LXW_ERROR_SHEETNAME_LENGTH_EXCEEDED:
      return s + " is longer than the 31 characters Excel allows.";
    case LXW_ERROR_INVALID_SHEETNAME_CHARACTER:
      return s + " holds a character Excel does not allow in sheet names ([ ] : * ? / \\).";
    case LXW_ERROR_SHEETNAME_START_END_APOSTROPHE:
      return s + " starts or ends with an apostrophe, which Excel does not allow.";
    case LXW_ERROR_SHEETNAME_ALREADY_USED:
      return s + " is used twice in the workbook.";
    default:
      return s + " could not be used: " + library_sentence(code);
  }
}

std::string cell_sentence(lxw_error code, std::string_view sheet, std::uint32_t row, std::uint16_t col) {
  const std::string where = "cell " + cell_name(row, col) + " of sheet \"" + std::string(sheet) + "\"";
  switch (code) {
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
      return "The text for " + where + " is longer than the 32,767 characters a cell can hold.";
    case LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE:
      // Widened before adding 1, because the largest 32-bit row would otherwise wrap to 0 in the
      // message.
      return "Row " + std::to_string(std::uint64_t{row} + 1) + ", column " + std::to_string(col + 1) +
             " of sheet \"" + std::string(sheet) + "\" lies beyond the last row or column of a worksheet.";
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
      return "Out of memory while writing " + where + ".";
    default:
      return "Could not write " + where + ": " + library_sentence(code);
  }
}

std::string save_sentence(lxw_error code) {
  switch (code) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
      return "Out of memory while packing the workbook.";
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE: {
      // save sets errno to 0 before closing the book, so a value other than 0 here arose during
      // that close. It is copied before the string work below can change it.
      const int e = errno;
      return "The workbook's temporary file could not be written" +
             (e != 0 ? ": " + std::string(std::strerror(e)) + "." : std::string("."));
    }
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_PARAMETER_ERROR:
    case LXW_ERROR_ZIP_BAD_ZIP_FILE:
    case LXW_ERROR_ZIP_INTERNAL_ERROR:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
      return "The workbook could not be packed: " + library_sentence(code);
    default:
      return "The workbook could not be finished: " + library_sentence(code);
  }
}

// The library can only write to a named file, so each workbook gets a private
// folder in the temporary directory: this prefix and mkdtemp's six letters.
constexpr std::string_view PRIVATE_FOLDER_PREFIX = "quarvel-xlsx-";
// A writer that was killed leaves its folder; one this old is nobody's any more.
constexpr std::time_t STALE_AFTER_SECONDS = 24 * 60 * 60;

// Accepts exactly 19 characters: the 13 of the prefix and six ASCII letters or digits. The
// stale-folder sweep considers no other name.
bool is_private_folder_name(std::string_view name) {
  if (name.size() != PRIVATE_FOLDER_PREFIX.size() + 6 || !name.starts_with(PRIVATE_FOLDER_PREFIX)) return false;
  for (char c : name.substr(PRIVATE_FOLDER_PREFIX.size()))
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  return true;
}

// Empties and removes one leftover folder, looked at through descriptors so
// that nothing swapped in under its name is followed. A folder holding
// anything but files is not one the writer made, and stays.
void remove_leftover_folder(int base_fd, const char* name, const struct stat& seen) {
  // O_NOFOLLOW and O_DIRECTORY make the open fail when the name has become a link or a plain file
  // since it was listed.
  const int fd = ::openat(base_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  struct stat opened {};
  // The same device and inode prove that this is the folder whose owner and age the caller
  // checked, not a new one under the same name.
  if (::fstat(fd, &opened) != 0 || opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino) {
    ::close(fd);
    return;
  }
  // From here the listing owns fd, and closedir closes it. The descriptor stays usable for fstatat
  // and unlinkat until then.
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    ::close(fd);
    return;
  }
  // Names are gathered first and nothing is deleted until the whole listing has passed, so a
  // folder that turns out to hold a subfolder loses none of its files.
  std::vector<std::string> files;
  bool only_files = true;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view entry_name = entry->d_name;
    if (entry_name == "." || entry_name == "..") continue;
    struct stat info {};
    // Links are not followed: a link to a folder counts as a file, and unlinking it leaves its
    // target alone. An entry that cannot be examined also keeps the folder.
    if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(info.st_mode)) {
      only_files = false;
      break;
    }
    files.emplace_back(entry_name);
  }
  if (only_files) {
    // Results are ignored on purpose of the outcome: if a file cannot be removed, removing the
    // folder fails too, since it is not empty, and it simply stays.
    for (const std::string& file : files) ::unlinkat(fd, file.c_str(), 0);
    ::unlinkat(base_fd, name, AT_REMOVEDIR);
  }
  ::closedir(listing);
}

// Removes the private folders of earlier writers that were killed before
// they could clean up: only real folders (not links) under this prefix,
// owned by this user and untouched for a day. Failures are passed over.
void remove_stale_private_folders(const fs::path& base) {
  const int base_fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (base_fd < 0) return;
  // closedir will close the descriptor given to fdopendir, while base_fd is still needed for the
  // checks and removals below, hence the duplicate.
  const int listing_fd = ::dup(base_fd);
  DIR* listing = listing_fd >= 0 ? ::fdopendir(listing_fd) : nullptr;
  if (listing == nullptr) {
    if (listing_fd >= 0) ::close(listing_fd);
    ::close(base_fd);
    return;
  }
  // The names are copied because a later readdir may overwrite the entry, and so that the
  // directory is not changed while it is being listed.
  std::vector<std::string> candidates;
  while (const dirent* entry = ::readdir(listing))
    if (is_private_folder_name(entry->d_name)) candidates.emplace_back(entry->d_name);
  ::closedir(listing);

  const std::time_t now = std::time(nullptr);
  for (const std::string& name : candidates) {
    struct stat info {};
    if (::fstatat(base_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // A folder changed 23 hours ago gives 82,800 seconds, below the limit of 86,400, and stays, as
    // another writer may still be using it. A change time in the future gives a negative age and
    // also keeps the folder.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || now - info.st_mtime < STALE_AFTER_SECONDS) continue;
    remove_leftover_folder(base_fd, name.c_str(), info);
  }
  ::close(base_fd);
}

// Each new workbook first sweeps old leftovers, then makes its own folder. Without a usable
// temporary directory setting it falls back to /tmp.
Result<fs::path> make_private_folder() {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec) base = "/tmp";
  remove_stale_private_folders(base);
  std::string pattern = (base / (std::string(PRIVATE_FOLDER_PREFIX) + "XXXXXX")).string();
  // mkdtemp replaces the six X characters in place, so pattern holds the real path afterwards. The
  // folder it makes is open to its owner only.
  if (::mkdtemp(pattern.data()) == nullptr)
    return error("The workbook's temporary folder could not be made: " + std::string(std::strerror(errno)) + ".");
  return fs::path(pattern);
}

// Puts the exact number texts into the cells of one worksheet's XML. The cells
// stand in row order, as the patches do, so one forward pass suffices.
std::optional<std::string> patch_cell_values(std::string_view xml,
                                             const std::map<std::uint64_t, std::string>& patches) {
  std::string out;
  out.reserve(xml.size() + patches.size() * 4);
  std::size_t copied = 0;
  std::size_t pos = 0;
  for (const auto& [key, text] : patches) {
    const auto row = static_cast<std::uint32_t>(key >> 16);
    const auto col = static_cast<std::uint16_t>(key & 0xFFFF);
    // The closing quote belongs to the search text; without it "A1" would also match "A10".
    const std::string needle = "<c r=\"" + cell_name(row, col) + "\"";
    // The search resumes where the last patch ended, which is why a patch out of cell order would
    // not be found and would fail the whole sheet.
    const std::size_t cell = xml.find(needle, pos);
    if (cell == std::string_view::npos) return std::nullopt;
    const std::size_t cell_end = xml.find("</c>", cell);
    const std::size_t value = xml.find("<v>", cell);
    // The value must open before this cell closes; otherwise the match belongs to a later cell,
    // and patching it would change the wrong number.
    if (value == std::string_view::npos || cell_end == std::string_view::npos || value > cell_end)
      return std::nullopt;
    const std::size_t value_end = xml.find("</v>", value);
    if (value_end == std::string_view::npos || value_end > cell_end) return std::nullopt;
    // Copies everything up to and including the three-character opening tag of the value, then the
    // exact text. Setting copied to the closing tag drops the library's rounded digits.
    out.append(xml.substr(copied, value + 3 - copied));
    out += text;
    copied = value_end;
    pos = value_end;
  }
  out.append(xml.substr(copied));
  return out;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Length in bytes of the character at `i` of valid UTF-8 when XML cannot
// carry it (control characters other than tab and line feed, and the
// noncharacters U+FFFE and U+FFFF), else 0. A carriage return is legal XML
// but would come back as a line feed, so it counts as well.
std::size_t xml_cannot_carry_at(std::string_view text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  if (c < 0x20) return c == '\t' || c == '\n' ? 0 : 1;
  // U+FFFE is EF BF BE and U+FFFF is EF BF BF. Masking off the lowest bit of the last byte lets
  // one comparison catch both.
  if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
      (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE)
    return 3;
  return 0;
}

// Serves the author, sheet names and formulas, which are refused instead of escaped. Validity is
// tested first because xml_cannot_carry_at expects valid UTF-8.
bool xml_can_carry(std::string_view text) {
  if (!is_valid_utf8(text)) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (xml_cannot_carry_at(text, i) != 0) return false;
  return true;
}

// A spreadsheet reads "_xHHHH_" in a cell text as the character HHHH, which
// is how characters XML cannot carry are stored. A text that holds such a
// sequence itself, or would form one with the escape of the character after
// it, keeps it by escaping its underscore.
std::string escape_cell_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Seven characters of escape, such as "_x0001_", and the terminating NUL fill this exactly.
  char code[8];
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (const std::size_t length = xml_cannot_carry_at(text, i)) {
      // A single byte is its own code. For the three-byte pair, the lowest bit of the last byte
      // chooses between FFFE and FFFF.
      const unsigned value = length == 1 ? static_cast<unsigned char>(text[i])
                                         : 0xFFFEu + (static_cast<unsigned char>(text[i + 2]) & 1u);
      std::snprintf(code, sizeof code, "_x%04X_", value);
      out += code;
      // The loop adds the remaining 1, so all bytes of the escaped character are passed.
      i += length - 1;
      continue;
    }
    // The literal text "_x0041_" becomes "_x005F_x0041_", which reads back as the original seven
    // characters instead of "A". The bound on i + 6 keeps the whole look-ahead inside the text.
    if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && is_hex(text[i + 2]) &&
        is_hex(text[i + 3]) && is_hex(text[i + 4]) && is_hex(text[i + 5]) &&
        (text[i + 6] == '_' || xml_cannot_carry_at(text, i + 6) != 0)) {
      out += "_x005F";
    }
    out += text[i];
  }
  return out;
}

Result<std::vector<std::uint8_t>> read_whole_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return error("The finished workbook could not be read back: " + std::string(std::strerror(errno)) + ".");
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return error("The finished workbook could not be read back.");
  return bytes;
}

std::string zip_sentence(zip_t* archive) {
  return "The workbook could not be repacked: " + std::string(zip_strerror(archive)) + ".";
}

// The document properties hold the author and the creation time and nothing
// else: no application name, no last editor, no modification time.
constexpr std::string_view APP_PROPERTIES_XML =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
    "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\"/>\n";

// An empty author or a missing time leaves its element out, as does a time that gmtime_r cannot
// convert. A time of 0 is written as 1970-01-01T00:00:00Z.
std::string core_properties_xml(const std::string& author, std::optional<std::time_t> created) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
      "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">";
  if (!author.empty()) xml += "<dc:creator>" + escape_xml(author) + "</dc:creator>";
  std::tm utc{};
  if (created && ::gmtime_r(&*created, &utc) != nullptr) {
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &utc);
    xml += "<dcterms:created xsi:type=\"dcterms:W3CDTF\">" + std::string(when) + "</dcterms:created>";
  }
  xml += "</cp:coreProperties>\n";
  return xml;
}

}  // namespace

// Repeats the library's 16-digit formatting and returns nothing when that already reads back as
// the same double. For 0.1 + 0.2 it reads back as 0.3, a different double, so the shortest exact
// form, 0.30000000000000004, is returned. Infinities and NaN have no number text here.
std::optional<std::string> exact_number_text(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  char library[64];
  std::snprintf(library, sizeof library, "%.16G", value);
  if (std::strtod(library, nullptr) == value) return std::nullopt;
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

// Owned by one workbook. The vectors for sheets, names and exact texts grow together, and an
// XlsxSheet's index selects the same sheet in all three.
struct XlsxWorkbook::State {
  // Empty means that there is no folder to delete, either because none was made or because save
  // has removed it.
  fs::path folder;
  fs::path file;
  // Owned here until save hands it to workbook_close; null afterwards, so that the destructor does
  // not free it twice.
  lxw_workbook* book = nullptr;
  lxw_format* bold = nullptr;
  // Once set, the public operations return this error without touching the book.
  std::optional<Error> unusable;
  std::vector<lxw_worksheet*> sheets;
  std::vector<std::string> names;
  // Per sheet: cells whose number text the library would round.
  std::vector<std::map<std::uint64_t, std::string>> exact;
  std::string author;
  std::optional<std::time_t> created;
};

// A constructor has no status to return, so a failure is kept in unusable and surfaces at the
// first operation. What was made before the failure is left to the destructor.
XlsxWorkbook::XlsxWorkbook() : state_(std::make_unique<State>()) {
  auto folder = make_private_folder();
  if (!folder) {
    state_->unusable = Error{folder.error()};
    return;
  }
  state_->folder = *folder;
  state_->file = state_->folder / "workbook.xlsx";
  // Kept in a variable because the options hold a bare pointer into it during the call below.
  const std::string folder_text = state_->folder.string();
  lxw_workbook_options options{};
  // Constant-memory mode would flush earlier rows as later ones begin; with it off, cells can be
  // written in any order and written again.
  options.constant_memory = LXW_FALSE;
  options.tmpdir = const_cast<char*>(folder_text.c_str());
  options.use_zip64 = LXW_FALSE;
  state_->book = workbook_new_opt(state_->file.string().c_str(), &options);
  if (state_->book == nullptr) {
    state_->unusable = error("Out of memory while starting the workbook.");
    return;
  }
  state_->bold = workbook_add_format(state_->book);
  if (state_->bold == nullptr) {
    state_->unusable = error("Out of memory while starting the workbook.");
    return;
  }
  format_set_bold(state_->bold);
}

XlsxWorkbook::~XlsxWorkbook() {
  if (state_->book != nullptr) lxw_workbook_free(state_->book);
  if (!state_->folder.empty()) {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(state_->folder, ec);
  }
}

// Takes effect at save, so it may come before or after the sheets, and a second call replaces the
// first.
XlsxStatus XlsxWorkbook::set_properties(const std::string& author, std::time_t created) {
  if (state_->unusable) return state_->unusable;
  if (!xml_can_carry(author)) return error("The author's name holds a character a workbook cannot store.");
  // The property parts are written by save(): the library's own would add an
  // application name, a last editor and a modification time.
  state_->author = author;
  state_->created = created;
  return std::nullopt;
}

Result<XlsxSheet> XlsxWorkbook::add_sheet(std::string_view name) {
  if (state_->unusable) return *state_->unusable;
  if (trim(name).empty()) return error("A worksheet needs a name that is not blank.");
  if (!xml_can_carry(name))
    return error("The sheet name \"" + utf8_lossy(name) + "\" holds a character a workbook cannot store.");
  const std::string text(name);
  const lxw_error code = workbook_validate_sheet_name(state_->book, text.c_str());
  if (code != LXW_NO_ERROR) return error(sheet_name_sentence(code, name));
  lxw_worksheet* sheet = workbook_add_worksheet(state_->book, text.c_str());
  if (sheet == nullptr) return error(sheet_name_sentence(LXW_ERROR_MEMORY_MALLOC_FAILED, name));
  // Recorded only after the library has accepted the sheet, so that indices here match its own
  // order. save relies on this when it takes index 0 to be sheet1.xml.
  state_->sheets.push_back(sheet);
  state_->names.push_back(text);
  state_->exact.emplace_back();
  return XlsxSheet{state_->sheets.size() - 1};
}

XlsxStatus XlsxWorkbook::check_sheet(XlsxSheet sheet) const {
  if (state_->unusable) return state_->unusable;
  if (sheet.index >= state_->sheets.size()) return error("The workbook has no such worksheet.");
  return std::nullopt;
}

// Called after the library has accepted the cell, since save fails when a remembered cell is not
// in the XML. The erase matters when a cell is rewritten: after 0.1 + 0.2 and then 0.5, the old
// text would otherwise replace the 0.5.
void XlsxWorkbook::remember_exact(XlsxSheet sheet, std::uint32_t row, std::uint16_t col, double value) {
  auto& cells = state_->exact[sheet.index];
  if (auto text = exact_number_text(value))
    cells[cell_key(row, col)] = std::move(*text);
  else
    cells.erase(cell_key(row, col));
}

XlsxStatus XlsxWorkbook::write_number(XlsxSheet sheet, std::uint32_t row, std::uint16_t col, double value,
                                      bool bold) {
  if (auto bad = check_sheet(sheet)) return bad;
  // A worksheet number cannot be infinite or NaN, so such a value is stored as its text.
  if (!std::isfinite(value)) return write_text(sheet, row, col, fmt_plain(value), bold);
  const lxw_error code =
      worksheet_write_number(state_->sheets[sheet.index], row, col, value, bold ? state_->bold : nullptr);
  if (code != LXW_NO_ERROR) return error(cell_sentence(code, state_->names[sheet.index], row, col));
  remember_exact(sheet, row, col, value);
  return std::nullopt;
}

XlsxStatus XlsxWorkbook::write_text(XlsxSheet sheet, std::uint32_t row, std::uint16_t col, std::string_view text,
                                    bool bold) {
  if (auto bad = check_sheet(sheet)) return bad;
  // The file must hold well-formed UTF-8 or the spreadsheet asks to repair it.
  const std::string valid = is_valid_utf8(text) ? std::string(text) : utf8_lossy(text);
  if (utf8_length(valid) > MAX_TEXT_CHARS)
    return error(cell_sentence(LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED, state_->names[sheet.index], row, col));
  // Escaped here rather than by the library, which stops at a NUL, leaves
  // U+FFFE and U+FFFF raw, and would not protect a literal "_xHHHH" that its
  // own escape of the next character completes.
  const std::string clean = escape_cell_text(valid);
  const lxw_error code =
      worksheet_write_string(state_->sheets[sheet.index], row, col, clean.c_str(), bold ? state_->bold : nullptr);
  if (code != LXW_NO_ERROR) return error(cell_sentence(code, state_->names[sheet.index], row, col));
  // A number written here earlier may have left an exact text, which save would otherwise put into
  // this text cell's value.
  state_->exact[sheet.index].erase(cell_key(row, col));
  return std::nullopt;
}

XlsxStatus XlsxWorkbook::write_formula(XlsxSheet sheet, std::uint32_t row, std::uint16_t col,
                                       std::string_view formula, double cached, bool bold) {
  if (auto bad = check_sheet(sheet)) return bad;
  if (!xml_can_carry(formula))
    return error("The formula for cell " + cell_name(row, col) + " of sheet \"" + state_->names[sheet.index] +
                 "\" holds a character a workbook cannot store.");
  const std::string text(formula);
  // A cached value that is not finite has no number form in the file; the
  // spreadsheet computes the formula's own result when it opens.
  const double stored = std::isfinite(cached) ? cached : 0.0;
  const lxw_error code = worksheet_write_formula_num(state_->sheets[sheet.index], row, col, text.c_str(),
                                                     bold ? state_->bold : nullptr, stored);
  if (code != LXW_NO_ERROR) return error(cell_sentence(code, state_->names[sheet.index], row, col));
  // The cached result goes through the same rounding as a plain number, so it is patched the same
  // way.
  remember_exact(sheet, row, col, stored);
  return std::nullopt;
}

// Passing the column as both first and last limits the width to that one column.
XlsxStatus XlsxWorkbook::set_column_width(XlsxSheet sheet, std::uint16_t col, double width) {
  if (auto bad = check_sheet(sheet)) return bad;
  const lxw_error code = worksheet_set_column(state_->sheets[sheet.index], col, col, width, nullptr);
  if (code != LXW_NO_ERROR)
    return error("The width of column " + std::to_string(col + 1) + " of sheet \"" + state_->names[sheet.index] +
                 "\" could not be set: " + library_sentence(code));
  return std::nullopt;
}

// Closing the book produces the file, and only then can its parts be replaced. Failures on the way
// return a message and leave the private folder to the destructor.
Result<std::vector<std::uint8_t>> XlsxWorkbook::save() {
  if (state_->unusable) return *state_->unusable;
  errno = 0;
  const lxw_error code = workbook_close(state_->book);
  state_->book = nullptr;  // freed by the library, also on failure
  // Set before the result is examined, because the book is gone after a failed close as well.
  state_->unusable = error("The workbook was already saved.");
  if (code != LXW_NO_ERROR) return error(save_sentence(code));

  int zip_error = 0;
  zip_t* archive = zip_open(state_->file.string().c_str(), 0, &zip_error);
  // Without an archive there is no handle to ask for the message, so it is made from the numeric
  // code.
  if (archive == nullptr) {
    zip_error_t e;
    zip_error_init_with_code(&e, zip_error);
    std::string message = "The workbook could not be repacked: " + std::string(zip_error_strerror(&e)) + ".";
    zip_error_fini(&e);
    return error(message);
  }
  std::list<std::string> replaced;  // must stay in place until zip_close
  // Swaps the content of an existing part and fails when the entry is missing. The list matters
  // here: adding a part does not move the strings that libzip already points to, as a growing
  // vector could.
  const auto replace_part = [&](const std::string& entry, std::string content) -> XlsxStatus {
    const zip_int64_t index = zip_name_locate(archive, entry.c_str(), 0);
    replaced.push_back(std::move(content));
    zip_source_t* source =
        index < 0 ? nullptr : zip_source_buffer(archive, replaced.back().data(), replaced.back().size(), 0);
    // A successful replacement hands the source to the archive, so it is freed here only on
    // failure.
    if (source == nullptr || zip_file_replace(archive, static_cast<zip_uint64_t>(index), source, 0) != 0) {
      if (source != nullptr) zip_source_free(source);
      return error(zip_sentence(archive));
    }
    return std::nullopt;
  };
  // Discards the archive without writing the pending changes. Callers build the message before
  // this runs, as zip_sentence needs the archive still open.
  const auto give_up = [&](Error e) -> Result<std::vector<std::uint8_t>> {
    zip_discard(archive);
    return e;
  };
  if (auto failed = replace_part("docProps/core.xml", core_properties_xml(state_->author, state_->created)))
    return give_up(*failed);
  if (auto failed = replace_part("docProps/app.xml", std::string(APP_PROPERTIES_XML))) return give_up(*failed);
  for (std::size_t i = 0; i < state_->exact.size(); ++i) {
    // A sheet whose numbers all survive the library's formatting is not read or rewritten.
    if (state_->exact[i].empty()) continue;
    const std::string entry = "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml";
    zip_stat_t st;
    zip_stat_init(&st);
    const zip_int64_t index = zip_name_locate(archive, entry.c_str(), 0);
    if (index < 0 || zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &st) != 0)
      return give_up(error(zip_sentence(archive)));
    // Sized from the uncompressed length in the archive, so that one read can take the whole part;
    // a shorter read is treated as a failure below.
    std::string xml(static_cast<std::size_t>(st.size), '\0');
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
    const zip_int64_t got = file != nullptr ? zip_fread(file, xml.data(), xml.size()) : -1;
    if (file != nullptr) zip_fclose(file);
    if (got != static_cast<zip_int64_t>(xml.size())) return give_up(error(zip_sentence(archive)));
    auto fixed = patch_cell_values(xml, state_->exact[i]);
    if (!fixed)
      return give_up(error("The workbook could not be finished: the cells of sheet \"" + state_->names[i] +
                           "\" were not where they were written."));
    if (auto failed = replace_part(entry, std::move(*fixed))) return give_up(*failed);
  }
  // The replacements are actually written here. A failed close leaves the archive open, so it
  // still has to be discarded.
  if (zip_close(archive) != 0) return give_up(error(zip_sentence(archive)));
  // The bytes must be in memory before the folder is deleted. A failed read is returned only after
  // the folder has been cleared up.
  auto bytes = read_whole_file(state_->file);
  std::error_code ec;
  fs::remove_all(state_->folder, ec);
  state_->folder.clear();
  return bytes;
}

}  // namespace quarvel
