#pragma once
// The process-wide random source behind the password generator, the scrambler's filler and the
// project file's encryption header, and the system source for bcrypt salts.
#include <QByteArray>
#include <cstddef>
#include <cstdint>

namespace qg {

// Fills buf with n bytes from the process-wide generator.
void randomBytes(void *buf, size_t n);
// A number drawn uniformly from 0..range-1 (range > 0), without modulo bias.
uint32_t randomUniform(uint32_t range);
// n bytes straight from the kernel (getrandom), falling back to the process-wide generator.
QByteArray systemRandomBytes(size_t n);

} // namespace qg
