/*
 * Reads a session folder into spots and images, optionally hands both to a workbook writer, then
 * prints one CSV line per spot. run_import_command drives it, and import_listing_line builds each
 * line from the first phase candidate, the total and the Mg number. The image count goes to `err`,
 * so `out` carries nothing but CSV. The listing comes after the workbook, so a failed export
 * leaves `out` empty.
 */
#include "commands/import_command.h"

#include "commands/command_line.h"

#include <algorithm>
#include <cstdint>

#include "core/instruments/image.h"
#include "core/phase_id/phase_candidates.h"
#include "core/text.h"
#include "core/workers.h"
#include "platform/file_write.h"
#include "platform/session_folder.h"

namespace quarvel {

namespace {

// Grams per mole, used to turn weight percent into moles for the Mg number.
constexpr double MGO_MOLAR_MASS = 40.304;
constexpr double FEO_MOLAR_MASS = 71.844;
int fail(std::ostream& err, const std::string& message) {
  err << message << '\n';
  return EXIT_COMMAND_FAILED;
}

}  // namespace

std::string csv_field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  return csv_quote(text);
}

std::string csv_quoted(std::string_view text) { return csv_quote(text); }

// Weight percents become moles before the ratio is taken: MgO 8 and FeOT 10 give 0.1985 and
// 0.1392, so 58.8. The negated test also catches a NaN sum, which a plain `<= 0` would let
// through.
std::string mg_number_text(const Spot& spot) {
  const Composition comp = spot_composition(spot);
  const double m = comp[MGO] / MGO_MOLAR_MASS;
  const double f = comp[FEOT] / FEO_MOLAR_MASS;
  if (!(m + f > 0)) return {};
  return fmt_fixed(100.0 * m / (m + f), 1);
}

// The fields must follow the column order of IMPORT_LISTING_HEADER. A spot without candidates
// keeps its line, with an empty suggestion and quoted empty evidence.
std::string import_listing_line(const Spot& spot) {
  const std::vector<PhaseCandidate> candidates = phase_candidates(spot);
  const std::string suggested = candidates.empty() ? std::string() : candidates.front().phase;
  const std::string evidence = candidates.empty() ? std::string() : candidates.front().evidence;
  std::string line = csv_field(spot.sample);
  line += ',';
  line += std::to_string(spot.no);
  line += ',';
  line += fmt_fixed(spot.total, 3);
  line += ',';
  line += csv_field(suggested);
  line += ',';
  line += total_rule_text(suggested, spot.total);
  line += ',';
  line += mg_number_text(spot);
  line += ',';
  line += csv_quoted(evidence);
  return line;
}

int run_import_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                       const ImportWorkbookWriter& write_workbook) {
  std::vector<Spot> spots;
  std::vector<Image> images;
  // With no folder argument the reading is skipped, and the listing is the header alone.
  if (args.size() >= 3) {
    // A mistyped folder in a script must fail, not pass for a session without analyses.
    if (const Result<bool> listable = check_folder_listable(args[2]); !listable)
      return fail(err, "cannot read " + args[2] + ": " + listable.error());
    import_session_folder(args[2], spots, images);
  }
  err << images.size() << " BSE images with calibration\n";
  err.flush();

  const auto xlsx = std::find(args.begin() + std::min<std::size_t>(1, args.size()), args.end(), "--xlsx");
  if (xlsx != args.end()) {
    // A workbook asked for but not named must not pass for success (as with `run`).
    if (xlsx + 1 == args.end()) return fail(err, "--xlsx needs the name of the workbook file after it");
    const std::string& workbook_file = *(xlsx + 1);
    if (!write_workbook) return fail(err, "Excel export failed: this build of quarvel cannot write workbooks yet");
    const Result<std::string> bytes = write_workbook(spots, images);
    if (!bytes) return fail(err, "Excel export failed: " + bytes.error());
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
    if (const Result<bool> written = write_file_whole(workbook_file, {data, bytes->size()}); !written)
      return fail(err, "cannot write " + workbook_file + ": " + written.error());
  }

  out << IMPORT_LISTING_HEADER << '\n';
  // Each line is worked out on its own (the phase suggestions take the time),
  // on all CPUs; they are printed in list order.
  std::vector<std::string> lines(spots.size());
  // `lines` has its full size beforehand and each index is written by one chunk, so the threads
  // need no lock and nothing reallocates under them. The loop that prints relies on this call
  // returning after every chunk is done.
  run_in_chunks(spots.size(), worker_count(spots.size(), 64), [&](std::size_t, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) lines[i] = import_listing_line(spots[i]);
  });
  for (const std::string& line : lines) out << line << '\n';
  out.flush();
  return 0;
}

}  // namespace quarvel
