#pragma once

// Memory that the GUI and desktop libraries keep for the life of the process (type caches, font
// configuration, the D-Bus connection, the names Xlib hands out for Unicode keysyms): they never
// free it, so the leak checker is told to let
// it be. Include this in exactly one file of a test program that uses GTK.

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n"
           "leak:libgtk-3.so\n"
           "leak:libgdk-3.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libgio-2.0.so\n"
           "leak:libpango-1.0.so\n"
           "leak:libpangoft2-1.0.so\n"
           "leak:libpangocairo-1.0.so\n"
           "leak:libharfbuzz.so\n"
           "leak:libatk-bridge-2.0.so\n"
           "leak:libatspi.so\n"
           "leak:libgdk_pixbuf-2.0.so\n"
           "leak:librsvg-2.so\n"
           "leak:XKeysymToString\n";
}
