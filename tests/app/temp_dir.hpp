// The shared test folder, under the name these tests use.
#pragma once

#include "support/temp_dir.hpp"

namespace quorv::app_test {

using testing::TempDir;

}  // namespace quorv::app_test
