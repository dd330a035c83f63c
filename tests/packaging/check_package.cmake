# Builds the Debian package into a folder of its own and checks that it holds
# what an installed program needs: both programs, the desktop entry and icon,
# the udev rule and both man pages; and that the programs answer --version.
#
# cmake -DBUILD_DIR=<build> -DOUT_DIR=<folder> -P check_package.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${OUT_DIR}")
file(MAKE_DIRECTORY "${OUT_DIR}")
execute_process(COMMAND cpack -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${OUT_DIR}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cpack failed (${rc}):\n${out}\n${err}")
endif()
file(GLOB debs "${OUT_DIR}/*.deb")
list(LENGTH debs n)
if(NOT n EQUAL 1)
  message(FATAL_ERROR "expected one .deb in ${OUT_DIR}, found ${n}")
endif()
execute_process(COMMAND dpkg-deb -c ${debs} OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dpkg-deb -c failed")
endif()
set(missing "")
foreach(path
    ./usr/bin/qrm-service
    ./usr/bin/qrm-sim
    ./usr/share/applications/qrm-service.desktop
    ./usr/share/icons/hicolor/scalable/apps/qrm-service.svg
    ./usr/lib/udev/rules.d/60-qrm-service-ftdi.rules
    ./usr/lib/python3/dist-packages/qrm_remote/__init__.py
    ./usr/lib/python3/dist-packages/qrm_remote/py.typed
    ./usr/share/man/man1/qrm-service.1.gz
    ./usr/share/man/man1/qrm-sim.1.gz)
  string(FIND "${listing}" " ${path}\n" at)
  if(at EQUAL -1)
    list(APPEND missing ${path})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "the package lacks: ${missing}\n${listing}")
endif()
execute_process(COMMAND dpkg-deb -f ${debs} Depends OUTPUT_VARIABLE depends)
if(NOT depends MATCHES "libqt6widgets6")
  message(FATAL_ERROR "the package does not depend on the Qt libraries it needs: ${depends}")
endif()
# Telemetry's HTTP and MQTT libraries come from their own packages too.
foreach(library libmosquitto1 libcpp-httplib)
  if(NOT depends MATCHES "${library}")
    message(FATAL_ERROR "the package does not depend on ${library}: ${depends}")
  endif()
endforeach()
foreach(program qrm-service qrm-sim)
  execute_process(COMMAND "${BUILD_DIR}/${program}" --version OUTPUT_VARIABLE version RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT version MATCHES "^${program} [0-9]+\\.[0-9]+")
    message(FATAL_ERROR "${program} --version said '${version}' (${rc})")
  endif()
endforeach()
file(REMOVE_RECURSE "${OUT_DIR}")
message(STATUS "package ok: ${debs}")
