// libFuzzer harness of the xls reader: the input is the whole compound file.
#include "fuzz_workbook.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quarvel::fuzzing::read_everything(data, size);
  return 0;
}
