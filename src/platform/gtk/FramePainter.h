#pragma once
// Paints a skinned frame's parts with Cairo from a platform::FrameLook: the
// title bar (left, stretched middle and right sections), the caption, the
// title buttons in their three states, the border and the status strip.
//
// Pictures named by the look replace the drawn section or button; they are
// read when the look or the layout is set, at the size the layout gives the
// part they cover, and scaled to that part when drawn. A file is read only
// when it is a regular file within the bounds of platform/PictureBounds.h,
// and its picture decoded only when its dimensions are; a file several parts
// name is decoded once.

#include "platform/Skin.h"
#include "platform/gtk/GLibPtr.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <cairo.h>

#include <array>
#include <string>

namespace qvz::gtk {

// The tallest the caption's line of text may be in a title bar `barHeight`
// pixels high, whatever the text scale or the caption size asked for.
int captionLineLimit(int barHeight);

class FramePainter {
public:
    // Where the parts lie: the title sections' width, the buttons' size and
    // place. Pictures are read at these sizes, so a painter without a layout
    // draws from the colours alone.
    void setLayout(const platform::FrameLayout& layout);
    void setLook(const platform::FrameLook& look);
    // The screen's scale: on a scale-2 screen the title pictures' sharper
    // files are read where they exist.
    void setScale(int scale);
    const platform::FrameLook& look() const { return m_look; }

    // The whole window behind the frame's parts: the border colour, with the
    // client colour inside the border.
    void paintBackground(cairo_t* cr, int width, int height) const;
    // The title bar, including the top border, the sections and the caption
    // left of captionEnd. A maximised window's corners are square.
    void paintTitleBar(cairo_t* cr, int width, int height, const std::string& caption, int captionStart,
        int captionEnd, bool maximized) const;
    // `marksShown`: whether the pointer is over one of the close, maximise and
    // minimise buttons, which shows the marks of traffic-light buttons.
    void paintButton(cairo_t* cr, platform::TitleButton button, platform::ButtonState state, bool maximized,
        bool marksShown, int size) const;
    void paintStatusStrip(cairo_t* cr, int width, int height) const;

private:
    static double textScale();
    void loadPictures();
    GdkPixbuf* loadPictureForScale(const std::string& path, const std::string& path2x, int width, int height) const;
    void paintSections(cairo_t* cr, int width, int height) const;
    void paintTopBorder(cairo_t* cr, int width, int height, int cornerRadius) const;
    void paintCaption(cairo_t* cr, const std::string& caption, int captionStart, int captionEnd, int barHeight) const;
    void paintSectionPicture(cairo_t* cr, GdkPixbuf* picture, double x, double width, double height) const;

    platform::FrameLayout m_layout;
    platform::FrameLook m_look;
    int m_scale = 1;
    GObjectPtr<GdkPixbuf> m_left;
    GObjectPtr<GdkPixbuf> m_middle;
    GObjectPtr<GdkPixbuf> m_right;
    std::array<std::array<GObjectPtr<GdkPixbuf>, platform::kButtonStateCount>, platform::kTitleButtonCount> m_buttons;
};

}
