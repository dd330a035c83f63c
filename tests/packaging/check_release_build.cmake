# Configures a Release tree the way a packager would (a plain -DCMAKE_BUILD_TYPE,
# nothing else of ours but warnings as errors, so a warning that only the
# optimiser finds fails here) and builds both programs in it.
#
# cmake -DSOURCE_DIR=<tree> -DBUILD_DIR=<folder> -DCXX=<compiler> [-DGENERATOR=<g>] -P check_release_build.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT GENERATOR)
  set(GENERATOR Ninja)
endif()
set(launcher "")
find_program(CCACHE ccache)
if(CCACHE)
  set(launcher -DCMAKE_CXX_COMPILER_LAUNCHER=${CCACHE})
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BUILD_DIR} -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Release
          -DCMAKE_CXX_COMPILER=${CXX} -DQRM_WERROR=ON -DQRM_BUILD_UI=OFF -DQRM_BUILD_BENCH=OFF ${launcher}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring a Release tree failed (${rc}):\n${out}\n${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target qrm-service qrm-sim -j 2
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the Release build failed (${rc}):\n${out}\n${err}")
endif()
foreach(program qrm-service qrm-sim)
  execute_process(COMMAND ${BUILD_DIR}/${program} --version OUTPUT_VARIABLE version RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT version MATCHES "^${program} ")
    message(FATAL_ERROR "the Release ${program} --version said '${version}' (${rc})")
  endif()
endforeach()
message(STATUS "Release build ok")
