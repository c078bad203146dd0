#pragma once

#include <cstddef>
#include <cstdint>

// The bodies of the fuzz targets. Each takes one input and returns 0, or -1 for an input that is not
// of its kind (kept out of the corpus). The libFuzzer programs of this folder call them, and the
// ordinary tests run every input kept in tests/data/fuzz/<target>/ through them.
namespace qhfb::fuzz {

int xlsx(const uint8_t* data, size_t size);
int xls(const uint8_t* data, size_t size);
int student_import(const uint8_t* data, size_t size);
int preset_import(const uint8_t* data, size_t size);
int batch_import(const uint8_t* data, size_t size);
int taskfile(const uint8_t* data, size_t size);

struct Target {
    const char* name;  // the program is fuzz_<name>
    int (*run)(const uint8_t*, size_t);
};
inline constexpr Target kTargets[] = {{"xlsx", xlsx},
                                      {"xls", xls},
                                      {"student_import", student_import},
                                      {"preset_import", preset_import},
                                      {"batch_import", batch_import},
                                      {"taskfile", taskfile}};

}  // namespace qhfb::fuzz
