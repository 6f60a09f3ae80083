/*
 * Paints the loaded tape's waveform behind a GTK slider and keeps it in step with the thumb. The
 * constructor hooks three signals of the slider: its drawing leads to paint, a theme change to
 * invalidate, and a move of the thumb to a plain redraw. A new tape, mode or theme drops the two
 * cached bitmaps, and the next paint has makeBitmaps draw them again. Paint then copies one bitmap
 * up to the thumb's middle and the other from there on.
 */
#include "tape_waveform.h"

#include <gtk/gtk.h>
#include <wx/settings.h>
#include <wx/slider.h>

#include <algorithm>
#include <cmath>

namespace spoolwave {

namespace {

// Above the theme's own rules and the toolkit's background colour: the
// waveform's painter draws that colour itself, under the waveform.
constexpr const char* kNoBackgroundCss = "scale { background-color: transparent; background-image: none; }";

// Pixels kept free at the top and bottom of the white area.
constexpr int kEdge = 1;

struct Shade {
    double red, green, blue;
};

Shade shadeOf(const wxColour& colour) {
    return {colour.Red() / 255.0, colour.Green() / 255.0, colour.Blue() / 255.0};
}

// `share` of `to` over `from`.
Shade mix(const wxColour& from, const wxColour& to, double share) {
    // The bytes are widened to int before the subtraction, so a darker target gives a negative
    // step. From 255 towards 0 with a share of 0.2 gives 255 - 51 = 204, and 204 / 255 = 0.8 on
    // cairo's scale of 0 to 1.
    const auto channel = [share](unsigned char a, unsigned char b) { return (a + (b - a) * share) / 255.0; };
    return {channel(from.Red(), to.Red()), channel(from.Green(), to.Green()), channel(from.Blue(), to.Blue())};
}

// A waveform's two shades: its peaks, and the loudness inside them.
struct Shades {
    Shade peak;
    Shade loudness;
};

void fill(cairo_t* cr, const Shade& shade, double x, double y, double width, double height) {
    // Silent columns come here with no height and leave no trace.
    if (width <= 0 || height <= 0)
        return;
    cairo_set_source_rgb(cr, shade.red, shade.green, shade.blue);
    cairo_rectangle(cr, x, y, width, height);
    cairo_fill(cr);
}

// Pixels of `room` for a level on the samples' scale.
double pixels(int level, int room) { return std::round(std::min(1.0, std::abs(level) / 32768.0) * room); }

// The waveform in `shades` across `travel`: each column's highest sample
// upwards from the trough, its lowest downwards, its loudness both ways.
void drawWaveform(cairo_t* cr, const std::vector<audio::OverviewBucket>& columns, const GdkRectangle& travel,
                  int height, const Shades& shades) {
    // With a height of 40 and a travel that starts at y 12 and is 16 high, above and below both
    // come to 11 pixels.
    const int above = travel.y - kEdge;
    const int below = height - kEdge - (travel.y + travel.height);
    const int troughEnd = travel.y + travel.height;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const audio::OverviewBucket& c = columns[i];
        const double x = travel.x + static_cast<double>(i);
        const double up = c.max > 0 ? pixels(c.max, above) : 0;
        const double down = c.min < 0 ? pixels(c.min, below) : 0;
        // The loudness is held within the peak, so that the peak's own rectangle never gets a
        // negative height. With 11 pixels of room, a highest sample of 16384 gives 5.5, rounded to
        // 6, and a loudness of 8192 gives 2.75, rounded to 3: three pixels of loudness next to the
        // trough and three of peak beyond them.
        const double loudUp = std::min(up, pixels(c.rms, above));
        const double loudDown = std::min(down, pixels(c.rms, below));
        fill(cr, shades.peak, x, travel.y - up, 1, up - loudUp);
        fill(cr, shades.loudness, x, travel.y - loudUp, 1, loudUp);
        fill(cr, shades.loudness, x, troughEnd, 1, loudDown);
        fill(cr, shades.peak, x, troughEnd + loudDown, 1, down - loudDown);
    }
}

}  // namespace

// G_CALLBACK casts the handlers' types away, so the compiler cannot check them: a signature
// changed here must still match its GTK signal.
struct TapeWaveformSignals {
    static gboolean draw(GtkWidget*, cairo_t* cr, gpointer waveform) {
        static_cast<TapeWaveform*>(waveform)->paint(cr);
        return FALSE;  // GTK draws the trough and thumb over it
    }
    static void styleUpdated(GtkWidget*, gpointer waveform) { static_cast<TapeWaveform*>(waveform)->invalidate(); }
    // GTK repaints only where the thumb was and is; the shades change between.
    static void valueChanged(GtkRange* range, gpointer) { gtk_widget_queue_draw(GTK_WIDGET(range)); }
};

TapeWaveform::TapeWaveform(wxSlider& slider) : slider_(slider) {
    GtkWidget* widget = slider_.GetHandle();
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, kNoBackgroundCss, -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_USER);
    // The style context holds its own reference to the provider, so this one can go.
    g_object_unref(provider);
    drawHandler_ = g_signal_connect(widget, "draw", G_CALLBACK(&TapeWaveformSignals::draw), this);
    styleHandler_ = g_signal_connect(widget, "style-updated", G_CALLBACK(&TapeWaveformSignals::styleUpdated), this);
    valueHandler_ = g_signal_connect(widget, "value-changed", G_CALLBACK(&TapeWaveformSignals::valueChanged), this);
}

// The slider must still have its widget here. A handler left connected would be called with the
// address of a destroyed object.
TapeWaveform::~TapeWaveform() {
    GtkWidget* widget = slider_.GetHandle();
    g_signal_handler_disconnect(widget, drawHandler_);
    g_signal_handler_disconnect(widget, styleHandler_);
    g_signal_handler_disconnect(widget, valueHandler_);
    dropBitmaps();
}

void TapeWaveform::show(const audio::TapeOverview& overview) {
    // A copy is kept because TapeLoaded destroys the load it took the overview from when it
    // returns, while paints go on needing it.
    overview_ = overview;
    invalidate();
}

void TapeWaveform::setOnceMode(bool once) {
    if (once == once_)
        return;
    once_ = once;
    invalidate();
}

void TapeWaveform::invalidate() {
    dropBitmaps();
    gtk_widget_queue_draw(slider_.GetHandle());
}

void TapeWaveform::dropBitmaps() {
    if (played_ != nullptr)
        cairo_surface_destroy(played_);
    if (ahead_ != nullptr)
        cairo_surface_destroy(ahead_);
    played_ = nullptr;
    ahead_ = nullptr;
}

// Only the sizes are compared. A change of tape, mode or theme goes through invalidate instead,
// which leaves played_ null.
bool TapeWaveform::bitmapsFit(int width, int height, int scale) const {
    return played_ != nullptr && madeWidth_ == width && madeHeight_ == height && madeScale_ == scale;
}

void TapeWaveform::paint(cairo_t* cr) {
    GtkWidget* widget = slider_.GetHandle();
    const int width = gtk_widget_get_allocated_width(widget);
    const int height = gtk_widget_get_allocated_height(widget);
    fill(cr, shadeOf(slider_.GetBackgroundColour()), 0, 0, width, height);
    if (overview_.buckets.empty())
        return;
    const int scale = gtk_widget_get_scale_factor(widget);
    if (!bitmapsFit(width, height, scale))
        makeBitmaps(width, height, scale);
    // makeBitmaps leaves no bitmaps while the widget has no window or no area.
    if (played_ == nullptr)
        return;
    int thumbStart = 0;
    int thumbEnd = 0;
    gtk_range_get_slider_range(GTK_RANGE(widget), &thumbStart, &thumbEnd);
    const double thumb = (thumbStart + thumbEnd) / 2.0;
    // Each clip sits between a save and a restore: a second clip on top of the first would be cut
    // down to their overlap, which is empty. For a thumb from 40 to 60 the two parts meet at 50.
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, thumb, height);
    cairo_clip(cr);
    cairo_set_source_surface(cr, played_, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_save(cr);
    cairo_rectangle(cr, thumb, 0, width - thumb, height);
    cairo_clip(cr);
    cairo_set_source_surface(cr, ahead_, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
}

void TapeWaveform::makeBitmaps(int width, int height, int scale) {
    dropBitmaps();
    GtkWidget* widget = slider_.GetHandle();
    GdkWindow* window = gtk_widget_get_window(widget);
    if (window == nullptr || width <= 0 || height <= 0)
        return;
    GdkRectangle travel{};
    gtk_range_get_range_rect(GTK_RANGE(widget), &travel);
    const std::vector<audio::OverviewBucket> columns = audio::overviewColumns(overview_, travel.width);

    const wxColour background = slider_.GetBackgroundColour();
    const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
    const Shades playedShades{mix(background, highlight, 0.35), mix(background, highlight, 0.7)};
    const Shades aheadShades{mix(background, text, 0.2), mix(background, text, 0.4)};
    const Shade mark = mix(background, text, 0.75);

    // Both bitmaps get the same columns and marks and differ only in their shades, so the waveform
    // runs on unbroken wherever the thumb splits it.
    for (auto [surface, shades] : {std::pair{&played_, playedShades}, std::pair{&ahead_, aheadShades}}) {
        *surface = gdk_window_create_similar_image_surface(window, CAIRO_FORMAT_ARGB32, width, height, scale);
        cairo_t* cr = cairo_create(*surface);
        drawWaveform(cr, columns, travel, height, shades);
        fill(cr, mark, travel.x, kEdge, 1, height - 2 * kEdge);
        if (once_)
            fill(cr, mark, travel.x + travel.width - 1, kEdge, 1, height - 2 * kEdge);
        cairo_destroy(cr);
    }
    madeWidth_ = width;
    madeHeight_ = height;
    madeScale_ = scale;
}

}  // namespace spoolwave
