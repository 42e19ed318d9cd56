# The Windows build: veltrin.exe and veltrin-tests.exe, cross-compiled with MinGW-w64 (the
# toolchain file cmake/mingw-w64-x86_64.cmake). Included from CMakeLists.txt when the target is
# Windows; the Linux build never reads it.
enable_language(C)
enable_language(RC)

set(VELTRIN_PAGE_DIST "${CMAKE_SOURCE_DIR}/build/page" CACHE PATH "Built page to compile in")
set(VELTRIN_PACK_ASSETS "" CACHE FILEPATH "pack_assets built for the build machine")
set(VELTRIN_BROTLI_SOURCE "${CMAKE_SOURCE_DIR}/build/cache/brotli/src" CACHE PATH
    "Debian's Brotli source package, unpacked")
set(VELTRIN_GOOGLETEST_SOURCE "/usr/src/googletest" CACHE PATH "Debian's GoogleTest sources")
if(NOT EXISTS "${VELTRIN_PACK_ASSETS}")
  message(FATAL_ERROR "VELTRIN_PACK_ASSETS must name the host's pack_assets (make windows builds it)")
endif()
if(NOT EXISTS "${VELTRIN_BROTLI_SOURCE}/c/dec/decode.c")
  message(FATAL_ERROR "No Brotli source at ${VELTRIN_BROTLI_SOURCE} (scripts/install-deps.sh fetches it)")
endif()

add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00
                        WINVER=0x0A00 VELTRIN_VERSION="${PROJECT_VERSION}")
# No MinGW runtime DLL travels with the program; a release build carries no symbols.
add_link_options(-static -static-libgcc -static-libstdc++ $<$<CONFIG:Release>:-s>)

# Debian's header-only JSON library, seen without the rest of the build machine's headers.
set(VELTRIN_HOST_HEADERS "${CMAKE_BINARY_DIR}/host-headers")
file(MAKE_DIRECTORY "${VELTRIN_HOST_HEADERS}")
file(CREATE_LINK /usr/include/nlohmann "${VELTRIN_HOST_HEADERS}/nlohmann" SYMBOLIC)
add_library(nlohmann_json_headers INTERFACE)
target_include_directories(nlohmann_json_headers SYSTEM INTERFACE "${VELTRIN_HOST_HEADERS}")

# Brotli from Debian's source package: the decoder for the program, the encoder for the tests.
set(BROTLI_C "${VELTRIN_BROTLI_SOURCE}/c")
file(GLOB BROTLI_COMMON_SOURCES "${BROTLI_C}/common/*.c")
file(GLOB BROTLI_DEC_SOURCES "${BROTLI_C}/dec/*.c")
file(GLOB BROTLI_ENC_SOURCES "${BROTLI_C}/enc/*.c")
add_library(brotlicommon_win STATIC ${BROTLI_COMMON_SOURCES})
target_include_directories(brotlicommon_win SYSTEM PUBLIC "${BROTLI_C}/include")
add_library(brotlidec_win STATIC ${BROTLI_DEC_SOURCES})
target_link_libraries(brotlidec_win PUBLIC brotlicommon_win)
add_library(brotlienc_win STATIC ${BROTLI_ENC_SOURCES})
target_link_libraries(brotlienc_win PUBLIC brotlicommon_win)
target_link_libraries(brotlienc_win PRIVATE m)

set(ASSET_TABLE_CPP "${CMAKE_BINARY_DIR}/generated/asset_table_data.cpp")
set(ASSET_TABLE_BIN "${CMAKE_BINARY_DIR}/generated/asset_table_data.bin")
add_custom_command(
  OUTPUT "${ASSET_TABLE_CPP}" "${ASSET_TABLE_BIN}"
  COMMAND "${VELTRIN_PACK_ASSETS}" "${VELTRIN_PAGE_DIST}" "${ASSET_TABLE_CPP}" "${ASSET_TABLE_BIN}"
  DEPENDS "${VELTRIN_PACK_ASSETS}" "${VELTRIN_PAGE_DIST}/.stamp"
  COMMENT "Packing the built page into the asset table"
  VERBATIM)

# The project's own code is held to the same warnings as on Linux; Brotli keeps its own.
set(VELTRIN_WARNINGS -Wall -Wextra -Wpedantic -Werror)

# Everything but the window: the shared rules and the Windows forms of the commands.
add_library(veltrin_core_win STATIC
  native/asset_table.cpp
  native/channel_message.cpp
  native/json_text.cpp
  native/command_line.cpp
  native/commands.cpp
  native/kept_events.cpp
  native/utf8.cpp
  native/window_title.cpp
  native/startup_file.cpp
  native/startup_file_win.cpp
  native/worker_pool.cpp
  native/files/wide_win.cpp
  native/files/system_error_win.cpp
  native/files/path_rules.cpp
  native/files/read_save_win.cpp
  native/files/list_dir_win.cpp
  native/files/list_order.cpp
  native/files/markdown_tree.cpp
  native/files/text_match.cpp
  native/files/unicode_chars_win.cpp
  native/files/folder_search.cpp
  native/files/path_ops_win.cpp
  native/files/path_moves.cpp
  native/files/file_identity_win.cpp
  native/files/image_type.cpp
  native/files/image_file_win.cpp
  native/platform_win/image_request.cpp
  native/files/directory_watch_win.cpp
  native/export/export_pandoc.cpp
  native/export/export_pandoc_win.cpp
  native/export/command_line_win.cpp
  native/recovery/recovery_store_win.cpp)
target_include_directories(veltrin_core_win PUBLIC "${CMAKE_SOURCE_DIR}")
target_compile_options(veltrin_core_win PRIVATE ${VELTRIN_WARNINGS})
target_link_libraries(veltrin_core_win PUBLIC nlohmann_json_headers brotlidec_win shell32 ole32)

add_executable(veltrin WIN32
  native/run_app.cpp
  native/second_launch.cpp
  native/platform_win/main_win.cpp
  native/platform_win/shell_win.cpp
  native/platform_win/single_instance.cpp
  native/platform_win/web_view_runtime.cpp
  native/platform_win/main_window.cpp
  native/platform_win/facilities_win.cpp
  native/platform_win/watches_win.cpp
  native/platform_win/web_view_guards.cpp
  "${CMAKE_BINARY_DIR}/generated/veltrin.rc"
  "${ASSET_TABLE_CPP}")
target_compile_options(veltrin PRIVATE ${VELTRIN_WARNINGS})
target_link_libraries(veltrin PRIVATE veltrin_core_win user32 gdi32 advapi32 shlwapi uuid)
set_source_files_properties("${ASSET_TABLE_CPP}" PROPERTIES OBJECT_DEPENDS "${ASSET_TABLE_BIN}")
# The program's icon, rendered from the desktop icon at the sizes Windows shows.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(IMAGEMAGICK_CONVERT convert REQUIRED)
set(VELTRIN_ICO "${CMAKE_BINARY_DIR}/generated/veltrin.ico")
set(VELTRIN_ICON_PNGS)
foreach(size 16 24 32 48 64)
  set(png "${CMAKE_BINARY_DIR}/generated/icon-${size}.png")
  add_custom_command(
    OUTPUT "${png}"
    COMMAND "${RSVG_CONVERT}" --width=${size} --height=${size} --format=png --output "${png}"
            "${CMAKE_SOURCE_DIR}/desktop/com.orvanta.veltrin.svg"
    DEPENDS "${CMAKE_SOURCE_DIR}/desktop/com.orvanta.veltrin.svg"
    VERBATIM)
  list(APPEND VELTRIN_ICON_PNGS "${png}")
endforeach()
add_custom_command(
  OUTPUT "${VELTRIN_ICO}"
  COMMAND "${IMAGEMAGICK_CONVERT}" ${VELTRIN_ICON_PNGS} "${VELTRIN_ICO}"
  DEPENDS ${VELTRIN_ICON_PNGS}
  COMMENT "Rendering the program's icon"
  VERBATIM)
configure_file(windows/veltrin.rc.in "${CMAKE_BINARY_DIR}/generated/veltrin.rc" @ONLY)
set_source_files_properties("${CMAKE_BINARY_DIR}/generated/veltrin.rc" PROPERTIES OBJECT_DEPENDS
                            "${CMAKE_SOURCE_DIR}/windows/veltrin.manifest;${VELTRIN_ICO}")

# GoogleTest from Debian's sources, built with the cross compiler.
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory("${VELTRIN_GOOGLETEST_SOURCE}" googletest EXCLUDE_FROM_ALL)

# The test tables that hold on both systems, and the Windows forms' own.
add_executable(veltrin-tests
  tests/native/asset_table_test.cpp
  tests/native/command_line_test.cpp
  tests/native/kept_events_test.cpp
  tests/native/path_rules_windows_test.cpp
  tests/native/utf8_test.cpp
  tests/windows/wide_test.cpp
  tests/windows/router_test.cpp
  tests/windows/startup_file_test.cpp
  tests/windows/system_error_test.cpp
  tests/windows/read_save_test.cpp
  tests/windows/list_dir_test.cpp
  tests/windows/path_ops_test.cpp
  tests/windows/export_pandoc_test.cpp
  tests/windows/workspace_test.cpp
  tests/windows/recovery_store_test.cpp
  tests/windows/directory_watch_test.cpp
  tests/windows/image_file_test.cpp)
target_compile_options(veltrin-tests PRIVATE ${VELTRIN_WARNINGS})
target_link_libraries(veltrin-tests PRIVATE veltrin_core_win brotlienc_win gtest_main)

# The converter the export tests start in place of Pandoc: it reports its arguments.
add_executable(fake-pandoc tests/windows/fake_pandoc.cpp)
target_compile_options(fake-pandoc PRIVATE ${VELTRIN_WARNINGS})
target_link_libraries(fake-pandoc PRIVATE shell32)
add_dependencies(veltrin-tests fake-pandoc)

# The running (or crashing) instance the recovery tests hold a lock with.
add_executable(recovery-holder tests/windows/recovery_holder.cpp)
target_compile_options(recovery-holder PRIVATE ${VELTRIN_WARNINGS})
target_link_libraries(recovery-holder PRIVATE veltrin_core_win)
add_dependencies(veltrin-tests recovery-holder)

# The stand-in for the runtime's EmbeddedBrowserWebView.dll that the start-up tests register.
add_library(stand-in-runtime SHARED tests/windows/stand_in_runtime.cpp)
set_target_properties(stand-in-runtime PROPERTIES PREFIX "" OUTPUT_NAME EmbeddedBrowserWebView)
target_compile_options(stand-in-runtime PRIVATE ${VELTRIN_WARNINGS})
target_include_directories(stand-in-runtime PRIVATE "${CMAKE_SOURCE_DIR}")
target_link_libraries(stand-in-runtime PRIVATE user32 ole32)
add_dependencies(veltrin-tests stand-in-runtime)
