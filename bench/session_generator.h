#pragma once
// A large generated session tree, as the instrument leaves it: 20 session
// folders of 250 analyses each (5,000 in all) and 10 calibrated pictures per
// folder (200) with their .ipr and position files.
#include <filesystem>
#include <string>

namespace quarvel::bench {

inline constexpr int SESSION_FOLDERS = 20;
inline constexpr int POINTS_PER_FOLDER = 250;
inline constexpr int IMAGES_PER_FOLDER = 10;

struct SessionTexts {
  std::string elem, wt, stg, summary;
};

// The four session files of `points` analyses of one sample.
SessionTexts make_session(int points, const std::string& sample);

// Writes the whole tree into `root` (which must exist).
void write_session_tree(const std::filesystem::path& root);

}  // namespace quarvel::bench
