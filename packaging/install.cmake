# What `cmake --install` and the Debian package put where: the two programs,
# the desktop entry and icon, the udev rule for FTDI bridges, and man pages
# made from each program's own --help.
include(GNUInstallDirs)

install(TARGETS qrm-service qrm-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/qrm-service.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/qrm-service.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# udev reads its rules from /lib/udev/rules.d (usr-merged: /usr/lib/udev).
install(FILES ${CMAKE_SOURCE_DIR}/packaging/60-qrm-service-ftdi.rules DESTINATION lib/udev/rules.d)
# The command server's Python client library, for the system's Python 3.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/python/qrm_remote DESTINATION lib/python3/dist-packages
        FILES_MATCHING PATTERN "*.py" PATTERN "py.typed" PATTERN "__pycache__" EXCLUDE)

# The documentation: what --help and the man pages point to, the
# distribution's copyright file and the changelog, compressed as Debian wants.
set(QRM_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/qrm-service)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${QRM_DOC_DIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${QRM_DOC_DIR}/docs)
set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(
  OUTPUT ${changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/packaging/changelog > ${changelog}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog
  COMMENT "changelog.gz")
add_custom_target(changelog ALL DEPENDS ${changelog})
install(FILES ${changelog} DESTINATION ${QRM_DOC_DIR})

# One headless service per controller (qrm-service@NAME), the example of its
# options file, and the system user the services run as (made by postinst).
install(FILES ${CMAKE_SOURCE_DIR}/packaging/qrm-service@.service DESTINATION lib/systemd/system)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/example.conf DESTINATION /etc/qrm-service)

foreach(program qrm-service qrm-sim)
  set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
  add_custom_command(
    OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}>
            -DTEMPLATE=${CMAKE_SOURCE_DIR}/packaging/${program}.1.in -DOUTPUT=${page}
            -DVERSION=${PROJECT_VERSION} -P ${CMAKE_SOURCE_DIR}/packaging/make_man.cmake
    COMMAND gzip -9nf ${page}
    DEPENDS ${program} ${CMAKE_SOURCE_DIR}/packaging/${program}.1.in ${CMAKE_SOURCE_DIR}/packaging/make_man.cmake
    COMMENT "Man page ${program}.1")
  list(APPEND man_pages ${page}.gz)
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qrm-service)
set(CPACK_PACKAGE_VENDOR "QRM Service Software")
set(CPACK_PACKAGE_CONTACT "QRM Service Software maintainers <maintainers@qrm-service.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "service tool and simulator for a two-channel thermoelectric controller")
# The extended description; the summary above is its first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "qrm-service finds a two-channel thermoelectric (Peltier) controller on USB
(an FTDI serial bridge) or Ethernet, shows its live values in a window with a
live chart, reads, checks, edits and writes its parameters, and saves and
loads whole configurations. The same core runs without a window
(--headless) for labs and production lines: it records monitor history and
the fast recorder to CSV files, runs auto tuning, lookup-table downloads and
firmware updates from the command line, and lets other programs drive it
over a TCP text protocol.
.
qrm-sim simulates the controller over TCP and a pseudo-terminal, for
demonstrations and tests.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Only the Python client library needs it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS python3)
# postinst makes the services' system user with adduser.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
set(CPACK_STRIP_FILES ON)
# The maintainer scripts; each keeps its own blocks apart.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/postinst ${CMAKE_SOURCE_DIR}/packaging/postrm
    ${CMAKE_SOURCE_DIR}/packaging/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Installed files and folders get the permissions Debian expects, whatever
# the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
