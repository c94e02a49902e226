#include "platform/gtk/GtkApplication.h"

#include "platform/gtk/GLibPtr.h"
#include "platform/gtk/GtkMainWindow.h"
#include "platform/gtk/GtkSplashWindow.h"
#include "platform/gtk/GtkWindowIcon.h"
#include "platform/gtk/MainLoop.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <utility>
#include <stdexcept>

namespace qvz::gtk {

namespace {

// Until the program installs its own sink, a failing handler is simply dropped.
class SilentSink final : public platform::EventSink {
public:
    void dispatch(const std::function<void()>& handler) noexcept override
    {
        try {
            handler();
        } catch (...) {
        }
    }
};

// The error icon of the icon theme, or one drawn here where no icon theme
// has it at a dialogue's size (a minimal system, where GTK's own small
// fallback would show): a red disc with a white cross.
GtkWidget* errorIcon()
{
    constexpr int kSize = 48;
    constexpr int kSmallest = 32;
    if (GtkIconTheme* theme = gtk_icon_theme_get_default()) {
        if (GtkIconInfo* info = gtk_icon_theme_lookup_icon(theme, "dialog-error", kSize, GtkIconLookupFlags(0))) {
            bool large = gtk_icon_info_get_base_size(info) >= kSmallest;
            g_object_unref(info);
            if (large)
                return gtk_image_new_from_icon_name("dialog-error", GTK_ICON_SIZE_DIALOG);
        }
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
    cairo_t* cr = cairo_create(surface);
    cairo_arc(cr, kSize / 2.0, kSize / 2.0, kSize / 2.0 - 2, 0, 2 * G_PI);
    cairo_set_source_rgb(cr, 0.8, 0.0, 0.0);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, kSize / 8.0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    const double inset = kSize * 0.32;
    cairo_move_to(cr, inset, inset);
    cairo_line_to(cr, kSize - inset, kSize - inset);
    cairo_move_to(cr, kSize - inset, inset);
    cairo_line_to(cr, inset, kSize - inset);
    cairo_stroke(cr);
    cairo_destroy(cr);
    GtkWidget* image = gtk_image_new_from_surface(surface);
    cairo_surface_destroy(surface);
    return image;
}

}

GtkApplication::GtkApplication(const std::string& programName)
{
    // The program name becomes the WM_CLASS and the name under which the
    // accessibility bus lists the program; GTK would otherwise take it from
    // argv[0], which we never pass.
    g_set_prgname(programName.c_str());
    // Where a Wayland session also offers an X server (XWayland), X11 comes
    // first: there the splash and the window are centred on the desktop and
    // the reveal is drawn over what lies behind the splash, whereas a Wayland
    // client can neither place its windows nor read the screen. Without an X
    // server GTK falls back to Wayland. An explicit GDK_BACKEND still wins.
    gdk_set_allowed_backends("x11,wayland");
    if (!gtk_init_check(nullptr, nullptr))
        throw std::runtime_error("Cannot open display");
}

platform::EventSink& GtkApplication::events()
{
    return m_door;
}

platform::EventSink& GtkApplication::programSink()
{
    static SilentSink silent;
    return m_sink ? *m_sink : silent;
}

void GtkApplication::Door::dispatch(const std::function<void()>& handler) noexcept
{
    m_owner.programSink().dispatch(handler);
}

void GtkApplication::Door::answer(const std::function<void()>& handler) noexcept
{
    m_owner.programSink().answer(handler);
}

void GtkApplication::initialize(const std::string& title)
{
    g_set_application_name(title.c_str());
}

void GtkApplication::setWindowIcon(const std::vector<platform::IconImage>& sizes)
{
    setDefaultWindowIcon(sizes);
}

GtkApplication::~GtkApplication()
{
    if (m_postSource)
        g_source_remove(m_postSource);
    for (guint source : m_delayedSources)
        g_source_remove(source);
}

std::unique_ptr<platform::MainWindow> GtkApplication::createMainWindow()
{
    return std::make_unique<GtkMainWindow>(events());
}

std::unique_ptr<platform::SplashWindow> GtkApplication::createSplashWindow()
{
    return std::make_unique<GtkSplashWindow>(events());
}

void GtkApplication::pauseFor(int milliseconds)
{
    if (GdkDisplay* display = gdk_display_get_default())
        gdk_display_flush(display);
    // The web engine's process starts in the pause, and finishes starting
    // only as this process answers it from the main loop; without the loop
    // it would wait for the pause to end. So the loop turns; what the program
    // would be told meanwhile (a loop point of the music, a pending call)
    // goes to its sink as ever, which holds it.
    turnMainLoopUntil([] { return false; }, std::chrono::milliseconds(milliseconds));
}

void GtkApplication::run(platform::MainWindow& mainWindow)
{
    mainWindow.show();
    // A window destroyed while it was being shown has ended the program.
    if (mainWindow.isOpen())
        runMainLoop();
}

void GtkApplication::post(std::function<void()> function)
{
    m_posted.push_back(std::move(function));
    if (!m_postSource)
        m_postSource = g_idle_add(runPosted, this);
}

gboolean GtkApplication::runPosted(gpointer data)
{
    auto* self = static_cast<GtkApplication*>(data);
    self->m_postSource = 0;
    auto posted = std::move(self->m_posted);
    self->m_posted.clear();
    for (auto& function : posted)
        self->events().dispatch(function);
    return G_SOURCE_REMOVE;
}

// One call of postAfter(); the timeout source owns it.
struct GtkApplication::Delayed {
    GtkApplication* owner;
    std::function<void()> function;
    guint source = 0;
};

void GtkApplication::postAfter(int milliseconds, std::function<void()> function)
{
    auto* delayed = new Delayed { this, std::move(function) };
    delayed->source = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(std::max(milliseconds, 0)), runDelayed,
        delayed, [](gpointer data) { delete static_cast<Delayed*>(data); });
    m_delayedSources.insert(delayed->source);
}

gboolean GtkApplication::runDelayed(gpointer data)
{
    auto* delayed = static_cast<Delayed*>(data);
    delayed->owner->m_delayedSources.erase(delayed->source);
    delayed->owner->events().dispatch(delayed->function);
    return G_SOURCE_REMOVE;
}

void GtkApplication::showErrorBox(const std::string& title, const std::string& text)
{
    // GTK and the accessibility bridge take only UTF-8: a label with other
    // bytes draws wrongly, and a screen reader reading it aborts the
    // program in D-Bus's string check.
    GCharPtr validText(g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size())));
    GCharPtr validTitle(g_utf8_make_valid(title.c_str(), static_cast<gssize>(title.size())));
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
        GTK_BUTTONS_OK, "%s", validText.get());
    // GTK 3.12 and later no longer draw the message type's image by
    // themselves; the box is meant to carry the error icon, so it is set.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkWidget* icon = errorIcon();
    // Named as GTK names the icon of its own error boxes, for screen readers.
    atk_object_set_name(gtk_widget_get_accessible(icon), "Error");
    gtk_widget_show(icon);
    gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(dialog), icon);
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_window_set_title(GTK_WINDOW(dialog), validTitle.get());
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

}
