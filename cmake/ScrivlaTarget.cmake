# Common compile settings for every Scrivla target.
function(scrivla_configure_target target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(SCRIVLA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
  if(SCRIVLA_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    # GCC takes a source file included into a batch for a header, and then
    # warns of a coroutine frame or a type in it that uses the file's own
    # anonymous namespace; each file is still compiled exactly once.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    include(${PROJECT_SOURCE_DIR}/cmake/UnitySeparate.cmake)
    get_target_property(_unity_sources ${target} SOURCES)
    foreach(_source IN LISTS _unity_sources)
      cmake_path(ABSOLUTE_PATH _source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE OUTPUT_VARIABLE _absolute)
      cmake_path(RELATIVE_PATH _absolute BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE _relative)
      if(_relative IN_LIST SCRIVLA_UNITY_SEPARATE)
        set_property(SOURCE ${_source} TARGET_DIRECTORY ${target} PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()
  if(SCRIVLA_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  # Under Ninja, AUTOMOC reruns only when a file it scanned before changes, so
  # a header new to the glob is not mocced. When the target's files change,
  # its stamp goes and the next build scans them all again.
  get_target_property(_automoc ${target} AUTOMOC)
  if(_automoc)
    get_target_property(_files ${target} SOURCES)
    string(SHA256 _hash "${_files}")
    set(_seen "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}_automoc_sources.sha256")
    set(_seen_hash "")
    if(EXISTS "${_seen}")
      file(READ "${_seen}" _seen_hash)
    endif()
    if(NOT _hash STREQUAL "${_seen_hash}")
      file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp")
      file(WRITE "${_seen}" "${_hash}")
    endif()
  endif()
endfunction()

# Sources of a module: every .cpp/.h below its area folders. New files are
# picked up at the next build without editing a list by hand.
function(scrivla_module_sources out_var dir)
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS
    "${dir}/*.cpp" "${dir}/*.h")
  set(${out_var} ${_sources} PARENT_SCOPE)
endfunction()

# An executable that links every object of `target` (not only those something
# uses) with nothing but the target's own dependencies, so a reference to
# another library's symbol is a link error. Built with the tree.
function(scrivla_layer_check target)
  set(_check ${target}_layer_check)
  add_executable(${_check} ${PROJECT_SOURCE_DIR}/cmake/LayerCheck.cpp)
  target_link_libraries(${_check} PRIVATE
    -Wl,--whole-archive $<TARGET_FILE:${target}> -Wl,--no-whole-archive ${target})
  add_dependencies(${_check} ${target})
  scrivla_configure_target(${_check})
endfunction()

# Precompiled headers (with -DSCRIVLA_PCH=ON): the Qt, QCoro and standard
# headers most files of a target parse, with `WIDGETS` the common widgets and
# with `TESTS` GoogleTest. The JSON library stays out: a third of the files
# use it, and every file that loads it pays for its inline code even unused.
# Each target compiles its own, since their flags differ.
set(SCRIVLA_PCH_CORE
  <QByteArray> <QDateTime> <QList> <QObject> <QPointer> <QString> <QStringList> <QUrl> <QUuid> <QCoroTask>
  <algorithm> <chrono> <functional> <map> <memory> <optional> <utility> <variant> <vector>)
set(SCRIVLA_PCH_WIDGETS <QApplication> <QHBoxLayout> <QLabel> <QPainter> <QVBoxLayout> <QWidget>)
set(SCRIVLA_PCH_TESTS <gtest/gtest.h>)

function(scrivla_precompile_headers target)
  if(NOT SCRIVLA_PCH)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 _pch "WIDGETS;TESTS" "" "")
  set(_headers ${SCRIVLA_PCH_CORE})
  if(_pch_WIDGETS)
    list(APPEND _headers ${SCRIVLA_PCH_WIDGETS})
  endif()
  if(_pch_TESTS)
    list(APPEND _headers ${SCRIVLA_PCH_TESTS})
  endif()
  target_precompile_headers(${target} PRIVATE ${_headers})
  if(CCACHE_PROGRAM)
    # ccache's preprocessor run keeps naming the precompiled header, which it
    # then hashes.
    target_compile_options(${target} PRIVATE -fpch-preprocess)
  endif()
endfunction()
