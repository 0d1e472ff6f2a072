/*
 * Builds a session tree from fixed numbers, so repeated runs read the same bytes.
 * write_session_tree makes one directory per sample and fills it with the four texts from
 * make_session, in which row n describes the same analysis throughout. Picture files go beside
 * them, and their position lists refer back to those row numbers.
 */
#include "session_generator.h"

#include <cstdio>
#include <fstream>

namespace quarvel::bench {

namespace {

namespace fs = std::filesystem;

const char* const OXIDES = "Na2O MgO Al2O3 SiO2 K2O CaO TiO2 Cr2O3 MnO FeO NiO P2O5";

// Binary mode keeps the CR LF endings as written, and the temporary stream flushes and closes the
// file when the statement ends.
void write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

}  // namespace

SessionTexts make_session(int points, const std::string& sample) {
  SessionTexts t;
  char line[512];
  for (int n = 1; n <= points; ++n) {
    // Points lie on a grid with 50 to a row: n = 49 gives x 10.196, y 20.000, and n = 50 starts
    // the next row at x 10.000, y 20.004.
    const double x = 10.0 + (n % 50) * 0.004, y = 20.0 + (n / 50) * 0.004;
    std::snprintf(line, sizeof line, "%5d 12 %s \r\n", n, OXIDES);
    t.elem += line;
    std::snprintf(line, sizeof line,
                  "%5d 12 0.35619 16.48801 3.42347 51.94456 0.00000 20.38650 0.58827 0.52070 0.14912 "
                  "5.58257 0.00000 0.00000 99.43940 \r\n",
                  n);
    t.wt += line;
    std::snprintf(line, sizeof line, "%5d \"DEMO\" \"%s\"%6d%10.4f%10.4f%10.4f%6d%6d \"   \" \r\n", n, sample.c_str(),
                  n, x, y, 11.0, 0, 0);
    t.stg += line;
    std::snprintf(line, sizeof line, "%4d \"cpx\"%9.3f %.4f %.4f %.4f 2026/01/15 10:%02d:00  \r\n", n, 99.439, x, y,
                  11.0, n % 60);
    t.summary += line;
  }
  return t;
}

void write_session_tree(const fs::path& dir) {
  for (int f = 0; f < SESSION_FOLDERS; ++f) {
    const std::string sample = "RUN_" + std::to_string(f) + "_QNT";
    const fs::path folder = dir / sample;
    fs::create_directories(folder);
    const SessionTexts t = make_session(POINTS_PER_FOLDER, sample);
    write(folder / "elem.qnt", t.elem);
    write(folder / "wt.qnt", t.wt);
    write(folder / "stg.qnt", t.stg);
    write(folder / "summary.qnt", t.summary);
    for (int i = 0; i < IMAGES_PER_FOLDER; ++i) {
      const std::string stem = "image" + std::to_string(i);
      write(folder / (stem + ".txt"),
            "$CM_MAG 200\r\n$CM_SIGNAL COMPO\r\n$CM_STAGE_POS 10.0 20.0 11.0 0 0 0\r\n$CM_FULL_SIZE 1280 960\r\n"
            "$CM_DATE 2026/01/15\r\n$CM_TIME 09:50:00\r\n$$SM_SCAN_ROTATION 0.00\r\n");
      write(folder / (stem + ".ipr"), "$XM_VIEW_IMG_PIXEL_SIZE%0 0.46875\r\n");
      write(folder / (stem + ".bmp"), "BM");
      std::string xml = "<AnalysisPositions>\r\n";
      // Picture i lists the 25 numbers from i * 25 + 1, so picture 9 ends at 250 and the ten
      // pictures name each analysis of the folder once.
      for (int n = 1; n <= 25; ++n)
        xml += "<AnalysisPositionData><DataString>NEW;E:\\;QNTICON;DEMO\\" + sample + ";" +
               std::to_string(i * 25 + n) + ";0</DataString><ImageOffset>0 0</ImageOffset></AnalysisPositionData>\r\n";
      write(folder / (stem + "_PosInfo.xml"), xml + "</AnalysisPositions>\r\n");
    }
  }
}

}  // namespace quarvel::bench
