# Checks that every include of the program's sources runs downward.
#
#   cmake -DSOURCE_DIR=<the tree's src folder> -P include_layers.cmake
#
# Each folder of src/ may include itself and the folders its rule names, and
# nothing else of ours. A header of an operating system may be included only
# inside a host folder, so that the logic builds unchanged for every host.
# Fails with one line for every include that breaks a rule.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "include_layers: SOURCE_DIR is not set")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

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

# Headers that belong to one operating system or another.
set(host_header_pattern
  "^(windows\\.h|winbase\\.h|wincon\\.h|shellapi\\.h|io\\.h|conio\\.h|unistd\\.h|fcntl\\.h|termios\\.h|signal\\.h|csignal|dirent\\.h|poll\\.h|pthread\\.h|langinfo\\.h|iconv\\.h|locale\\.h|clocale|sys/.*|linux/.*)$")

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

foreach(rule IN LISTS layer_rules)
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

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
set(faults "")
foreach(source IN LISTS sources)
  layer_of("${source}" layer)
  if(NOT layer IN_LIST known_layers)
    string(APPEND faults "${source}: not in a folder with a rule\n")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line IN LISTS includes)
    if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(target "${CMAKE_MATCH_1}")
      layer_of("${target}" target_layer)
      if(NOT target_layer IN_LIST allowed_${layer})
        string(APPEND faults "${source}: includes \"${target}\", which ${layer}/ may not\n")
      endif()
    elseif(line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
      set(target "${CMAKE_MATCH_1}")
      if(target MATCHES "${host_header_pattern}" AND NOT layer MATCHES "^platform/(linux|windows|posix)$")
        string(APPEND faults "${source}: includes the host header <${target}> outside a host folder\n")
      endif()
    endif()
  endforeach()
endforeach()

if(faults)
  # A plain message keeps each fault on a line of its own, unwrapped.
  message(NOTICE "Includes that do not run downward:\n${faults}")
  message(FATAL_ERROR "include_layers: some includes do not run downward")
endif()
list(LENGTH sources checked)
message(STATUS "include_layers: ${checked} files, every include runs downward")
