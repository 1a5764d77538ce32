# Runs the include-direction check over IncludeDirections/, a small tree with upward includes
# planted among allowed ones: the check must fail and name exactly the planted ones.
#   cmake -DCHECK=<CheckIncludeDirections.cmake> -P CheckIncludeDirectionsTest.cmake
cmake_minimum_required(VERSION 3.25)

set(expected
  "Components/DirectShow/DS_Upward.h includes \"Source/Footage/SV_Snapshot.h\": directshow may not include base"
  "Player/SVP_Upward.cpp includes \"Source/Forms/Main/SV_Main.h\": programs may not include main_window"
  "Player/SVP_Upward.cpp includes \"Source/Startup/SV_KivoStartup.h\": programs may not include kivo"
  "Source/Controls/SV_Upward.cpp includes \"Source/Forms/Dialogs/SV_About.h\": controls may not include forms"
  "Source/Engine/SV_Upward.cpp includes \"Source/Controls/SV_Spin.h\": engine may not include controls"
  "Source/Forms/Shared/SV_Upward.h includes \"Source/Forms/Main/SV_Main.h\": forms may not include main_window"
  "Source/Media/Upward.cpp includes \"Source/Base/SV_Logger.h\": media may not include base"
  "Source/Startup/SV_Down.cpp includes \"Player/SVP_Main.h\": kivo may not include programs"
  "xuLib/Common/Upward.h includes \"xuLib/GUI/Common/FormsExt.h\": xulib may not include xulib_gui")

execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_CURRENT_LIST_DIR}/IncludeDirections -P ${CHECK}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with upward includes:\n${output}")
endif()
string(REGEX MATCHALL "[^\n]* may not include [^\n]*" reported "${output}")
if(NOT reported STREQUAL expected)
  list(JOIN expected "\n" expected_text)
  list(JOIN reported "\n" reported_text)
  message(FATAL_ERROR "expected the faults\n${expected_text}\nbut the check reported\n${reported_text}\n${output}")
endif()
