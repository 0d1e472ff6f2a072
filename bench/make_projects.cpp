// Writes the generated test projects as project files, for whole-process
// timings of `quarvel run` and for comparing its output between builds:
//   quarvel_make_projects FOLDER [DRAWS]
// FOLDER/generated-NN.quarvel (NN = 4 to 16 phases, one weighed material) and
// FOLDER/sandwich-NN.quarvel (NN = 4 to 13 phases, three materials whose load
// fractions are solved from chemistry), each with DRAWS Monte Carlo draws
// (2,000 unless given), and FOLDER/session, a session tree of 5,000 analyses
// and 200 calibrated pictures for timing `quarvel import`.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "document/doc_json.h"
#include "project_generator.h"
#include "session_generator.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: quarvel_make_projects FOLDER [DRAWS]\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const std::uint64_t draws = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 2000;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    std::fprintf(stderr, "cannot create %s: %s\n", folder.c_str(), error.message().c_str());
    return 1;
  }
  auto write = [&](const std::string& name, const quarvel::Project& project) {
    quarvel::Doc doc;
    doc.project = project;
    std::ofstream out(folder / name, std::ios::binary);
    out << quarvel::doc_to_json_pretty(doc);
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", (folder / name).c_str());
      std::exit(1);
    }
  };
  for (std::size_t phases = 4; phases <= quarvel::bench::MAX_GENERATED_PHASES; ++phases) {
    quarvel::bench::GeneratedProjectOptions options;
    options.phases = phases;
    options.draws = draws;
    char name[64];
    std::snprintf(name, sizeof name, "generated-%02zu.quarvel", phases);
    write(name, quarvel::bench::generated_project(options));
    if (phases <= quarvel::bench::MAX_SANDWICH_PHASES) {
      options.sandwich = true;
      std::snprintf(name, sizeof name, "sandwich-%02zu.quarvel", phases);
      write(name, quarvel::bench::generated_project(options));
    }
  }
  const std::filesystem::path session = folder / "session";
  std::filesystem::create_directories(session, error);
  if (error) {
    std::fprintf(stderr, "cannot create %s: %s\n", session.c_str(), error.message().c_str());
    return 1;
  }
  quarvel::bench::write_session_tree(session);
  return 0;
}
