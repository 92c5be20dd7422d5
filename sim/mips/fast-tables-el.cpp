// The fast engine's handler tables of the little-endian byte order.
#include "fast-tables.h"

namespace fast_blocks {

constexpr handler_tables little_handlers[2] = {
    make_handlers<false, false>(std::make_index_sequence<nr_fast_ops>()),
    make_handlers<false, true>(std::make_index_sequence<nr_fast_ops>())};

}  // namespace fast_blocks
