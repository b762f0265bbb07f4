#pragma once
#include <string>

// The per-process settings folder the shared test main created; also in
// $SONAVELLE_HOME. Removed when the test binary ends (unless SV_KEEP_TEST_HOME).
const std::string& SvTestHome();

// The folder `name` in the test home, emptied: removed with what it held
// and made again. Its path.
std::string SvEmptyTestFolder(const std::string& name);
