#pragma once
// Reading every record of a source in order, with the reading spread over worker threads when
// the source allows it: a million records of ten fields are mostly text formatting, which
// parallelises, while storing the texts stays on the calling thread.

#include "platform/grid/RecordSource.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace tamsel::grid {

// The texts of one record: chars holds its fields one after another, ends[f] the end of field f.
using RecordTextsSink = std::function<void(int record, std::u16string_view chars, std::span<const std::uint32_t> ends)>;

// Calls take for records 0 .. records-1, in order, on the calling thread. A failure to read
// (on any thread) is thrown here, after the workers have stopped. workers = 0 chooses from the
// machine; 1 reads on the calling thread only.
void ReadRecordsInOrder(const RecordSource& source, int records, const RecordTextsSink& take, int workers = 0);

} // namespace tamsel::grid
