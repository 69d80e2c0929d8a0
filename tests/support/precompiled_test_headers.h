// The headers that most GoogleTest suites include, precompiled once per
// build tree and reused by every test program
// (cmake/KinTestPrecompiledHeader.cmake). Each suite still includes what
// it uses: this list only saves parsing them again.
#ifndef KIN_TESTS_SUPPORT_PRECOMPILED_TEST_HEADERS_H_
#define KIN_TESTS_SUPPORT_PRECOMPILED_TEST_HEADERS_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#endif  // KIN_TESTS_SUPPORT_PRECOMPILED_TEST_HEADERS_H_
