#include "record_test_env.h"

#include <gtest/gtest.h>

namespace {
class RecordEnvironment : public ::testing::Environment {
public:
    void SetUp() override { StartEngineTestEnvironment("test_record", {}); }
    void TearDown() override { StopEngineTestEnvironment(); }
};
[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new RecordEnvironment);
} // namespace
