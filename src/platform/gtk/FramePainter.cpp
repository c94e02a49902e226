#include "platform/gtk/FramePainter.h"

#include "platform/PictureBounds.h"
#include "platform/gtk/PosixFileSystem.h"

#include <gdk/gdk.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>

namespace qvz::gtk {

namespace {

using platform::ButtonShape;
using platform::ButtonState;
using platform::ButtonSymbols;
using platform::Colour;
using platform::TitleButton;
using platform::TitleFinish;

void setColour(cairo_t* cr, Colour colour, double alphaScale = 1.0)
{
    cairo_set_source_rgba(cr, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0,
        colour.alpha / 255.0 * alphaScale);
}

// Moves a colour towards white (amount > 0) or black (amount < 0).
Colour shade(Colour colour, double amount)
{
    auto channel = [amount](uint8_t value) {
        double target = amount > 0 ? 255.0 : 0.0;
        return static_cast<uint8_t>(std::lround(value + (target - value) * std::fabs(amount)));
    };
    return { channel(colour.red), channel(colour.green), channel(colour.blue), colour.alpha };
}

void addStop(cairo_pattern_t* pattern, double offset, Colour colour, double alpha = 1.0)
{
    cairo_pattern_add_color_stop_rgba(pattern, offset, colour.red / 255.0, colour.green / 255.0,
        colour.blue / 255.0, colour.alpha / 255.0 * alpha);
}

void roundedRectangle(cairo_t* cr, double x, double y, double width, double height, double radius)
{
    radius = std::min({ radius, width / 2, height / 2 });
    if (radius <= 0) {
        cairo_rectangle(cr, x, y, width, height);
        return;
    }
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + width - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + width - radius, y + height - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + height - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// Only the top corners are rounded: the bar sits on the rest of the frame.
void topRoundedRectangle(cairo_t* cr, double width, double height, double radius)
{
    radius = std::min({ radius, width / 2, height });
    cairo_new_sub_path(cr);
    cairo_move_to(cr, 0, height);
    cairo_line_to(cr, 0, radius);
    if (radius > 0)
        cairo_arc(cr, radius, radius, radius, M_PI, 3 * M_PI / 2);
    cairo_line_to(cr, width - radius, 0);
    if (radius > 0)
        cairo_arc(cr, width - radius, radius, radius, -M_PI / 2, 0);
    cairo_line_to(cr, width, height);
    cairo_close_path(cr);
}

// The size a picture is decoded at: the part's, as gdk-pixbuf's loaders
// scale it while decoding.
struct DecodeSize {
    int width;
    int height;
};

// Asks for the part's size once the picture's header is read, or refuses one
// whose dimensions pass the pixel bound: a size of nothing stops gdk-pixbuf's
// loaders before they make room for the pixels.
void chooseDecodeSize(GdkPixbufLoader* loader, int width, int height, gpointer data)
{
    auto* size = static_cast<DecodeSize*>(data);
    if (int64_t { width } * height > platform::kMaxFramePicturePixels)
        gdk_pixbuf_loader_set_size(loader, 0, 0);
    else
        gdk_pixbuf_loader_set_size(loader, size->width, size->height);
}

GdkPixbuf* decodePicture(const std::string& bytes, int width, int height)
{
    DecodeSize size { width, height };
    GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(chooseDecodeSize), &size);
    // Fed a piece at a time, so a picture refused in its header costs no more
    // than its first piece.
    constexpr size_t kPiece = 16384;
    bool good = true;
    for (size_t offset = 0; good && offset < bytes.size(); offset += kPiece) {
        GError* error = nullptr;
        good = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()) + offset,
            std::min(kPiece, bytes.size() - offset), &error);
        GErrorPtr owned(error);
    }
    GError* error = nullptr;
    good = gdk_pixbuf_loader_close(loader.get(), &error) && good;
    GErrorPtr owned(error);
    GdkPixbuf* picture = good ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
    return picture ? static_cast<GdkPixbuf*>(g_object_ref(picture)) : nullptr;
}

GdkPixbuf* loadPicture(const std::string& path, int width, int height)
{
    // Without a layout there is nothing to read the picture for.
    if (path.empty() || width <= 0 || height <= 0)
        return nullptr;
    // Read as every file of the menu is read: only a regular file, never
    // waiting on a FIFO or a device, and never more than the byte bound.
    PosixFileSystem files;
    std::optional<std::string> bytes = platform::readFileHead(files, path, platform::kMaxFramePictureBytes + 1);
    // A picture that cannot be read is drawn from the colours: the theme file
    // is the menu author's, and a broken picture must not stop the menu.
    if (!bytes || bytes->size() > platform::kMaxFramePictureBytes)
        return nullptr;
    return decodePicture(*bytes, width, height);
}

void paintFinish(cairo_t* cr, const platform::FrameLook& look, int width, int height)
{
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 0, height);
    addStop(gradient, 0, look.titleTop);
    addStop(gradient, 1, look.titleFinish == TitleFinish::Flat ? look.titleTop : look.titleBottom);
    cairo_set_source(cr, gradient);
    cairo_paint(cr);
    cairo_pattern_destroy(gradient);

    switch (look.titleFinish) {
    case TitleFinish::Flat:
    case TitleFinish::Gradient:
        break;
    case TitleFinish::Brushed: {
        // Streaks of varying strength, from a fixed sequence so that every
        // run paints the same picture.
        unsigned seed = 12345;
        cairo_set_line_width(cr, 1);
        for (int y = 0; y < height; ++y) {
            seed = seed * 1103515245u + 12345u;
            double strength = ((seed >> 16) % 100) / 100.0;
            setColour(cr, strength > 0.5 ? Colour { 255, 255, 255, 255 } : Colour { 0, 0, 0, 255 },
                0.04 + 0.10 * std::fabs(strength - 0.5));
            cairo_move_to(cr, 0, y + 0.5);
            cairo_line_to(cr, width, y + 0.5);
            cairo_stroke(cr);
        }
        break;
    }
    case TitleFinish::Glossy: {
        cairo_pattern_t* shine = cairo_pattern_create_linear(0, 0, 0, height / 2.0);
        cairo_pattern_add_color_stop_rgba(shine, 0, 1, 1, 1, 0.75);
        cairo_pattern_add_color_stop_rgba(shine, 1, 1, 1, 1, 0.15);
        cairo_set_source(cr, shine);
        roundedRectangle(cr, 2, 1, width - 4, height / 2.0, 6);
        cairo_fill(cr);
        cairo_pattern_destroy(shine);
        break;
    }
    case TitleFinish::Organic: {
        Colour bubble = shade(look.titleTop, 0.35);
        for (int x = 40, index = 0; x < width + 20; x += 53, ++index) {
            double radius = 8 + (index * 7) % 11;
            setColour(cr, bubble, 0.35);
            cairo_arc(cr, x, height * (index % 2 ? 0.75 : 0.3), radius, 0, 2 * M_PI);
            cairo_fill(cr);
        }
        // A soft wave along the bar's lower edge.
        setColour(cr, shade(look.titleBottom, -0.25), 0.6);
        cairo_move_to(cr, 0, height);
        for (int x = 0; x <= width; x += 4)
            cairo_line_to(cr, x, height - 4 - 2.5 * std::sin(x / 18.0));
        cairo_line_to(cr, width, height);
        cairo_close_path(cr);
        cairo_fill(cr);
        break;
    }
    }
}

// The drawn end sections: a light cap and a dark one, so the three sections
// read as parts of one bar.
void paintSectionAccent(cairo_t* cr, const platform::FrameLook& look, double x, double width, double height, bool leftEnd)
{
    cairo_pattern_t* accent = cairo_pattern_create_linear(x, 0, x + width, 0);
    Colour edge = shade(look.titleTop, 0.3);
    addStop(accent, leftEnd ? 0 : 1, edge, 0.45);
    addStop(accent, leftEnd ? 1 : 0, edge, 0.0);
    cairo_set_source(cr, accent);
    cairo_rectangle(cr, x, 0, width, height);
    cairo_fill(cr);
    cairo_pattern_destroy(accent);
}

void paintSymbol(cairo_t* cr, TitleButton button, bool maximized, double size)
{
    double a = size * 0.3;
    double b = size * 0.7;
    cairo_set_line_width(cr, std::max(1.5, size / 10));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    switch (button) {
    case TitleButton::ControlBox:
        for (int row = 0; row < 3; ++row) {
            double y = size * (0.35 + 0.15 * row);
            cairo_move_to(cr, a, y);
            cairo_line_to(cr, b, y);
        }
        break;
    case TitleButton::Close:
        cairo_move_to(cr, a, a);
        cairo_line_to(cr, b, b);
        cairo_move_to(cr, b, a);
        cairo_line_to(cr, a, b);
        break;
    case TitleButton::Maximize:
        if (maximized) {
            cairo_rectangle(cr, a, a + 2, b - a - 2, b - a - 2);
            cairo_move_to(cr, a + 2, a + 2);
            cairo_line_to(cr, a + 2, a);
            cairo_line_to(cr, b, a);
            cairo_line_to(cr, b, b - 2);
            cairo_line_to(cr, b - 2, b - 2);
        } else {
            cairo_rectangle(cr, a, a, b - a, b - a);
        }
        break;
    case TitleButton::Minimize:
        cairo_move_to(cr, a, b);
        cairo_line_to(cr, b, b);
        break;
    }
    cairo_stroke(cr);
}

// The small marks of traffic-light buttons, in a dark shade of the button's
// own colour: a cross, a minus and a plus. The window-menu button keeps its
// lines, drawn finer.
void paintMark(cairo_t* cr, TitleButton button, Colour face, Colour lines, double size)
{
    double low = size * 0.34;
    double high = size * 0.66;
    double middle = size / 2.0;
    cairo_set_line_width(cr, std::max(1.2, size / 13));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    setColour(cr, button == TitleButton::ControlBox ? lines : shade(face, -0.6));
    switch (button) {
    case TitleButton::ControlBox:
        for (int row = 0; row < 3; ++row) {
            double y = size * (0.38 + 0.12 * row);
            cairo_move_to(cr, size * 0.34, y);
            cairo_line_to(cr, size * 0.66, y);
        }
        break;
    case TitleButton::Close:
        cairo_move_to(cr, low, low);
        cairo_line_to(cr, high, high);
        cairo_move_to(cr, high, low);
        cairo_line_to(cr, low, high);
        break;
    case TitleButton::Maximize:
        cairo_move_to(cr, middle, low - 0.5);
        cairo_line_to(cr, middle, high + 0.5);
        [[fallthrough]];
    case TitleButton::Minimize:
        cairo_move_to(cr, low - 0.5, middle);
        cairo_line_to(cr, high + 0.5, middle);
        break;
    }
    cairo_stroke(cr);
}

}

double FramePainter::textScale()
{
    // The caption's size is given in pixels at the usual 96 dots an inch; a
    // screen set to a larger text size (GDK_DPI_SCALE, the desktop's text
    // scaling) grows it as it grows every other text.
    GdkScreen* screen = gdk_screen_get_default();
    double resolution = screen ? gdk_screen_get_resolution(screen) : -1;
    return resolution > 0 ? resolution / 96.0 : 1.0;
}

void FramePainter::setLayout(const platform::FrameLayout& layout)
{
    if (layout == m_layout)
        return;
    m_layout = layout;
    loadPictures();
}

void FramePainter::setLook(const platform::FrameLook& look)
{
    m_look = look;
    loadPictures();
}

void FramePainter::setScale(int scale)
{
    scale = std::max(scale, 1);
    if (scale == m_scale)
        return;
    m_scale = scale;
    loadPictures();
}

GdkPixbuf* FramePainter::loadPictureForScale(
    const std::string& path, const std::string& path2x, int width, int height) const
{
    // The sharper file is read at the screen's resolution; painting scales it
    // down to the part it covers, which puts each of its pixels on one pixel
    // of the screen. Without it the ordinary picture serves as on any screen.
    if (m_scale >= 2) {
        if (GdkPixbuf* sharp = loadPicture(path2x, width * m_scale, height * m_scale))
            return sharp;
    }
    return loadPicture(path, width, height);
}

void FramePainter::loadPictures()
{
    // The title pictures are read at the sizes of the parts they cover,
    // whatever size their files have. A theme may name one file for many
    // parts; it is read and decoded once for each size.
    std::map<std::tuple<std::string, std::string, int, int>, GdkPixbuf*> loaded;
    auto load = [&](const std::string& path, const std::string& path2x, int width, int height) -> GdkPixbuf* {
        auto [known, added] = loaded.try_emplace({ path, path2x, width, height }, nullptr);
        if (added)
            known->second = loadPictureForScale(path, path2x, width, height);
        return known->second ? static_cast<GdkPixbuf*>(g_object_ref(known->second)) : nullptr;
    };
    const auto& pictures = m_look.pictures;
    int sectionWidth = m_layout.sectionWidth;
    int barHeight = m_layout.titleBarHeight;
    m_left.reset(load(pictures.left, pictures.left2x, sectionWidth, barHeight));
    m_middle.reset(load(pictures.middle, pictures.middle2x, sectionWidth, barHeight));
    m_right.reset(load(pictures.right, pictures.right2x, sectionWidth, barHeight));
    for (size_t button = 0; button < m_buttons.size(); ++button) {
        for (size_t state = 0; state < m_buttons[button].size(); ++state)
            m_buttons[button][state].reset(load(pictures.buttons[button][state], pictures.buttons2x[button][state],
                m_layout.buttonSize, m_layout.buttonSize));
    }
    for (auto& [key, picture] : loaded) {
        if (picture)
            g_object_unref(picture);
    }
}

void FramePainter::paintBackground(cairo_t* cr, int width, int height) const
{
    setColour(cr, m_look.border);
    cairo_paint(cr);
    double inset = m_look.borderWidth;
    setColour(cr, m_look.face);
    cairo_rectangle(cr, inset, 0, width - 2 * inset, height - inset);
    cairo_fill(cr);
}

void FramePainter::paintSectionPicture(cairo_t* cr, GdkPixbuf* picture, double x, double width, double height) const
{
    cairo_save(cr);
    cairo_rectangle(cr, x, 0, width, height);
    cairo_clip(cr);
    cairo_translate(cr, x, 0);
    cairo_scale(cr, width / gdk_pixbuf_get_width(picture), height / gdk_pixbuf_get_height(picture));
    gdk_cairo_set_source_pixbuf(cr, picture, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
}

void FramePainter::paintTitleBar(cairo_t* cr, int width, int height, const std::string& caption, int captionStart,
    int captionEnd, bool maximized) const
{
    // Outside the rounded corners the window shows the border colour. A
    // maximised window meets the screen's edges, and its corners are square.
    int cornerRadius = maximized ? 0 : m_look.cornerRadius;
    setColour(cr, m_look.border);
    cairo_paint(cr);

    cairo_save(cr);
    topRoundedRectangle(cr, width, height, cornerRadius);
    cairo_clip(cr);
    paintFinish(cr, m_look, width, height);
    paintSections(cr, width, height);
    // The bar's lower edge.
    setColour(cr, shade(m_look.titleBottom, -0.3));
    cairo_rectangle(cr, 0, height - 1, width, 1);
    cairo_fill(cr);
    cairo_restore(cr);

    paintTopBorder(cr, width, height, cornerRadius);
    paintCaption(cr, caption, captionStart, captionEnd, height);
}

void FramePainter::paintSections(cairo_t* cr, int width, int height) const
{
    double section = std::min(static_cast<double>(m_layout.sectionWidth), width / 2.0);
    double middleWidth = std::max(0.0, width - 2 * section);
    if (m_left)
        paintSectionPicture(cr, m_left.get(), 0, section, height);
    else
        paintSectionAccent(cr, m_look, 0, section, height, true);
    if (m_middle && middleWidth > 0)
        paintSectionPicture(cr, m_middle.get(), section, middleWidth, height);
    if (m_right)
        paintSectionPicture(cr, m_right.get(), width - section, section, height);
    else
        paintSectionAccent(cr, m_look, width - section, section, height, false);
}

void FramePainter::paintTopBorder(cairo_t* cr, int width, int height, int cornerRadius) const
{
    if (m_look.borderWidth <= 0)
        return;
    double half = m_look.borderWidth / 2.0;
    cairo_save(cr);
    cairo_translate(cr, half, half);
    topRoundedRectangle(cr, width - m_look.borderWidth, height, cornerRadius);
    cairo_restore(cr);
    setColour(cr, m_look.border);
    cairo_set_line_width(cr, m_look.borderWidth);
    cairo_stroke(cr);
}

void FramePainter::paintCaption(cairo_t* cr, const std::string& caption, int captionStart, int captionEnd,
    int barHeight) const
{
    if (caption.empty() || captionEnd <= captionStart)
        return;
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_new();
    std::string families = m_look.captionFont.empty() ? std::string("Sans") : m_look.captionFont + ",Sans";
    pango_font_description_set_family(font, families.c_str());
    pango_font_description_set_weight(font, m_look.captionBold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_text(layout, caption.c_str(), -1);
    pango_layout_set_width(layout, (captionEnd - captionStart) * PANGO_SCALE);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    // The caption grows with the screen's text size, but its line never
    // takes more than a little over half the bar: a larger text scale, or a
    // theme's large caption, would crowd the bar's edges and the buttons.
    // Past that height the font is made smaller until the line fits.
    double pixelSize = m_look.captionPixelHeight * textScale();
    int textWidth = 0;
    int textHeight = 0;
    const int tallest = captionLineLimit(barHeight);
    for (int attempt = 0; attempt < 4; ++attempt) {
        pango_font_description_set_absolute_size(font, pixelSize * PANGO_SCALE);
        pango_layout_set_font_description(layout, font);
        pango_layout_get_pixel_size(layout, &textWidth, &textHeight);
        if (textHeight <= tallest || pixelSize <= 1)
            break;
        pixelSize = std::max(1.0, pixelSize * tallest / textHeight - 0.25);
    }
    pango_font_description_free(font);
    // The caption is centred on the bar above its one-pixel lower edge, as
    // the buttons are; whole pixels keep the glyphs' edges crisp.
    double y = std::floor((barHeight - 1 - textHeight) / 2.0);
    setColour(cr, m_look.captionColour);
    cairo_move_to(cr, captionStart, y);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

int captionLineLimit(int barHeight)
{
    return std::max(1, static_cast<int>((barHeight - 1) * 0.55));
}

void FramePainter::paintButton(cairo_t* cr, TitleButton button, ButtonState state, bool maximized, bool marksShown,
    int size) const
{
    auto buttonIndex = static_cast<size_t>(button);
    if (GdkPixbuf* picture = m_buttons[buttonIndex][static_cast<size_t>(state)].get()) {
        cairo_save(cr);
        cairo_scale(cr, static_cast<double>(size) / gdk_pixbuf_get_width(picture),
            static_cast<double>(size) / gdk_pixbuf_get_height(picture));
        gdk_cairo_set_source_pixbuf(cr, picture, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        return;
    }

    Colour face = m_look.buttonFace;
    if (button == TitleButton::Close)
        face = m_look.closeFace;
    else if (button == TitleButton::Maximize)
        face = m_look.maximizeFace;
    else if (button == TitleButton::Minimize)
        face = m_look.minimizeFace;
    if (state == ButtonState::Hover)
        face = shade(face, 0.35);
    else if (state == ButtonState::Pressed)
        face = shade(face, -0.35);

    double inset = 0.5;
    double extent = size - 1.0;
    switch (m_look.buttonShape) {
    case ButtonShape::Square:
        cairo_rectangle(cr, inset, inset, extent, extent);
        break;
    case ButtonShape::Rounded:
        roundedRectangle(cr, inset, inset, extent, extent, 4);
        break;
    case ButtonShape::Round:
        cairo_arc(cr, size / 2.0, size / 2.0, extent / 2.0 - 1, 0, 2 * M_PI);
        break;
    }
    cairo_pattern_t* body = cairo_pattern_create_linear(0, 0, 0, size);
    addStop(body, 0, shade(face, 0.25));
    addStop(body, 1, face);
    cairo_set_source(cr, body);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(body);
    setColour(cr, shade(face, -0.4));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);

    cairo_save(cr);
    if (m_look.buttonSymbols == ButtonSymbols::TrafficLight) {
        // The marks show together while the pointer is over the three
        // coloured buttons, as they do on the buttons this style takes after.
        if (button == TitleButton::ControlBox || marksShown)
            paintMark(cr, button, face, m_look.buttonSymbol, size);
    } else {
        if (state == ButtonState::Pressed)
            cairo_translate(cr, 1, 1);
        setColour(cr, m_look.buttonSymbol);
        paintSymbol(cr, button, maximized, size);
    }
    cairo_restore(cr);
}

void FramePainter::paintStatusStrip(cairo_t* cr, int width, int height) const
{
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 0, height);
    addStop(gradient, 0, shade(m_look.statusFace, 0.4));
    addStop(gradient, 1, m_look.statusFace);
    cairo_set_source(cr, gradient);
    cairo_paint(cr);
    cairo_pattern_destroy(gradient);
    setColour(cr, m_look.statusLine);
    cairo_rectangle(cr, 0, 0, width, 2);
    cairo_fill(cr);
}

}
