# Only src/platform/ talks to the operating system and the window toolkit: every
# other source file of the host is checked for an #include of a GTK, GDK, WebKit,
# GLib/GIO, libsoup or POSIX header.
#   cmake -DSOURCE=<source folder> -P platform_includes.cmake
set(forbidden
  "gtk/" "gdk/" "gdk-pixbuf/" "webkit2/" "webkit/" "jsc/" "JavaScriptCore/" "glib" "gio/" "gobject/" "libsoup/"
  "unistd\\.h" "fcntl\\.h" "poll\\.h" "termios\\.h" "pthread\\.h" "dlfcn\\.h" "signal\\.h" "pwd\\.h" "grp\\.h"
  "dirent\\.h" "spawn\\.h" "netdb\\.h" "semaphore\\.h" "syslog\\.h" "libgen\\.h" "sys/" "netinet/" "arpa/" "linux/")
list(JOIN forbidden "|" alternatives)
set(pattern "^[ \t]*#[ \t]*include[ \t]*[<\"](${alternatives})")

file(GLOB_RECURSE sources ${SOURCE}/src/*.cpp ${SOURCE}/src/*.h ${SOURCE}/src/*.hpp)
set(checked 0)
set(findings "")
foreach(source IN LISTS sources)
  file(RELATIVE_PATH relative ${SOURCE} ${source})
  if(relative MATCHES "^src/platform/")
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(line MATCHES "${pattern}")
      string(APPEND findings "\n  ${relative}: ${line}")
    endif()
  endforeach()
endforeach()
if(checked EQUAL 0)
  message(FATAL_ERROR "no source outside src/platform/ found under ${SOURCE}/src")
endif()
if(findings)
  message(FATAL_ERROR "system or toolkit headers outside src/platform/:${findings}")
endif()
