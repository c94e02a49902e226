#include "platform/gtk/GtkWindowIcon.h"

#include <gtk/gtk.h>

namespace qvz::gtk {

namespace {

void freePixels(guchar* pixels, gpointer)
{
    g_free(pixels);
}

// A pixbuf over a copy of the picture in GdkPixbuf's byte order (R, G, B, A,
// not premultiplied); the caller owns the reference.
GdkPixbuf* pixbufFor(const platform::IconImage& image)
{
    const int stride = image.width * 4;
    auto* bytes = static_cast<guchar*>(g_malloc(static_cast<gsize>(stride) * static_cast<gsize>(image.height)));
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        uint32_t pixel = image.pixels[i];
        bytes[4 * i] = static_cast<guchar>(pixel >> 16);
        bytes[4 * i + 1] = static_cast<guchar>(pixel >> 8);
        bytes[4 * i + 2] = static_cast<guchar>(pixel);
        bytes[4 * i + 3] = static_cast<guchar>(pixel >> 24);
    }
    return gdk_pixbuf_new_from_data(bytes, GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height, stride, freePixels,
        nullptr);
}

}

void setDefaultWindowIcon(const std::vector<platform::IconImage>& sizes)
{
    GList* list = nullptr;
    for (const platform::IconImage& image : sizes) {
        if (image.width > 0 && image.height > 0
            && image.pixels.size() == static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
            list = g_list_append(list, pixbufFor(image));
    }
    // GTK keeps its own references to the pixbufs.
    gtk_window_set_default_icon_list(list);
    g_list_free_full(list, g_object_unref);
}

}
