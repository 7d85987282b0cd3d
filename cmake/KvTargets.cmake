# One precompiled header for every target, shared through REUSE_FROM so it is built once.
add_library(kv_pch OBJECT ${CMAKE_SOURCE_DIR}/cmake/pch_dummy.cpp)
target_link_libraries(kv_pch PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets)
target_precompile_headers(kv_pch PRIVATE
  <QtCore/QString> <QtCore/QStringList> <QtCore/QList> <QtCore/QHash> <QtCore/QMap>
  <QtCore/QObject> <QtCore/QFile> <QtCore/QDir> <QtCore/QFileInfo> <QtCore/QDateTime>
  <QtCore/QByteArray> <QtCore/QThread> <QtCore/QTimer> <QtCore/QMutex>
  <QtGui/QImage> <QtGui/QPainter> <QtGui/QColor> <QtGui/QFont>
  <QtWidgets/QWidget> <functional> <memory> <vector> <atomic>)


# kv_moc(<target> <file> <output>): the moc output of the Qt classes in <file>, for <target>. moc runs here without include paths: automoc hands it every include folder
# of the target and lets it read all of Qt's headers for each file (two seconds a file, more than
# compiling most of them), while the output is the same.
function(kv_moc target file out)
  add_custom_command(OUTPUT ${out}
    COMMAND Qt6::moc ${file} -o ${out}
    DEPENDS ${file} Qt6::moc
    COMMENT "moc ${file}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()

# kv_library(<folder> DEPS <targets...>): a static library of every source in src/<folder> and its
# sub-folders. Sources are globbed so units can be added without touching build files.
function(kv_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS;LIBS" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT _srcs)
    return()
  endif()
  file(GLOB_RECURSE _hdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h)
  set(_target kv_${folder})
  add_library(${_target} STATIC ${_srcs} ${_hdrs})
  target_include_directories(${_target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${_target} PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets ${ARG_LIBS})
  foreach(dep IN LISTS ARG_DEPS)
    if(TARGET ${dep})
      target_link_libraries(${_target} PUBLIC ${dep})
    endif()
  endforeach()
  target_precompile_headers(${_target} REUSE_FROM kv_pch)
  # Headers that declare Qt classes get their moc output compiled in the library's own batches. A
  # header's text decides, so configuring runs again when a header changes.
  foreach(h IN LISTS _hdrs)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${h})
    file(STRINGS ${h} _qt REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE")
    if(_qt)
      file(RELATIVE_PATH _rel ${CMAKE_CURRENT_SOURCE_DIR}/${folder} ${h})
      get_filename_component(_dir ${_rel} DIRECTORY)
      get_filename_component(_name ${h} NAME_WE)
      kv_moc(${_target} ${h} ${CMAKE_CURRENT_BINARY_DIR}/${_target}_moc/${_dir}/moc_${_name}.cpp)
    endif()
  endforeach()
  if(KV_UNITY)
    set_target_properties(${_target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    # A source read through a batch file is no longer the main file, so GCC would flag its own
    # anonymous-namespace types as if they came from a header.
    target_compile_options(${_target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# kv_test_moc(<target> <source>): a test includes the moc output of its own classes ("<name>.moc").
function(kv_test_moc target src)
  get_filename_component(_name ${src} NAME_WE)
  set(_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_moc)
  kv_moc(${target} ${src} ${_dir}/${_name}.moc)
  target_include_directories(${target} PRIVATE ${_dir})
endfunction()

# kv_test_target(<target> <folder> PUBLIC|PRIVATE): what a folder's test code builds with: Qt Test,
# the shared test helpers, the folder's library, its include folders, fixture paths and the tests'
# precompiled header.
function(kv_test_target target folder scope)
  target_link_libraries(${target} ${scope} Qt6::Test kv_testsupport)
  if(TARGET kv_${folder})
    target_link_libraries(${target} ${scope} kv_${folder})
  endif()
  target_include_directories(${target} ${scope} ${CMAKE_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR}/${folder}
                                                 ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(${target} PRIVATE
    KV_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/${folder}/data"
    KV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    KV_PROGRAM_DIR="${KV_OUTPUT_DIR}")
  target_precompile_headers(${target} REUSE_FROM kv_test_pch)
endfunction()

# kv_tests(<folder>): one Qt Test program kvtests_<folder> of every tests/<folder>/tst_*.cpp, linked
# to kv_<folder>; CTest runs each test file as its own test, "<folder>/tst_<name>".
# Extra sources in tests/<folder>/support/ are compiled into each of them; tests/support is a
# library that every test links.
function(kv_tests folder)
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/tst_*.cpp)
  file(GLOB _support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/support/*.cpp
                                       ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/support/*.h)
  # A folder's test helpers compile once, into a library its tests share.
  set(_support_lib)
  if(_support)
    set(_support_lib kv_tsupport_${folder})
    add_library(${_support_lib} STATIC ${_support})
    kv_test_target(${_support_lib} ${folder} PUBLIC)
  endif()
  if(NOT _tests)
    return()
  endif()
  # The folder's tests are one program (see tests/support/KVTestGroup.h), compiled in batches.
  set(_group kvtests_${folder})
  add_executable(${_group} ${_tests})
  if(_support_lib)
    target_link_libraries(${_group} PRIVATE ${_support_lib})
  endif()
  set_target_properties(${_group} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
                                             UNITY_BUILD ${KV_UNITY} UNITY_BUILD_BATCH_SIZE 6)
  target_compile_options(${_group} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  kv_test_target(${_group} ${folder} PRIVATE)
  add_dependencies(${_group} kv_data)
  foreach(src IN LISTS _tests)
    get_filename_component(_name ${src} NAME_WE)
    kv_test_moc(${_group} ${src})
    # Each test starts in an empty folder of its own under the run's folder (see run-isolated.sh).
    add_test(NAME ${folder}/${_name}
             COMMAND sh ${CMAKE_SOURCE_DIR}/tests/support/run-isolated.sh
                     ${CMAKE_BINARY_DIR}/testrun/${folder}/${_name} $<TARGET_FILE:${_group}> ${_name})
    # The offscreen screens: the default one, and a second at device pixel ratio 2 for pictures.
    # A hang is found by what stops moving, not by the clock: a test's own waits fail once nothing
    # they watch moves for a minute (tests/support/KVTestWait.h), and its watchdog fails a row in
    # which nothing at all moves for two, or which uses three minutes of processor time while no wait
    # sees progress (tests/support/KVTestWatchdog.h). The clock bounds below are a last resort, sized
    # far above what the slowest programs take on a machine with every processor busy twice over
    # (see scripts/test-times.py). Qt 6.4's watchdog
    # counts from the last time its thread happened to run between two rows, which it seldom does:
    # in practice from the start of the program's first function, across rows and functions, so
    # QTEST_FUNCTION_TIMEOUT bounds the whole program's run, and CTest's bound, for start and exit
    # around it, comes after it.
    set_tests_properties(${folder}/${_name} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_SOURCE_DIR}/tests/support/screens.json;ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;QTEST_FUNCTION_TIMEOUT=1800000"
      TIMEOUT 2100
      LABELS ${folder})
  endforeach()
endfunction()
