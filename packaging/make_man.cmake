# Writes a man page from its template and the program's own --help text, so
# the page lists exactly the options the program has.
#
# cmake -DPROGRAM=<binary> -DTEMPLATE=<x.1.in> -DOUTPUT=<x.1> -DVERSION=<v> -P make_man.cmake
execute_process(COMMAND "${PROGRAM}" --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help failed: ${rc}")
endif()
# The page has its own SYNOPSIS; the help's usage line would repeat it.
string(REGEX REPLACE "^Usage:[^\n]*\n\n?" "" help "${help}")
# roff: a backslash is written as \e, and a line may not start with a dot or quote.
string(REPLACE "\\" "\\e" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
string(REGEX REPLACE "\n$" "" help "${help}")
string(REPLACE "-" "\\-" help "${help}")
set(QRM_HELP "${help}")
set(QRM_VERSION "${VERSION}")
# Honours SOURCE_DATE_EPOCH, for reproducible packages.
string(TIMESTAMP QRM_MAN_DATE "%Y-%m-%d" UTC)
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
