# qg_add_test(NAME SOURCES... LIBS libs...)
# One Qt Test executable per unit, registered with CTest; widgets run on the offscreen platform.
function(qg_add_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
    target_compile_definitions(${name} PRIVATE QG_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
                                               QG_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 600)
endfunction()

# qg_core_library(NAME) : static library of the .cpp/.h files of the current folder.
function(qg_core_library name)
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_compile_definitions(${name} PRIVATE QT_NO_CAST_FROM_ASCII)
endfunction()

# qg_add_test_folder(LIBS libs...) : every tst_*.cpp of the current folder becomes one test
# executable; the folder's other .cpp files form a helper library linked into each of them.
function(qg_add_test_folder)
    cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
    file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    list(FILTER helpers EXCLUDE REGEX "/tst_[^/]*\\.cpp$")
    set(libs ${T_LIBS})
    if(helpers)
        add_library(qgtest_${folder} STATIC ${helpers})
        target_link_libraries(qgtest_${folder} PUBLIC Qt6::Test ${T_LIBS})
        target_compile_definitions(qgtest_${folder} PUBLIC QG_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
                                                           QG_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
        target_include_directories(qgtest_${folder} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/src)
        list(APPEND libs qgtest_${folder})
    endif()
    foreach(t ${tests})
        get_filename_component(name ${t} NAME_WE)
        qg_add_test(${name} SOURCES ${t} LIBS ${libs})
    endforeach()
endfunction()
