# Windows distribution: the per-user NSIS installer (packaging/windows/installer.nsi) made by
# Debian's makensis from the stripped program. pellora_windows_installer(<target> <program target>
# <settings document> [<folder>]) adds a target that writes <product>_<version>_x64-setup.exe into
# <folder> (default ${CMAKE_BINARY_DIR}/dist), named and versioned from the same document as the
# program.
if(NOT WIN32)
  return()
endif()
find_program(PELLORA_MAKENSIS makensis REQUIRED)
# The maker and copyright line of the installer's version block are the program's own.
execute_process(
  COMMAND ${Python3_EXECUTABLE} -c
          "import generate_windows_resources as r; print(r.MAKER); print(r.COPYRIGHT)"
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tools OUTPUT_VARIABLE PELLORA_MAKER_LINES
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" PELLORA_MAKER_LINES "${PELLORA_MAKER_LINES}")
list(GET PELLORA_MAKER_LINES 0 PELLORA_MAKER)
list(GET PELLORA_MAKER_LINES 1 PELLORA_COPYRIGHT)

function(pellora_windows_installer target program edition_file)
  file(READ ${edition_file} edition)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${edition_file})
  string(JSON product GET "${edition}" displayName)
  string(JSON version GET "${edition}" version)
  string(JSON identifier GET "${edition}" identifier)
  string(REGEX MATCH "^[0-9]+\\.[0-9]+\\.[0-9]+" core "${version}")
  set(out_dir ${CMAKE_BINARY_DIR}/dist)
  if(ARGC GREATER 3)
    set(out_dir ${ARGV3})
  endif()
  set(out ${out_dir}/${product}_${version}_x64-setup.exe)
  set(stage ${CMAKE_CURRENT_BINARY_DIR}/${target}-stage)
  set(nsi ${CMAKE_SOURCE_DIR}/packaging/windows/installer.nsi)
  set(icon ${CMAKE_SOURCE_DIR}/icons/orvane-direct/icon.ico)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage} ${out_dir}
    COMMAND ${CMAKE_STRIP} -o ${stage}/${product}.exe $<TARGET_FILE:${program}>
    COMMAND ${PELLORA_MAKENSIS} -V2 -INPUTCHARSET UTF8 -DPRODUCT=${product} -DVERSION=${version}
            -DVERSION_QUAD=${core}.0 -DPUBLISHER=${PELLORA_MAKER}
            -DCOPYRIGHT=${PELLORA_COPYRIGHT}
            -DIDENTIFIER=${identifier} -DEXE_NAME=${product}.exe -DEXE_FILE=${stage}/${product}.exe
            -DICON_FILE=${icon} -DOUT_FILE=${out} ${nsi}
    DEPENDS ${program} ${nsi} ${icon} ${edition_file}
    COMMENT "Writing the installer ${product}_${version}_x64-setup.exe"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${out})
  set_target_properties(${target} PROPERTIES PELLORA_INSTALLER_FILE ${out})
endfunction()

pellora_windows_installer(installer pellora ${PELLORA_EDITION})
