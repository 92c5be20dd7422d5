// The fast engine's handler tables of the little-endian byte order.
#include "fast-tables.h"

namespace fast_blocks {

const handler_tables &little_handlers(bool counting) { return tables_of<false>(counting); }

}  // namespace fast_blocks
