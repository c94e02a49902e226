# The program is built folder by folder: each folder of src/ is a library that
# links only the folders it may use, so that what the program decides stays
# above the platform's interfaces and the backends stay below them.
#
#   qvz_folder(<target> <folder> [USES <targets>...] [LIBRARIES <libraries>...])
#
# makes the static library <target> for src/<folder> (whose CMakeLists.txt
# adds its sources to it) and links it PUBLIC with the folder libraries it USES
# and the outside LIBRARIES it needs. Each folder library is also linked whole
# into an executable of its own, <target>_alone, with nothing but what it
# declares: a call from one folder into another it does not use fails the
# build there, at link time. The folders each may use are written to
# folder-rules.txt in the build folder, where the include-direction test reads
# them to check every #include as well (a header-only use does not link).

set(QVZ_FOLDER_RULES ${CMAKE_BINARY_DIR}/folder-rules.txt)
file(WRITE ${QVZ_FOLDER_RULES} "")
set(QVZ_ALONE_MAIN ${CMAKE_CURRENT_LIST_DIR}/alone-main.cpp)

# The folder of a target made by qvz_folder() or qvz_interface_folder().
function(qvz_folder_of target out)
  get_property(folder GLOBAL PROPERTY QVZ_FOLDER_OF_${target})
  if(NOT folder)
    message(FATAL_ERROR "${target} is no folder library of the program")
  endif()
  set(${out} ${folder} PARENT_SCOPE)
endfunction()

function(qvz_record_rule kind name)
  set(folders)
  foreach(used IN LISTS ARGN)
    qvz_folder_of(${used} folder)
    list(APPEND folders ${folder})
  endforeach()
  list(JOIN folders " " line)
  file(APPEND ${QVZ_FOLDER_RULES} "${kind} ${name}: ${line}\n")
endfunction()

# A folder of headers only: the platform's interfaces.
function(qvz_interface_folder target folder)
  add_library(${target} INTERFACE)
  target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
  set_property(GLOBAL PROPERTY QVZ_FOLDER_OF_${target} ${folder})
  qvz_record_rule(folder ${folder})
endfunction()

function(qvz_folder target folder)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "" "USES;LIBRARIES")
  add_library(${target} STATIC)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_USES} ${ARG_LIBRARIES})
  set_property(GLOBAL PROPERTY QVZ_FOLDER_OF_${target} ${folder})
  qvz_record_rule(folder ${folder} ${ARG_USES})
  add_executable(${target}_alone ${QVZ_ALONE_MAIN})
  target_link_libraries(${target}_alone PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}>")
endfunction()

# A program's own source file (its main), which may use the folders it names.
function(qvz_program_file file)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "USES")
  qvz_record_rule(file ${file} ${ARG_USES})
endfunction()
