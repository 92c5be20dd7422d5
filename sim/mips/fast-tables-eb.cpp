// The fast engine's handler tables of the big-endian byte order.
#include "fast-tables.h"

namespace fast_blocks {

const handler_tables &big_handlers(bool counting) { return tables_of<true>(counting); }

}  // namespace fast_blocks
