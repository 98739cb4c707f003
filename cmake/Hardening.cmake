# Debian's hardening flags, as dpkg-buildflags gives them to a package build with every
# hardening feature on: stack protector, fortified libc calls, format checks, relocations made
# read-only and bound at start-up. The build type keeps its own optimisation and debug flags,
# and path maps are left out so objects stay shareable between checkouts through ccache.
# Sanitizer and fuzzing builds go without: fortified calls hide accesses from AddressSanitizer.
option(QG_HARDENING "Build with Debian's hardening flags (dpkg-buildflags)" ON)
if(NOT QG_HARDENING OR QG_SANITIZE OR QG_BUILD_FUZZ)
    return()
endif()
find_program(QG_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT QG_DPKG_BUILDFLAGS)
    message(STATUS "dpkg-buildflags not found: building without Debian's hardening flags")
    return()
endif()

function(qg_buildflags kind out)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${QG_DPKG_BUILDFLAGS} --get ${kind}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(O.*|g.*|f[a-z]*-prefix-map=.*)$")
    set(${out} ${flags} PARENT_SCOPE)
endfunction()

qg_buildflags(CPPFLAGS qg_cppflags)
qg_buildflags(CXXFLAGS qg_cxxflags)
qg_buildflags(LDFLAGS qg_ldflags)
add_compile_options(${qg_cppflags} ${qg_cxxflags})
add_link_options(${qg_ldflags})
string(JOIN " " qg_shown ${qg_cppflags} ${qg_cxxflags} ${qg_ldflags})
message(STATUS "Hardening: ${qg_shown}")
