# Runs the link of the check that no two libraries define one name differently on the objects of
# one control and holds its outcome against what the control expects (ctest calls this with -P).
#
#   -DLINK=<the check's command, "|" between words> -DOBJECTS=<objects, "|" between them>
#   -DEXPECT=fail|pass -DMESSAGE=<a regular expression the compiler's complaint must match>
#
# A control that must fail passes only when the command fails with the complaint named: a command
# that fails for any other reason (a missing object, a broken flag) is no proof of the check.
string(REPLACE "|" ";" link "${LINK}")
string(REPLACE "|" ";" objects "${OBJECTS}")
execute_process(COMMAND ${link} ${objects} -o /dev/null
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(said "${out}${err}")
if(EXPECT STREQUAL "fail")
  if(result EQUAL 0)
    message(FATAL_ERROR "The check let two different definitions pass:\n${said}")
  endif()
  if(NOT said MATCHES "${MESSAGE}")
    message(FATAL_ERROR "The check failed, but not on the difference (expected \"${MESSAGE}\"):\n${said}")
  endif()
  message(STATUS "The check failed as it must:\n${said}")
elseif(EXPECT STREQUAL "pass")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "The check failed on definitions it must let pass:\n${said}")
  endif()
else()
  message(FATAL_ERROR "EXPECT is fail or pass, not \"${EXPECT}\"")
endif()
