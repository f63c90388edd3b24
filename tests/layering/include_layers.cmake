# Checks that every include of the program's sources and of its tests runs
# downward.
#
#   cmake -DSOURCE_DIR=<the tree's src folder> [-DTESTS_DIR=<its tests folder>]
#         -P include_layers.cmake
#
# Each folder of src/ may include itself and the folders its rule names, and
# nothing else of ours. A test of src/X may include what src/X may, the
# fakes and tests/support. Outside a host folder a file includes only the
# headers of the C++ standard library, so that the logic builds unchanged for
# every host. Fails with one line for every include that breaks a rule.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "include_layers: SOURCE_DIR is not set")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
if(TESTS_DIR)
  get_filename_component(TESTS_DIR "${TESTS_DIR}" ABSOLUTE)
endif()

# Folders from the top down; a folder includes only those after the colon.
# The hosts sit on the drawing of a screen (screen), what every host shares
# (platform/common) and, for a POSIX host, what all of those share
# (platform/posix); the logic sees only the host interfaces (platform).
set(layer_rules
  "app:comparison control files output strings screen code_page errors platform platform/common platform/posix platform/linux platform/windows"
  "comparison:control files output strings errors platform"
  "control:files output strings errors platform"
  "files:output strings errors platform"
  "output:errors platform"
  "strings:code_page errors platform"
  "platform/linux:screen platform/posix platform/common code_page errors platform"
  "platform/windows:screen platform/common code_page errors platform"
  "screen:code_page errors platform"
  "platform/posix:platform/common errors platform"
  "platform/common:errors platform"
  "platform:errors"
  "code_page:"
  "errors:")

# The folders of tests/ that are no test of one folder of src/. A test of
# several folders together (integration/) sees what the wiring sees, those of
# one host in that host's folder. The fakes and
# the tests' support stand in for a host or serve every test: they see all
# of the portable code and POSIX's error numbers (C++'s too); the Linux
# host's fakes see what that host sees. The fuzzers drive the logic as a
# program does, without a host; those of a host's own code (fuzz/linux/)
# drive it over that host's fakes. The end-to-end tests and the programs that
# help them (helpers/) run the built program from outside, on a host of
# their own.
set(test_layer_rules
  "tests/fakes:app comparison control files output strings screen code_page errors platform platform/common platform/posix tests/fakes tests/support"
  "tests/support:app comparison control files output strings screen code_page errors platform platform/common platform/posix tests/fakes tests/support"
  "tests/fakes/linux:screen platform/linux platform/posix platform/common code_page errors platform tests/fakes tests/support"
  "tests/integration:app comparison control files output strings screen code_page errors platform platform/common platform/posix tests/fakes tests/support"
  "tests/integration/linux:app comparison control files output strings screen code_page errors platform platform/common platform/posix platform/linux tests/fakes tests/fakes/linux tests/support"
  "tests/integration/windows:app comparison control files output strings screen code_page errors platform platform/common platform/posix platform/windows tests/fakes tests/support"
  "tests/fuzz:app comparison control files output strings screen code_page errors platform platform/common platform/posix tests/fakes tests/support"
  "tests/fuzz/linux:app comparison control files output strings screen code_page errors platform platform/common platform/posix platform/linux tests/fakes tests/fakes/linux tests/support"
  "tests/e2e:tests/support"
  "tests/helpers:"
  "tests/windows:")

# The host folders, where a host's own headers belong; of tests/ also the
# tests of a host folder, the Linux host's fakes and the programs that run
# kolla from outside.
set(host_layers platform/linux platform/windows platform/posix tests/fakes/linux tests/integration/linux
  tests/integration/windows tests/fuzz/linux tests/e2e tests/helpers tests/windows)

# The headers of the C++ standard library. <csignal> and <clocale> reach
# the host's signals and locale, which are a host's business, and are left
# out.
set(standard_headers
  algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv chrono cinttypes
  climits cmath codecvt compare complex concepts condition_variable coroutine csetjmp cstdarg cstddef
  cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype deque exception execution expected filesystem
  forward_list fstream functional future initializer_list iomanip ios iosfwd iostream istream iterator
  latch limits list locale map memory memory_resource mutex new numbers numeric optional ostream queue
  random ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span spanstream
  sstream stack stdexcept stop_token streambuf string string_view syncstream system_error thread tuple
  type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector version)
# The CPU's vector instructions, for the one scan written with them.
set(vector_scan_file files/agreeing_lines.cpp)
set(vector_scan_headers emmintrin.h immintrin.h)
# What the tests build on besides: GoogleTest, and libFuzzer's input helper.
set(test_header_pattern "^(gtest|gmock|fuzzer)/")

# The folder of a source file: the folders inside platform/ are layers of
# their own.
function(layer_of relative result)
  if(relative MATCHES "^platform/(linux|windows|posix|common)/")
    set(${result} "platform/${CMAKE_MATCH_1}" PARENT_SCOPE)
  elseif(relative MATCHES "^([^/]+)/")
    set(${result} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${result} "" PARENT_SCOPE)
  endif()
endfunction()

# The folder of an include: ours under src/, or the fakes and support of
# tests/.
function(include_layer_of target result)
  if(target MATCHES "^fakes/linux/")
    set(${result} "tests/fakes/linux" PARENT_SCOPE)
  elseif(target MATCHES "^(fakes|support|e2e)/")
    set(${result} "tests/${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    layer_of("${target}" layer)
    set(${result} "${layer}" PARENT_SCOPE)
  endif()
endfunction()

# The folder of a file of tests/: a unit test takes the folder of src/ it
# tests.
function(test_layer_of relative result)
  if(relative MATCHES "^unit/(.*)$")
    layer_of("${CMAKE_MATCH_1}" layer)
    set(${result} "tests/unit:${layer}" PARENT_SCOPE)
  elseif(relative MATCHES "^(fakes/linux|integration/linux|integration/windows|fuzz/linux)/")
    set(${result} "tests/${CMAKE_MATCH_1}" PARENT_SCOPE)
  elseif(relative MATCHES "^([^/]+)/")
    set(${result} "tests/${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${result} "" PARENT_SCOPE)
  endif()
endfunction()

foreach(rule IN LISTS layer_rules test_layer_rules)
  string(REPLACE ":" ";" parts "${rule}")
  list(GET parts 0 layer)
  list(LENGTH parts count)
  set(allowed_${layer} "${layer}")
  if(count GREATER 1)
    list(GET parts 1 below)
    string(REPLACE " " ";" below "${below}")
    list(APPEND allowed_${layer} ${below})
  endif()
  list(APPEND known_layers "${layer}")
endforeach()
# A unit test of a folder of src/: what that folder may include, the fakes
# and the tests' support.
foreach(rule IN LISTS layer_rules)
  string(REGEX REPLACE ":.*" "" layer "${rule}")
  set(allowed_tests/unit:${layer} ${allowed_${layer}} tests/fakes tests/support)
  if(layer STREQUAL "platform/linux")
    list(APPEND allowed_tests/unit:${layer} tests/fakes/linux)
  endif()
  list(APPEND known_layers "tests/unit:${layer}")
  if(layer IN_LIST host_layers)
    list(APPEND host_layers "tests/unit:${layer}")
  endif()
endforeach()

set(faults "")
set(checked 0)

# Checks the files of ROOT, named NAME/ in the faults; LAYER_FUNCTION names
# the folder of each.
function(check_tree root name layer_function)
  file(GLOB_RECURSE sources RELATIVE "${root}" "${root}/*.h" "${root}/*.cpp")
  if(name STREQUAL "tests")
    # The fault files are broken on purpose, for the check itself.
    list(FILTER sources EXCLUDE REGEX "^layering/")
  endif()
  list(LENGTH sources count)
  math(EXPR count "${checked} + ${count}")
  set(checked ${count} PARENT_SCOPE)
  foreach(source IN LISTS sources)
    cmake_language(CALL ${layer_function} "${source}" layer)
    set(shown "${name}/${source}")
    if(NOT layer IN_LIST known_layers)
      string(APPEND faults "${shown}: not in a folder with a rule\n")
      continue()
    endif()
    if(layer MATCHES "^tests/unit:(.*)$")
      set(shown_layer "a test of ${CMAKE_MATCH_1}/")
    else()
      set(shown_layer "${layer}/")
    endif()
    file(STRINGS "${root}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS includes)
      if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
        set(target "${CMAKE_MATCH_1}")
        include_layer_of("${target}" target_layer)
        if(NOT target_layer IN_LIST allowed_${layer})
          string(APPEND faults "${shown}: includes \"${target}\", which ${shown_layer} may not\n")
        endif()
      elseif(line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
        set(target "${CMAKE_MATCH_1}")
        if(layer IN_LIST host_layers OR target IN_LIST standard_headers)
          continue()
        endif()
        if(source STREQUAL vector_scan_file AND name STREQUAL "src" AND target IN_LIST vector_scan_headers)
          continue()
        endif()
        if(name STREQUAL "tests" AND target MATCHES "${test_header_pattern}")
          continue()
        endif()
        string(APPEND faults "${shown}: includes the host header <${target}> outside a host folder\n")
      endif()
    endforeach()
  endforeach()
  set(faults "${faults}" PARENT_SCOPE)
endfunction()

check_tree("${SOURCE_DIR}" src layer_of)
if(TESTS_DIR)
  check_tree("${TESTS_DIR}" tests test_layer_of)
endif()

if(faults)
  # A plain message keeps each fault on a line of its own, unwrapped.
  message(NOTICE "Includes that do not run downward:\n${faults}")
  message(FATAL_ERROR "include_layers: some includes do not run downward")
endif()
message(STATUS "include_layers: ${checked} files, every include runs downward")
