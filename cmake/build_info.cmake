# The version and the commit a build comes from, for -version: written to
# <build>/generated/rtcmscope_build_info.h at configure time and again at every
# build, the file changing only when the commit (or its dirty mark) does.
set(RTCMSCOPE_VERSION 0.1.0)
set(RTCMSCOPE_BUILD_INFO_DIR ${CMAKE_BINARY_DIR}/generated)
set(_rtcmscope_build_info_args
    -DSRC=${PROJECT_SOURCE_DIR} -DOUT=${RTCMSCOPE_BUILD_INFO_DIR}/rtcmscope_build_info.h
    -DVERSION=${RTCMSCOPE_VERSION} -P ${PROJECT_SOURCE_DIR}/cmake/write_build_info.cmake)
execute_process(COMMAND ${CMAKE_COMMAND} ${_rtcmscope_build_info_args})
add_custom_target(rtcmscope_build_info COMMAND ${CMAKE_COMMAND} ${_rtcmscope_build_info_args}
                  BYPRODUCTS ${RTCMSCOPE_BUILD_INFO_DIR}/rtcmscope_build_info.h VERBATIM)
target_include_directories(rtcmscope_app PRIVATE ${RTCMSCOPE_BUILD_INFO_DIR})
add_dependencies(rtcmscope_app rtcmscope_build_info)
