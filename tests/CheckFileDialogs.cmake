# Fails when a file under src other than the file-dialog factory makes a file dialog, a file-system
# model, an icon provider or a print dialog itself: those made elsewhere read the files they list.
include(${CMAKE_CURRENT_LIST_DIR}/SourceLines.cmake)
set(pattern "QFileDialog::get|QFileDialog[ \t]+[A-Za-z_]|new[ \t]+QFileDialog|QFileSystemModel|FileIconProvider|setIconProvider|QPrintDialog[ \t]+[A-Za-z_]|new[ \t]+QPrintDialog|QPrintPreviewDialog")
qv_source_lines_matching("${SOURCE_DIR}" "${pattern}" "${SOURCE_DIR}/gui/shell/FileDialogs.cpp" offenders count)
if(offenders)
    string(REPLACE ";" "\n" text "${offenders}")
    message(FATAL_ERROR "File dialogs made outside gui/shell/FileDialogs.cpp:\n${text}")
endif()
