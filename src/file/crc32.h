#pragma once
// CRC-32 of ZIP entries (the reflected polynomial 0xEDB88320), called like zlib's crc32():
// start with 0 and pass the previous result to continue.
//
// Opening a project file sums every inflated byte, and zlib's table method was a tenth of the
// time; where the processor has carry-less multiplication the sum folds 64 bytes per step.
#include <cstddef>
#include <cstdint>

namespace qg {

uint32_t crc32(uint32_t crc, const void *data, size_t size);

} // namespace qg
