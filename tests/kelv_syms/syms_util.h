// Helpers of the symbol, relocation and archive tests: the shared test
// helpers and where this area's build outputs are.
#ifndef KELV_SYMS_TEST_UTIL_H
#define KELV_SYMS_TEST_UTIL_H

#include <string>

#include "common/bytes.h"
#include "common/command.h"
#include "common/files.h"
#include "common/kelv_descriptor.h"
#include "common/kelv_messages.h"
#include "common/programs.h"
#include "kelv-syms.h"

inline std::string syms_path(const std::string &name) { return std::string(SYMS_DIR) + "/" + name; }

#endif
