# Precompiled headers. Parsing the standard library, Qt and GoogleTest headers
# takes most of the compile time of nearly every source file here, so each
# kind of target gets one precompiled header that all targets of that kind
# share (REUSE_FROM).
#
# A target's kind follows from the libraries whose usage requirements it
# takes: logic (standard library only) or Qt without widgets, each with
# GoogleTest when it links it, or Qt Widgets. A logic target therefore never sees a
# Qt header and a Qt Core target never sees QtWidgets: an include across the
# layers still fails to build.
#
# GCC takes a shared header only when the flags that matter agree (-fPIC,
# sanitizers, macros the headers test); each kind is built by a host target
# of its own with exactly the usage requirements of that kind, and CMake's
# -Winvalid-pch reports a header that does not fit (an error with -Werror).
# Headers that test per-target macros (QtTest looks at QT_NETWORK_LIB and
# the test's build folder) stay out.
#
# Only builds without optimisation (Debug, as the sanitizer build) precompile
# by default: at -O2 GCC 12 optimises a source a little differently when the
# standard headers come precompiled, and its flow-sensitive warnings
# (-Warray-bounds, -Wstringop-overflow) then report overflows in std::string
# that are not there. NORVANE_PCH=OFF also shows a source that forgot one of
# the standard includes the precompiled header hands it.

set(norvane_pch_default OFF)
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(norvane_pch_default ON)
endif()
option(NORVANE_PCH "Precompile the standard library, Qt and GoogleTest headers" ${norvane_pch_default})

set(NORVANE_PCH_STD_HEADERS
  <algorithm> <array> <charconv> <chrono> <cstdint> <cstdlib> <filesystem> <fstream>
  <functional> <map> <memory> <mutex> <optional> <string> <string_view> <thread>
  <utility> <vector>)
set(NORVANE_PCH_QT_CORE_HEADERS <QCoreApplication> <QObject> <QString> <QTimer>)
set(NORVANE_PCH_WIDGETS_HEADERS
  <QAbstractButton> <QApplication> <QFrame> <QLabel> <QPainter> <QPushButton>
  <QTreeWidget> <QWidget>)
set(NORVANE_PCH_GTEST_HEADERS <gtest/gtest.h>)

# Every target that the usage requirements of `target` come from, the target
# itself included. Link-only dependencies ($<LINK_ONLY:...>) add nothing to
# the compile and are left out.
function(norvane_usage_targets target out)
  set(seen)
  get_target_property(queue ${target} LINK_LIBRARIES)
  if(NOT queue)
    set(queue)
  endif()
  while(queue)
    list(POP_FRONT queue current)
    if(current MATCHES "^\\$<" OR NOT TARGET ${current} OR current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(aliased ${current} ALIASED_TARGET)
    if(aliased)
      list(APPEND seen ${aliased})
      set(current ${aliased})
    endif()
    get_target_property(next ${current} INTERFACE_LINK_LIBRARIES)
    if(next)
      list(APPEND queue ${next})
    endif()
  endwhile()
  set(${out} ${target} ${seen} PARENT_SCOPE)
endfunction()

# The kind of `target`: std or qt_core, with a _gtest suffix when it takes
# GoogleTest, or widgets.
function(norvane_pch_kind target out)
  norvane_usage_targets(${target} used)
  set(kind std)
  foreach(lib IN LISTS used)
    if(lib MATCHES "^Qt6::Widgets$")
      set(kind widgets)
    elseif(lib MATCHES "^Qt6::Core$" AND kind STREQUAL "std")
      set(kind qt_core)
    endif()
  endforeach()
  # Window tests are Qt Test programs: GoogleTest is only the logic's tool.
  if(NOT kind STREQUAL "widgets" AND "GTest::gtest" IN_LIST used)
    string(APPEND kind _gtest)
  endif()
  set(${out} ${kind} PARENT_SCOPE)
endfunction()

# The host target of one kind: an object library of one empty source that
# takes the same usage requirements as the targets of that kind and builds
# their precompiled header.
function(norvane_pch_host kind out)
  set(host norvane_pch_${kind})
  if(NOT TARGET ${host})
    set(headers ${NORVANE_PCH_STD_HEADERS})
    set(libraries)
    if(kind MATCHES "^widgets")
      list(APPEND headers ${NORVANE_PCH_QT_CORE_HEADERS} ${NORVANE_PCH_WIDGETS_HEADERS})
      list(APPEND libraries Qt6::Widgets)
    elseif(kind MATCHES "^qt_core")
      list(APPEND headers ${NORVANE_PCH_QT_CORE_HEADERS})
      list(APPEND libraries Qt6::Core)
    endif()
    if(kind MATCHES "_gtest$")
      list(APPEND headers ${NORVANE_PCH_GTEST_HEADERS})
      list(APPEND libraries GTest::gtest)
    endif()
    set(source ${CMAKE_BINARY_DIR}/pch/${kind}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// Host of the ${kind} precompiled header.\n")
    add_library(${host} OBJECT ${source})
    target_link_libraries(${host} PRIVATE ${libraries})
    target_precompile_headers(${host} PRIVATE ${headers})
  endif()
  set(${out} ${host} PARENT_SCOPE)
endfunction()

# Every library and program defined in `dir` and below it.
function(norvane_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    norvane_targets_below(${subdir} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Gives every C++ library and program of the project its kind's header.
# Targets with compile options of their own (the fuzz targets) and the Qt
# resource objects keep compiling without one.
function(norvane_precompile_headers)
  if(NOT NORVANE_PCH)
    return()
  endif()
  norvane_targets_below(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(options ${target} COMPILE_OPTIONS)
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_property(directory_options DIRECTORY ${source_dir} PROPERTY COMPILE_OPTIONS)
    if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$" OR NOT "${options}" STREQUAL "${directory_options}")
      continue()
    endif()
    norvane_pch_kind(${target} kind)
    norvane_pch_host(${kind} host)
    target_precompile_headers(${target} REUSE_FROM ${host})
  endforeach()
endfunction()
