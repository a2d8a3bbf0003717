# Copies SOURCE to TARGET unless TARGET exists: a settings file ships once and
# the settings the programs write into it afterwards are kept.
if(NOT EXISTS "${TARGET}")
  configure_file("${SOURCE}" "${TARGET}" COPYONLY)
endif()
