# What makes a build from nothing and a rebuild after one change quick on two cores: the Qt,
# GoogleTest and standard headers that every file of a target includes are parsed once per target
# (precompiled), the larger targets are compiled in batches of sources (unity builds), and mold or lld
# links when the machine has one.

option(KELVANE_PCH "Precompile the Qt, GoogleTest and standard headers the targets share" ON)
option(KELVANE_UNITY "Compile the larger targets' sources in batches" ON)

# Linking is most of a rebuild after a one-line change: every test program and the program module
# link the changed library again.
include(CheckLinkerFlag)
foreach(linker mold lld)
    check_linker_flag(CXX -fuse-ld=${linker} KELVANE_HAVE_LD_${linker})
    if(KELVANE_HAVE_LD_${linker})
        add_link_options(-fuse-ld=${linker})
        break()
    endif()
endforeach()

# What nearly every source of the libraries and the tests includes; widgets are left to the sources
# that use them, since the core must not see them.
set(KELVANE_PCH_HEADERS <algorithm> <array> <cmath> <cstdint> <cstdlib> <cstring> <functional>
    <memory> <optional> <string> <utility> <vector> <QByteArray> <QDir> <QFile> <QFileInfo>
    <QJsonArray> <QJsonDocument> <QJsonObject> <QList> <QObject> <QPointer> <QRegularExpression>
    <QString> <QStringList> <QTimer> <QUrl> <QColor> <QImage> <QPainter> <QPainterPath> <QRectF>)

# kelvane_fast_build(TARGET [PRECOMPILE [GTEST] | SHARE OTHER] [BATCHES])
#   PRECOMPILE  precompiles those headers (and GoogleTest's with GTEST)
#   SHARE       uses OTHER's precompiled headers: one costs as much as a few sources, and targets
#               built with the same flags can share it
#   BATCHES     compiles the sources in batches of eight
function(kelvane_fast_build target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "PRECOMPILE;GTEST;BATCHES" "SHARE" "")
    if(KELVANE_PCH AND arg_SHARE)
        target_precompile_headers(${target} REUSE_FROM ${arg_SHARE})
    elseif(KELVANE_PCH AND arg_PRECOMPILE)
        set(headers ${KELVANE_PCH_HEADERS})
        if(arg_GTEST)
            list(APPEND headers <gtest/gtest.h>)
        endif()
        target_precompile_headers(${target} PRIVATE ${headers})
    endif()
    if(KELVANE_UNITY AND arg_BATCHES)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
        # A fixture in a source's anonymous namespace is right in that source; included into a
        # batch, GCC takes the source for a header and warns that its tests derive from it.
        if(CMAKE_CXX_COMPILER_ID STREQUAL GNU)
            target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
        endif()
    endif()
endfunction()
