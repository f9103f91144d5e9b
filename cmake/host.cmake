# Host libraries and the executable.
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
find_package(CURL REQUIRED)
find_package(Cups REQUIRED)

varu_area(varu_core DIRS src/lib LIBS nlohmann_json::nlohmann_json Threads::Threads)
varu_area(varu_platform DIRS src/platform src/platform/linux LIBS varu_core Cups::Cups)
varu_area(varu_devices DIRS src/printer src/serial src/scanner src/tef LIBS varu_core varu_platform)
varu_area(varu_sql DIRS src/sql LIBS varu_core varu_sqlite)
# Drives the SQL service from JSON lines for the page-side database contract tests.
add_executable(varu-sql-harness src/sql/harness/sql_harness_main.cpp)
target_link_libraries(varu-sql-harness PRIVATE varu_sql)
# The table of device command bodies handed to the dispatcher.
varu_area(varu_commands DIRS src/commands LIBS varu_core varu_devices)

set(VARU_TEST_LIBS varu_core varu_platform varu_devices varu_sql varu_commands)
