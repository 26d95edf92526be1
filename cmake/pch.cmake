# Precompiled headers: the standard library, Qt and GoogleTest headers most sources include, compiled
# once per kind of target and reused by every library and test of that kind. They only speed up the
# build: each source still includes what it uses (EKLO_PCH=OFF builds without them).
#
# GCC and clang accept a reused header only when the target defines every macro the header was made
# with, with the same value, so each donor links exactly the Qt modules that every target of its kind
# reaches: Qt Core (core), Qt Widgets (gui), and for tests also Qt Sql and GoogleTest. A target that
# reaches no Qt module gets none.

option(EKLO_PCH "Precompile the common standard, Qt and GoogleTest headers" ON)

set(EKLO_PCH_STD <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <filesystem> <functional>
    <map> <memory> <mutex> <optional> <set> <stdexcept> <string> <string_view> <unordered_map>
    <unordered_set> <utility> <variant> <vector>)
set(EKLO_PCH_QT_CORE <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QJsonArray>
    <QJsonDocument> <QJsonObject> <QList> <QMap> <QObject> <QPointer> <QRegularExpression> <QSet>
    <QString> <QStringList> <QTemporaryDir> <QTimer> <QVariant>)
set(EKLO_PCH_QT_WIDGETS <QColor> <QImage> <QPainter> <QPixmap> <QApplication> <QAction> <QCheckBox>
    <QComboBox> <QDialog> <QHBoxLayout> <QLabel> <QLineEdit> <QMainWindow> <QMenu> <QPlainTextEdit>
    <QPushButton> <QSpinBox> <QVBoxLayout> <QWidget>)
set(EKLO_PCH_TEST <gtest/gtest.h> <gmock/gmock.h>)

function(_eklo_pch_donor name)
  cmake_parse_arguments(A "" "" "HEADERS;LINKS" ${ARGN})
  add_library(${name} OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch_donor.cpp)
  # -Wpedantic changes the predefined macros, so the donors take the libraries' and tests' warnings.
  target_compile_options(${name} PRIVATE ${EKLO_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_LINKS})
  target_precompile_headers(${name} PRIVATE ${A_HEADERS})
endfunction()

# Called once the targets are all declared: gives each library and test the donor of its kind.
function(eklo_apply_precompiled_headers)
  if(NOT EKLO_PCH)
    return()
  endif()
  _eklo_pch_donor(eklo_pch_lib_core HEADERS ${EKLO_PCH_STD} ${EKLO_PCH_QT_CORE} LINKS Qt6::Core)
  _eklo_pch_donor(eklo_pch_test_core HEADERS ${EKLO_PCH_STD} ${EKLO_PCH_QT_CORE} ${EKLO_PCH_TEST}
                  LINKS Qt6::Core Qt6::Sql GTest::gtest GTest::gmock)
  if(NOT EKLO_LOGIC_ONLY)
    _eklo_pch_donor(eklo_pch_lib_gui HEADERS ${EKLO_PCH_STD} ${EKLO_PCH_QT_CORE} ${EKLO_PCH_QT_WIDGETS}
                    LINKS Qt6::Widgets)
    _eklo_pch_donor(eklo_pch_test_gui HEADERS ${EKLO_PCH_STD} ${EKLO_PCH_QT_CORE} ${EKLO_PCH_QT_WIDGETS}
                    ${EKLO_PCH_TEST} LINKS Qt6::Widgets Qt6::Sql GTest::gtest GTest::gmock)
  endif()
  get_property(libraries GLOBAL PROPERTY EKLO_PCH_LIBRARIES)
  get_property(tests GLOBAL PROPERTY EKLO_PCH_TESTS)
  foreach(kind lib test)
    if(kind STREQUAL "lib")
      set(targets ${libraries})
    else()
      set(targets ${tests})
    endif()
    foreach(target ${targets})
      _eklo_reached_qt(${target} reached)
      if(reached STREQUAL "gui" AND NOT EKLO_LOGIC_ONLY)
        set_property(TARGET ${target} PROPERTY PRECOMPILE_HEADERS_REUSE_FROM eklo_pch_${kind}_gui)
      elseif(reached STREQUAL "gui" OR reached STREQUAL "core")
        set_property(TARGET ${target} PROPERTY PRECOMPILE_HEADERS_REUSE_FROM eklo_pch_${kind}_core)
      endif()
    endforeach()
  endforeach()
endfunction()

# The strongest Qt module whose usage requirements reach TARGET when it compiles: "gui" (Widgets),
# "core" or "" — through its own links and its dependencies' public ones.
function(_eklo_reached_qt target out)
  get_property(known GLOBAL PROPERTY EKLO_PCH_REACH_${target} SET)
  if(known)
    get_property(result GLOBAL PROPERTY EKLO_PCH_REACH_${target})
    set(${out} "${result}" PARENT_SCOPE)
    return()
  endif()
  set_property(GLOBAL PROPERTY EKLO_PCH_REACH_${target} "")
  get_target_property(type ${target} TYPE)
  set(links "")
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(own ${target} LINK_LIBRARIES)
    if(own)
      list(APPEND links ${own})
    endif()
  endif()
  get_target_property(public ${target} INTERFACE_LINK_LIBRARIES)
  if(public)
    list(APPEND links ${public})
  endif()
  set(result "")
  foreach(link ${links})
    if(link MATCHES "^\\$<LINK_ONLY:")
      continue()
    endif()
    if(link MATCHES "^Qt6?::(Widgets|PrintSupport|PdfWidgets|SvgWidgets)$")
      set(result gui)
      break()
    endif()
    if(link MATCHES "^Qt6?::")
      set(result core)
    elseif(TARGET ${link})
      get_target_property(imported ${link} IMPORTED)
      if(NOT imported)
        _eklo_reached_qt(${link} sub)
        if(sub STREQUAL "gui")
          set(result gui)
          break()
        elseif(sub STREQUAL "core")
          set(result core)
        endif()
      endif()
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY EKLO_PCH_REACH_${target} "${result}")
  set(${out} "${result}" PARENT_SCOPE)
endfunction()
