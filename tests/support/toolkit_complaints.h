// What the GUI toolkit wrote to a deck's stderr.
#pragma once

#include <sstream>
#include <string>

// The lines of stderrText that GTK, GDK, GLib, Pango or wxWidgets wrote.
inline std::string toolkitComplaints(const std::string& stderrText) {
    std::istringstream lines(stderrText);
    std::string line, found;
    while (std::getline(lines, line))
        for (const char* source : {"Gtk-", "Gdk-", "GLib", "Pango-", "wxWidgets", "(spoolwave:"})
            if (line.find(source) != std::string::npos) {
                found += line + "\n";
                break;
            }
    return found;
}
