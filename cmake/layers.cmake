# The core as one static library per directory of src/, each declaring the
# layers it builds on:
#
#   app ─> html ─> observe, report ─> gnss ─> logging ─> task ─> util
#      └─> input, plugin, gis                  gnss ─> gis, rtcm ─> util
#                 observe ─> rinex ─> rtcm
#                 observe ─> orbit ─> rtcm, gis
#      app ─> quality ─> observe
#
# A library reaches headers only through an include directory of its own (a
# link to its source directory under the build tree) and those of the libraries
# it declares, so an include against the direction fails to compile.
#
# Included by the main project and by fuzz/; RTCMSCOPE_SRC is src/. Defines the
# targets rtcmscope_<layer> and rtcmscope_core (everything but main.cc), and
# RTCMSCOPE_LAYERS, for a project that adds options of its own to all of them.

set(RTCMSCOPE_LAYERS)

# A layer's sources compile eight to a unit: a fresh build parses the standard,
# {fmt} and Boost headers a fraction as often. Off for a per-file check, and for
# Windows, whose headers make macros of names such as GetCurrentDirectory that
# would then rename our own functions in the sources after them.
if(WIN32)
  set(_unity_default OFF)
else()
  set(_unity_default ON)
endif()
option(RTCMSCOPE_UNITY "Compile each layer's sources in batches (unity build)" ${_unity_default})

function(rtcmscope_layer name)
  file(GLOB sources CONFIGURE_DEPENDS "${RTCMSCOPE_SRC}/${name}/*.cc")
  list(FILTER sources EXCLUDE REGEX "/app/main\\.cc$")
  add_library(rtcmscope_${name} STATIC ${sources})
  set_target_properties(rtcmscope_${name} PROPERTIES UNITY_BUILD ${RTCMSCOPE_UNITY}
                                                     UNITY_BUILD_BATCH_SIZE 8)
  set(view "${CMAKE_BINARY_DIR}/layers/${name}")
  file(MAKE_DIRECTORY "${view}")
  if(NOT EXISTS "${view}/${name}")
    file(CREATE_LINK "${RTCMSCOPE_SRC}/${name}" "${view}/${name}" SYMBOLIC)
  endif()
  target_include_directories(rtcmscope_${name} PUBLIC "${view}")
  set(deps ${ARGN})
  list(TRANSFORM deps PREPEND rtcmscope_)
  target_link_libraries(rtcmscope_${name} PUBLIC ${deps})
  set(RTCMSCOPE_LAYERS ${RTCMSCOPE_LAYERS} rtcmscope_${name} PARENT_SCOPE)
endfunction()

rtcmscope_layer(util)
rtcmscope_layer(task util)
rtcmscope_layer(logging task util)
rtcmscope_layer(plugin task util)
rtcmscope_layer(gis)
rtcmscope_layer(rtcm util)
rtcmscope_layer(gnss rtcm logging gis util)
rtcmscope_layer(input util)
rtcmscope_layer(rinex rtcm util)
rtcmscope_layer(orbit rtcm gis util)
rtcmscope_layer(observe gnss rinex orbit rtcm logging gis util)
rtcmscope_layer(report gnss rtcm logging gis util)
rtcmscope_layer(quality observe gnss rtcm gis util)
rtcmscope_layer(html observe gnss rtcm logging gis util)
rtcmscope_layer(app html quality observe report input plugin gnss rinex orbit rtcm logging gis task util)

# Sources whose file-local names another source of their layer uses too.
foreach(src task/multi_group_task.cc rtcm/ssr.cc observe/json_records.cc
            observe/stream_summary.cc gnss/msm7.cc input/stream_url.cc)
  set_source_files_properties(${RTCMSCOPE_SRC}/${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endforeach()

# The HTML page's template, style and script, kept as files of their own and
# compiled in as texts (html/page_assets.h).
set(_page_dir "${RTCMSCOPE_SRC}/html/page")
set(_page_files "${_page_dir}/page.html" "${_page_dir}/page.css" "${_page_dir}/page.js")
set(_page_out "${CMAKE_BINARY_DIR}/generated/html_page_assets.cc")
string(REPLACE ";" "|" _page_files_arg "${_page_files}")
add_custom_command(
  OUTPUT "${_page_out}"
  COMMAND ${CMAKE_COMMAND} -DOUT=${_page_out} -DNAMESPACE=html "-DNAMES=kPageHtml|kPageCss|kPageJs"
          "-DFILES=${_page_files_arg}" -P "${CMAKE_CURRENT_LIST_DIR}/embed_files.cmake"
  DEPENDS ${_page_files} "${CMAKE_CURRENT_LIST_DIR}/embed_files.cmake"
  VERBATIM)
target_sources(rtcmscope_html PRIVATE "${_page_out}")

# What each layer takes from outside.
target_link_libraries(rtcmscope_util PUBLIC fmt::fmt Threads::Threads)
target_link_libraries(rtcmscope_gnss PUBLIC fmt::fmt)
if(PUGIXML_FOUND)
  target_link_libraries(rtcmscope_logging PUBLIC PkgConfig::PUGIXML)
endif()
if(WIN32)
  # Boost.Stacktrace header-only; frames are named through the system's debug engine.
  find_path(BOOST_INCLUDE_DIR boost/stacktrace.hpp REQUIRED)
  target_include_directories(rtcmscope_util SYSTEM PUBLIC ${BOOST_INCLUDE_DIR})
  target_compile_definitions(rtcmscope_util PUBLIC BOOST_STACKTRACE_USE_WINDBG
                                                   _WIN32_WINNT=0x0601 UNICODE _UNICODE)
  target_link_libraries(rtcmscope_util PUBLIC dbghelp dbgeng ole32)
  # Sockets (Boost.Asio) need Winsock.
  target_link_libraries(rtcmscope_input PUBLIC ws2_32 mswsock)
else()
  target_compile_definitions(rtcmscope_util PUBLIC BOOST_STACKTRACE_USE_BACKTRACE)
  target_link_libraries(rtcmscope_util PUBLIC boost_stacktrace_backtrace dl)
endif()

# ntrips:// needs OpenSSL. The Windows cross build has none for its target, so
# it leaves TLS out and refuses such URLs with a line that says so.
if(NOT WIN32)
  find_package(OpenSSL REQUIRED)
  target_link_libraries(rtcmscope_input PUBLIC OpenSSL::SSL OpenSSL::Crypto)
  target_compile_definitions(rtcmscope_input PUBLIC RTCMSCOPE_TLS=1)
endif()

add_library(rtcmscope_core INTERFACE)
target_link_libraries(rtcmscope_core INTERFACE rtcmscope_app)
