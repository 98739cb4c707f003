# Precompiled headers. Qt's headers are most of what each of our files compiles, so every
# group of targets that shares its compile flags compiles them once: the core libraries and
# quillgate-cli share one set, the interface's libraries another, and each test folder its own
# (QtTest's headers depend on the folder's paths and the Qt modules its tests link).
option(QG_PCH "Precompile the Qt headers" ON)

set(QG_PCH_CORE <QByteArray> <QDate> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QMap>
                <QObject> <QSet> <QString> <QStringList> <QVector> <algorithm> <functional> <memory>
                <optional> <vector>)
set(QG_PCH_WIDGETS ${QG_PCH_CORE} <QAction> <QApplication> <QCheckBox> <QDialog> <QEvent> <QHBoxLayout>
                   <QHeaderView> <QKeyEvent> <QLabel> <QLineEdit> <QMenu> <QPainter> <QPointer>
                   <QPushButton> <QScreen> <QStyle> <QTimer> <QToolButton> <QTreeView> <QVBoxLayout> <QWidget>)
set(QG_PCH_TEST <QtTest> <QTemporaryDir> <QProcess> <QSignalSpy> ${QG_PCH_CORE})

# qg_use_pch(TARGET HEADERS header...) precompiles those headers for the target;
# qg_use_pch(TARGET FROM OTHER) reuses OTHER's, which must be built with the same flags.
# GCC quietly falls back to the plain headers when the flags differ (-Winvalid-pch says so);
# clang refuses such a header outright, so with clang each target compiles its own.
function(qg_use_pch target)
    cmake_parse_arguments(P "" "FROM" "HEADERS" ${ARGN})
    if(NOT QG_PCH)
        return()
    endif()
    if(P_FROM AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_precompile_headers(${target} REUSE_FROM ${P_FROM})
    elseif(P_FROM)
        get_target_property(headers ${P_FROM} PRECOMPILE_HEADERS)
        target_precompile_headers(${target} PRIVATE ${headers})
    else()
        target_precompile_headers(${target} PRIVATE ${P_HEADERS})
    endif()
endfunction()

if(QG_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # A header set GCC had to skip costs its time silently; say so instead.
    add_compile_options(-Winvalid-pch)
endif()
# ccache caches compiles that use a precompiled header only when told that the header's
# definitions and time stamps may be trusted.
if(QG_PCH AND CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache$")
    list(GET CMAKE_CXX_COMPILER_LAUNCHER 0 qg_launcher)
    get_filename_component(qg_launcher_name ${qg_launcher} NAME)
    if(qg_launcher_name STREQUAL "ccache")
        set(CMAKE_CXX_COMPILER_LAUNCHER
            env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
            ${CMAKE_CXX_COMPILER_LAUNCHER})
    endif()
endif()
