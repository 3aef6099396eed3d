#!/usr/bin/env bash
# A project that builds duowalk as a part of itself: it takes the source tree
# with add_subdirectory, links duowalk::duowalk and prints duowalk::version(),
# which must be the version the source tree declares.
#   add_subdirectory.sh SOURCE_DIR VERSION CMAKE CXX_COMPILER
set -euo pipefail
source_dir="$1" version="$2" cmake="$3" cxx="$4"
work="$(mktemp -d "${TMPDIR:-/tmp}/duowalk-consumer-XXXXXX")"
trap 'rm -rf "$work"' EXIT

mkdir "$work/project"
cat >"$work/project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(consumer LANGUAGES CXX)
add_subdirectory("$source_dir" duowalk EXCLUDE_FROM_ALL)
add_executable(consumer main.cpp)
target_link_libraries(consumer PRIVATE duowalk::duowalk)
CMAKE
cat >"$work/project/main.cpp" <<'CPP'
#include <duowalk/duowalk.h>

#include <cstdio>

int main() { std::printf("%s\n", duowalk::version()); }
CPP

# Unoptimised, and without the Python module: only the library is compiled.
"$cmake" -S "$work/project" -B "$work/build" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_COMPILER="$cxx" -DDUOWALK_PYTHON=OFF >"$work/configure.log" 2>&1 || {
  cat "$work/configure.log" >&2
  exit 1
}
# The suite is left out of a project that builds duowalk within itself.
if grep -q "^DUOWALK_TESTS:BOOL=ON" "$work/build/CMakeCache.txt"; then
  echo "duowalk's tests are on inside the consumer project" >&2
  exit 1
fi
"$cmake" --build "$work/build" --target consumer -j 4 >"$work/build.log" 2>&1 || {
  cat "$work/build.log" >&2
  exit 1
}
said="$("$work/build/consumer")"
if [ "$said" != "$version" ]; then
  echo "the consumer's duowalk::version() is '$said', the source tree's $version" >&2
  exit 1
fi
echo "a project with add_subdirectory(duowalk) links duowalk::duowalk: version $said"
