/*
 * A small style sheet overrides the theme's minimum sizes and padding, and is handed to GTK once
 * per process.
 */
#include "deck_style.h"

#include <gtk/gtk.h>

namespace spoolwave {

namespace {

constexpr const char* kDeckCss = R"css(
button, button.toggle {
    min-height: 0;
    min-width: 0;
    padding: 0 2px;
}
toolbar {
    padding: 2px 0 3px 0;
}
toolbar toolitem {
    padding: 0;
    margin: 0;
}
scale {
    min-height: 0;
    min-width: 0;
    padding: 0 6px;
}
scale trough {
    min-height: 4px;
}
scale slider {
    min-height: 12px;
    min-width: 12px;
    margin: -5px;
}
)css";

}  // namespace

void applyDeckStyle() {
    static bool applied = false;
    if (applied)
        return;
    applied = true;
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, kDeckCss, -1, nullptr);
    // Application priority ranks above the theme's, so these rules win where both set a property.
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The screen keeps its own reference, so giving up this one leaves the style installed.
    g_object_unref(provider);
}

}  // namespace spoolwave
