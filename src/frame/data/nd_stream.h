#pragma once

#include "frame/byte_reader.h"

namespace KTB {

// Read-only byte stream over a block of memory, the input of the data-set
// readers: the frame's checked reader, read in order. A read that does not
// fit fails the stream, reads nothing and every later read fails too; the
// first failure is kept with its offset for the log.
using CF_NDStream = ::ByteReader;

}  // namespace KTB
