#pragma once
// A stand-in for `curl`, first on the search path for the life of the object:
// a shell script whose body the test writes. It records its arguments, one per
// line, in `log`, and leaves the value after "-o" in $out. The network is
// never used.
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "support/temp_folder.h"

namespace quarvel::testing {

class StubCurl {
 public:
  explicit StubCurl(const std::string& body) {
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
    write(body);
    ::setenv("PATH", (folder_.path.string() + ":" + saved_path_).c_str(), 1);
  }
  ~StubCurl() { ::setenv("PATH", saved_path_.c_str(), 1); }
  StubCurl(const StubCurl&) = delete;
  StubCurl& operator=(const StubCurl&) = delete;

  // Replaces the script's body.
  void write(const std::string& body) {
    const std::string script = folder_ / "curl";
    std::ofstream(script) << "#!/bin/sh\n"
                          << "out=''\nprev=''\n"
                          << "for a in \"$@\"; do [ \"$prev\" = '-o' ] && out=\"$a\"; prev=\"$a\"; done\n"
                          << "printf '%s\\n' \"$@\" >> '" << log() << "'\n"
                          << body << "\n";
    ::chmod(script.c_str(), 0755);
  }
  std::string log() const { return folder_ / "calls.log"; }
  std::string calls() const {
    std::ifstream in(log());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  TempFolder folder_;
  std::string saved_path_;
};

// A search path on which no `curl` can be found, for the life of the object.
class NoCurl {
 public:
  NoCurl() {
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
    ::setenv("PATH", folder_.path.c_str(), 1);
  }
  ~NoCurl() { ::setenv("PATH", saved_path_.c_str(), 1); }

 private:
  TempFolder folder_;
  std::string saved_path_;
};

// Waits (at most 20 s) until `done` holds.
template <typename Done>
bool wait_until(Done done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace quarvel::testing
