# Writes the build's version into OUT_DIR: build_version.cpp (BuildVersion(),
# for every program) and update_program_mark.cpp (the mark only the update
# program carries, in a section of its own). The version is VERSION, with
# the git description of SOURCE_DIR when it is a git checkout. Run at every
# build; a file is rewritten only when its text changes, so nothing is
# rebuilt for a version that stayed.
set(text "${VERSION}")
find_program(GIT git)
if(GIT AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" describe --always --dirty --tags
                  OUTPUT_VARIABLE described RESULT_VARIABLE failed ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT failed AND described)
    set(text "${VERSION} (git ${described})")
  endif()
endif()

function(write_if_changed file content)
  if(EXISTS "${file}")
    file(READ "${file}" old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE "${file}" "${content}")
endfunction()

write_if_changed("${OUT_DIR}/build_version.cpp"
"// Generated at build time by cmake/build_version.cmake.
#include \"platform/build_version.h\"

namespace morv {
std::string_view BuildVersion() { return \"${text}\"; }
}  // namespace morv
")
write_if_changed("${OUT_DIR}/update_program_mark.cpp"
"// Generated at build time by cmake/build_version.cmake: the mark by which
// `morv pack` knows an update program of this build.
namespace morv {
[[gnu::used, gnu::section(\".morvupd\")]] extern const char kUpdateProgramMark[] = \"MORVUPD ${text}\";
}  // namespace morv
")
