// The fast engine's handler tables of the big-endian byte order.
#include "fast-tables.h"

namespace fast_blocks {

constexpr handler_tables big_handlers[2] = {
    make_handlers<true, false>(std::make_index_sequence<nr_fast_ops>()),
    make_handlers<true, true>(std::make_index_sequence<nr_fast_ops>())};

}  // namespace fast_blocks
