// The window toolkit's headers and the standard library headers nearly every
// GUI file of the suite reads: precompiled once per build for every target
// that uses the toolkit (cmake/SonavellePch.cmake).
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <wx/wx.h>
