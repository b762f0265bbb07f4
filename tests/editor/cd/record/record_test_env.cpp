/*
 * Static initialisation registers the engine environment before any test runs; gtest owns it.
 */
#include "record_test_env.h"

#include <gtest/gtest.h>

namespace {
[[maybe_unused]] ::testing::Environment* const g_env =
    ::testing::AddGlobalTestEnvironment(new EngineTestEnvironment("test_record", {}));
} // namespace
