# Everything a Linux installation carries besides the programs, and the Debian package.
# Paths are relative to the install prefix, so `cmake --install --prefix` and DESTDIR both work
# and the package lands under /usr.
include(GNUInstallDirs)
# Installing and packaging need only the programs and man pages; `make install`/`make deb`
# build those first, so the whole tree (tests, benchmarks) is not built on the way.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# Desktop integration: launcher entry, icon, the project file's MIME type, software-centre data.
install(FILES data/quillgate.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/quillgate-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME quillgate.xml)
install(FILES data/quillgate.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES data/com.veldmark.quillgate.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES data/bash-completion/quillgate-cli DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
if(EXISTS ${CMAKE_SOURCE_DIR}/help)
    install(DIRECTORY help/ DESTINATION ${CMAKE_INSTALL_DATADIR}/quillgate/help)
endif()

# Man pages go out compressed, as Debian expects; -n keeps the archive free of a time stamp.
set(qg_man_pages)
foreach(page quillgate.1 quillgate-cli.1)
    set(gz ${CMAKE_BINARY_DIR}/man/${page}.gz)
    add_custom_command(OUTPUT ${gz}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
                       COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh ${CMAKE_SOURCE_DIR}/docs/man/${page} ${gz}
                       DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/${page}
                       COMMENT "Compressing ${page}"
                       VERBATIM)
    list(APPEND qg_man_pages ${gz})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${qg_man_pages})
install(FILES ${qg_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The copyright file (machine-readable) and the changelog, compressed. The version carries no
# Debian revision, so the package is a native one and its changelog is changelog.gz.
set(qg_changelog_gz ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_command(OUTPUT ${qg_changelog_gz}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
                   COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh ${CMAKE_SOURCE_DIR}/data/debian/changelog ${qg_changelog_gz}
                   DEPENDS ${CMAKE_SOURCE_DIR}/data/debian/changelog
                   COMMENT "Compressing the changelog"
                   VERBATIM)
add_custom_target(package_docs ALL DEPENDS ${qg_changelog_gz})
install(FILES data/debian/copyright ${qg_changelog_gz} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillgate)
install(FILES data/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME quillgate)

# `make deb`: one binary package. Library dependencies come from dpkg-shlibdeps; the Qt
# platform plugins are loaded at run time, so no linked library names them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillgate)
set(CPACK_PACKAGE_VENDOR Veldmark)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keep the users of password-protected web folders")
# The extended description is wrapped by hand: dpkg shows its lines as they stand, and Debian
# wants them within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "Quillgate keeps, per web site, the users allowed in by Apache basic\n"
    "authentication and writes their .htpasswd files (bcrypt) into a folder or\n"
    "uploads them by FTP, FTPS or SFTP. A workspace of sites lives in one\n"
    "project file, optionally protected by a password.\n"
    "The package holds the Qt desktop program and quillgate-cli for scripts.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(QG_PACKAGE_MAINTAINER "Veldmark <quillgate@veldmark.com>" CACHE STRING "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QG_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.veldmark.com/quillgate/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# Web and mail addresses open through xdg-open (the help has a window of its own); Qt's own
# translations give the standard dialogs the user's language (ours are built into the program).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
