/* The code an editing session runs (start-up, the screens, every key, opening the
   file) laid out together ahead of the rest of the program's code (the script modes,
   the checks and listings of the save, the C++ runtime's error paths). The system
   brings a program's pages in by blocks of 64 kB or more around each page it touches,
   so code that runs scattered among code that does not costs whole blocks of memory.
   Added to the linker's own script (INSERT): whatever is not named here stays where
   the linker puts it. Cold parts of functions (.text.unlikely) stay with the rest.
   Tools that take source lines only from .text (valgrind) show the functions here
   without them; the sanitizer build, which has no such layout, shows them all. */
SECTIONS
{
  .text.editor : {
    *main.cpp.o(.text .text.[!u]*)
    *libkestrova_editor.a:*(.text .text.[!u]*)
    *libkestrova_terminal.a:*(.text .text.[!u]*)
    *libkestrova_platform.a:*(.text .text.[!u]*)
    *libkestrova_screen.a:*(.text .text.[!u]*)
    *libkestrova_widgets.a:*(.text .text.[!u]*)
    *libkestrova_files.a:file_name.cpp.o(.text .text.[!u]*)
    *libkestrova_files.a:file_io.cpp.o(.text .text.[!u]*)
    *libkestrova_files.a:file_save.cpp.o(.text .text.[!u]*)
    *libkestrova_files.a:temporary_files.cpp.o(.text .text.[!u]*)
    *libkestrova_format.a:line_reader.cpp.o(.text .text.[!u]*)
    *libkestrova_format.a:text.cpp.o(.text .text.[!u]*)
    *libkestrova_modes.a:modes.cpp.o(.text .text.[!u]*)
    EXCLUDE_FILE(*cp-demangle.o) *libstdc++.a:*(.text .text.[!u]*)
  }
}
INSERT BEFORE .text;
