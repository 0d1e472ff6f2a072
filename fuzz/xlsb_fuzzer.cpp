// libFuzzer harness of the xlsb reader: named parts packed into a zip (see fuzz_workbook.h).
#include "fuzz_workbook.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quarvel::fuzzing::read_parts_or_zip(data, size);
  return 0;
}
