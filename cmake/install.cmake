# Debian's layout: programs in bin, the default installation root (copied by an administrator
# into a real root) under share/zconctab/root, man pages compressed in share/man/man1.
include(GNUInstallDirs)
install(TARGETS zconctab kavrec kavkeys RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/root/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zconctab/root)

# Man pages are installed gzipped, as Debian ships them; -n keeps the build reproducible.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(ZC_MAN_PAGES zconctab.1 kavrec.1 kavkeys.1)
set(zc_man_archives)
foreach(page ${ZC_MAN_PAGES})
  set(archive ${PROJECT_BINARY_DIR}/man/${page}.gz)
  add_custom_command(
    OUTPUT ${archive}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${GZIP_PROGRAM} -9 -n -c ${PROJECT_SOURCE_DIR}/doc/${page} > ${archive}
    DEPENDS ${PROJECT_SOURCE_DIR}/doc/${page}
    VERBATIM)
  list(APPEND zc_man_archives ${archive})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${zc_man_archives})
install(FILES ${zc_man_archives} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The Debian package: `cpack -G DEB` in a build folder makes zconctab_<version>_<arch>.deb.
set(CPACK_PACKAGE_NAME zconctab)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "zconctab maintainers <zconctab@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen maintenance of the table of receipt concepts")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "zconctab keeps the table of receipt concepts of a shared installation in keyed record\n"
    "files (embedded, or on a PostgreSQL server named by KAVDB), edited in a full-screen grid\n"
    "on a text terminal. kavrec creates, shows, saves, loads and checks record files; kavkeys\n"
    "shows what a terminal delivers for each key. A default installation root is in\n"
    "/usr/share/zconctab/root.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The libraries the programs link are found by dpkg-shlibdeps (package dpkg-dev), or named
# here without it; libpq is opened only when KAVDB names a server, so it is a recommendation.
find_program(DPKG_SHLIBDEPS_PROGRAM dpkg-shlibdeps)
if(DPKG_SHLIBDEPS_PROGRAM)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6, libsqlite3-0, libtinfo6")
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libpq5)
set(CPACK_GENERATOR DEB)
include(CPack)
