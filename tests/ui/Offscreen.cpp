// The window tests draw offscreen, without an X server.

#include "support/QtEnvironment.h"

namespace {

[[maybe_unused]] ::testing::Environment* const kQt =
    ::testing::AddGlobalTestEnvironment(new testwave::QtEnvironment);

}  // namespace
