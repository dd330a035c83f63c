# Builds the Debian package into a folder of its own and checks that it holds
# what an installed program needs: both programs, the desktop entry and icon,
# the udev rule and its reload, both man pages, the copyright file, the
# changelog, the README and docs; that the programs answer --version; that
# the shipped programs carry the distribution's hardening (hardening-check);
# and that lintian finds no error and no warning that docs/packaging.md does
# not explain. Also the per-device service with its example options and
# system user (the unit checked by systemd-analyze verify).
#
# cmake -DBUILD_DIR=<build> -DOUT_DIR=<folder> -DSOURCE_DIR=<tree> -P check_package.cmake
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
    ./usr/share/man/man1/qrm-sim.1.gz
    ./usr/share/doc/qrm-service/copyright
    ./usr/share/doc/qrm-service/changelog.gz
    ./usr/share/doc/qrm-service/README.md
    ./usr/share/doc/qrm-service/docs/remote-protocol.md
    ./usr/share/doc/qrm-service/docs/using.md
    ./usr/lib/systemd/system/qrm-service@.service
    ./etc/qrm-service/example.conf)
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
execute_process(COMMAND dpkg-deb -f ${debs} Description OUTPUT_VARIABLE description)
string(REGEX MATCHALL "\n [^\n]+" extended "${description}")
list(LENGTH extended extended_lines)
if(extended_lines LESS 3)
  message(FATAL_ERROR "the package's extended description is too short:\n${description}")
endif()
set(control "${OUT_DIR}/control")
execute_process(COMMAND dpkg-deb -e ${debs} ${control} RESULT_VARIABLE rc)
foreach(script postinst postrm)
  file(READ "${control}/${script}" text)
  if(NOT text MATCHES "udevadm control --reload-rules" OR NOT text MATCHES "udevadm trigger")
    message(FATAL_ERROR "the package's ${script} does not reload the udev rules")
  endif()
endforeach()

# What is shipped, not what was built: the programs as the package holds them.
set(root "${OUT_DIR}/root")
execute_process(COMMAND dpkg-deb -x ${debs} ${root} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dpkg-deb -x failed")
endif()
find_program(HARDENING_CHECK hardening-check)
find_program(LINTIAN lintian)
if(NOT HARDENING_CHECK OR NOT LINTIAN)
  message(FATAL_ERROR "hardening-check and lintian are needed: scripts/setup.sh installs them")
endif()
# Control-flow protection is checked apart: the linker marks a program as
# protected only when every object in it is, and Debian 12's glibc start
# files (Scrt1.o, crti.o) are not, so hardening-check calls every Debian 12
# program unprotected. Our code must still carry the branch targets.
execute_process(COMMAND ${HARDENING_CHECK} --nocfprotection ${root}/usr/bin/qrm-service ${root}/usr/bin/qrm-sim
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "hardening-check finds the programs unprotected:\n${out}${err}")
endif()
foreach(program qrm-service qrm-sim)
  execute_process(COMMAND objdump -d --no-show-raw-insn ${root}/usr/bin/${program} OUTPUT_VARIABLE code)
  string(REGEX MATCHALL "endbr64" targets "${code}")
  list(LENGTH targets n)
  if(n LESS 100)
    message(FATAL_ERROR "${program} carries ${n} branch targets (endbr64): built without -fcf-protection?")
  endif()
endforeach()
execute_process(COMMAND ${LINTIAN} --tag-display-limit 0 ${debs}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(out MATCHES "(^|\n)E: ")
  message(FATAL_ERROR "lintian finds errors:\n${out}${err}")
endif()
file(READ "${SOURCE_DIR}/docs/packaging.md" packaging_doc)
string(REGEX MATCHALL "(^|\n)W: [^\n]*" warnings "${out}")
foreach(line IN LISTS warnings)
  string(REGEX REPLACE ".*W: [^:]+: ([^ \n]+).*" "\\1" tag "${line}")
  string(FIND "${packaging_doc}" "`${tag}`" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "lintian warns '${tag}', which docs/packaging.md does not explain:\n${out}")
  endif()
endforeach()

if(NOT depends MATCHES "libsystemd0" OR NOT depends MATCHES "adduser")
  message(FATAL_ERROR "the package lacks what its service needs (libsystemd0, adduser): ${depends}")
endif()

# The service: its user is made on installing, its example is a conffile,
# and the unit itself passes systemd's own check.
file(READ "${OUT_DIR}/control/postinst" postinst)
if(NOT postinst MATCHES "adduser --system[^\n]*qrm" OR NOT postinst MATCHES "qrm dialout")
  message(FATAL_ERROR "postinst does not make the system user qrm in group dialout:\n${postinst}")
endif()
file(READ "${OUT_DIR}/control/conffiles" conffiles)
if(NOT conffiles MATCHES "/etc/qrm-service/example.conf")
  message(FATAL_ERROR "example.conf is no conffile: ${conffiles}")
endif()
find_program(SYSTEMD_ANALYZE systemd-analyze)
if(NOT SYSTEMD_ANALYZE)
  message(FATAL_ERROR "systemd-analyze is missing (scripts/setup.sh installs systemd)")
endif()
# verify needs an instance, and the program the unit starts must exist: the
# copy checked starts the program of this build instead of /usr/bin's. Any
# complaint (an unknown key, a value it cannot parse) fails the test.
set(unit_dir "${OUT_DIR}/units")
file(MAKE_DIRECTORY "${unit_dir}")
file(READ "${OUT_DIR}/root/usr/lib/systemd/system/qrm-service@.service" unit)
if(NOT unit MATCHES "ExecStart=/usr/bin/qrm-service --headless --instance %i --options-file /etc/qrm-service/%i.conf")
  message(FATAL_ERROR "the unit does not start the headless tool for its instance:\n${unit}")
endif()
string(REPLACE "/usr/bin/qrm-service" "${BUILD_DIR}/qrm-service" unit "${unit}")
file(WRITE "${unit_dir}/qrm-service@.service" "${unit}")
execute_process(COMMAND ${SYSTEMD_ANALYZE} verify --man=no "${unit_dir}/qrm-service@chamber1.service"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "systemd-analyze verify of the unit failed (${rc}):\n${out}\n${err}")
endif()

foreach(program qrm-service qrm-sim)
  execute_process(COMMAND "${BUILD_DIR}/${program}" --version OUTPUT_VARIABLE version RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT version MATCHES "^${program} [0-9]+\\.[0-9]+")
    message(FATAL_ERROR "${program} --version said '${version}' (${rc})")
  endif()
endforeach()
file(REMOVE_RECURSE "${OUT_DIR}")
message(STATUS "package ok: ${debs}")
