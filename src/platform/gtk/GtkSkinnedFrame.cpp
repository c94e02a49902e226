#include "platform/gtk/GtkSkinnedFrame.h"

#include <algorithm>

namespace qvz::gtk {

namespace {

using platform::ButtonState;
using platform::TitleButton;

// Space between the bar's ends and the outer buttons, between buttons, and
// between the control box and the caption.
constexpr int kButtonMargin = 4;
constexpr int kButtonGap = 2;
constexpr int kCaptionGap = 6;

enum class WindowCommand {
    Restore,
    Move,
    Minimize,
    Maximize,
    Close,
};

struct MenuEntry {
    const char* label;
    WindowCommand command;
};

constexpr MenuEntry kWindowMenu[] {
    { "Restore", WindowCommand::Restore },
    { "Move", WindowCommand::Move },
    { "Minimise", WindowCommand::Minimize },
    { "Maximise", WindowCommand::Maximize },
    { "Close", WindowCommand::Close },
};

constexpr const char* kCommandKey = "qvz-window-command";

WindowCommand commandOf(gpointer menuItem)
{
    return static_cast<WindowCommand>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(menuItem), kCommandKey)));
}

// The window menu's commands but Maximise, which the frame makes itself.
void runWindowCommand(GtkWindow* window, WindowCommand command)
{
    switch (command) {
    case WindowCommand::Restore:
        gtk_window_unmaximize(window);
        break;
    case WindowCommand::Move: {
        // Button 0 asks the window manager for a keyboard move.
        int x = 0;
        int y = 0;
        gtk_window_get_position(window, &x, &y);
        gtk_window_begin_move_drag(window, 0, x + 40, y + 10, GDK_CURRENT_TIME);
        break;
    }
    case WindowCommand::Minimize:
        gtk_window_iconify(window);
        break;
    case WindowCommand::Maximize: // GtkSkinnedFrame::maximize()
        break;
    case WindowCommand::Close:
        requestClose(window);
        break;
    }
}

const char* accessibleName(TitleButton kind)
{
    switch (kind) {
    case TitleButton::ControlBox:
        return "Window menu";
    case TitleButton::Close:
        return "Close";
    case TitleButton::Maximize:
        return "Maximise";
    case TitleButton::Minimize:
        return "Minimise";
    }
    return "";
}

// Title buttons are exactly as large as their pictures, whatever the GTK
// theme's buttons would ask for.
constexpr const char* kTitleButtonCss = "button.qvz-title-button { min-width: 0; min-height: 0; padding: 0; "
                                        "margin: 0; border-width: 0; box-shadow: none; background: none; "
                                        "outline-width: 0; }";

// What assistive technologies announce for one of the frame's widgets.
void describe(GtkWidget* widget, AtkRole role, const char* name)
{
    AtkObject* accessible = gtk_widget_get_accessible(widget);
    atk_object_set_role(accessible, role);
    atk_object_set_name(accessible, name);
}

GtkCssProvider* titleButtonCss()
{
    // One provider for the program's life, shared by every title button.
    static GtkCssProvider* provider = [] {
        GtkCssProvider* created = gtk_css_provider_new();
        gtk_css_provider_load_from_data(created, kTitleButtonCss, -1, nullptr);
        return created;
    }();
    return provider;
}

}

GtkSkinnedFrame::GtkSkinnedFrame(GtkWindow* window, platform::EventSink& events)
    : m_window(window)
    , m_events(events)
{
    g_object_add_weak_pointer(G_OBJECT(m_window), reinterpret_cast<gpointer*>(&m_window));
    takeOverWindow();
    m_root = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    describe(m_root, ATK_ROLE_PANEL, "Window contents");
    gtk_box_pack_start(GTK_BOX(m_root), buildTitleBar(), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(m_root), buildContentSlot(), TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(m_root), buildStatusStrip(), FALSE, FALSE, 0);
    buildWindowMenu();
}

GtkSkinnedFrame::~GtkSkinnedFrame()
{
    // The handlers go with m_signals, after this.
    if (m_window)
        g_object_remove_weak_pointer(G_OBJECT(m_window), reinterpret_cast<gpointer*>(&m_window));
}

void GtkSkinnedFrame::takeOverWindow()
{
    gtk_window_set_decorated(m_window, FALSE);
    holdSize(true);
    gtk_widget_set_app_paintable(GTK_WIDGET(m_window), TRUE);
    m_signals.connect(m_window, "draw", drawWindow, this);
    m_signals.connect(m_window, "window-state-event", windowStateChanged, this);
}

GtkWidget* GtkSkinnedFrame::buildTitleBar()
{
    GtkWidget* titleBar = gtk_overlay_new();
    describe(titleBar, ATK_ROLE_TITLE_BAR, "Title bar");
    m_titleArea = gtk_drawing_area_new();
    // The drawing's one meaning for a listener is the caption it shows.
    describe(m_titleArea, ATK_ROLE_LABEL, m_caption.c_str());
    gtk_widget_add_events(m_titleArea, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
    m_signals.connect(m_titleArea, "draw", drawTitle, this);
    m_signals.connect(m_titleArea, "button-press-event", titlePressed, this);
    m_signals.connect(m_titleArea, "button-release-event", titleReleased, this);
    m_signals.connect(m_titleArea, "motion-notify-event", titleMoved, this);
    gtk_container_add(GTK_CONTAINER(titleBar), m_titleArea);
    for (int index = 0; index < platform::kTitleButtonCount; ++index)
        gtk_overlay_add_overlay(GTK_OVERLAY(titleBar), buildTitleButton(static_cast<TitleButton>(index)));
    return titleBar;
}

GtkWidget* GtkSkinnedFrame::buildTitleButton(TitleButton kind)
{
    Button& button = m_buttons[static_cast<size_t>(kind)];
    button.frame = this;
    button.kind = kind;
    button.widget = gtk_button_new();
    gtk_widget_set_can_focus(button.widget, FALSE);
    GtkStyleContext* style = gtk_widget_get_style_context(button.widget);
    gtk_style_context_add_class(style, "qvz-title-button");
    gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(titleButtonCss()), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    atk_object_set_name(gtk_widget_get_accessible(button.widget), accessibleName(kind));
    m_signals.connect(button.widget, "draw", drawButton, &button);
    m_signals.connect(button.widget, "clicked", buttonClicked, &button);
    m_signals.connect(button.widget, "state-flags-changed", buttonStateChanged, this);
    return button.widget;
}

GtkWidget* GtkSkinnedFrame::buildContentSlot()
{
    m_contentSlot = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    describe(m_contentSlot, ATK_ROLE_PANEL, "Page");
    gtk_widget_set_hexpand(m_contentSlot, TRUE);
    gtk_widget_set_vexpand(m_contentSlot, TRUE);
    m_signals.connect(m_contentSlot, "draw", drawContentSlot, this);
    return m_contentSlot;
}

GtkWidget* GtkSkinnedFrame::buildStatusStrip()
{
    // Widgets over the status strip are overlays of the strip alone. An
    // overlay child gets a GDK window of its own, and one that is a sibling of
    // the web view's window (an overlay over the whole frame) leaves the view
    // unpainted after its first frame until something resizes it.
    // The strip is the overlay's main child: without one, the overlay's
    // child window alone is painted and the rest of the window stays blank
    // once the Sound box shows. Assistive technologies are told the strip
    // is only the status bar's background.
    m_statusOverlay = gtk_overlay_new();
    describe(m_statusOverlay, ATK_ROLE_STATUSBAR, "Status bar");
    GtkWidget* strip = gtk_drawing_area_new();
    describe(strip, ATK_ROLE_REDUNDANT_OBJECT, "Status bar background");
    m_signals.connect(strip, "draw", drawStatus, this);
    gtk_container_add(GTK_CONTAINER(m_statusOverlay), strip);
    return m_statusOverlay;
}

void GtkSkinnedFrame::buildWindowMenu()
{
    m_windowMenu = gtk_menu_new();
    for (const auto& entry : kWindowMenu) {
        GtkWidget* item = gtk_menu_item_new_with_label(entry.label);
        g_object_set_data(G_OBJECT(item), kCommandKey, GINT_TO_POINTER(static_cast<int>(entry.command)));
        m_signals.connect(item, "activate", windowMenuActivated, this);
        gtk_menu_shell_append(GTK_MENU_SHELL(m_windowMenu), item);
    }
    gtk_widget_show_all(m_windowMenu);
    // Attached, the menu is destroyed with the window.
    gtk_menu_attach_to_widget(GTK_MENU(m_windowMenu), GTK_WIDGET(m_window), nullptr);
}

void GtkSkinnedFrame::placeOverStatusStrip(GtkWidget* widget)
{
    gtk_widget_set_halign(widget, GTK_ALIGN_START);
    gtk_widget_set_valign(widget, GTK_ALIGN_END);
    gtk_overlay_add_overlay(GTK_OVERLAY(m_statusOverlay), widget);
    m_overStatusStrip = widget;
    // The widget's text size is known for certain once it has the screen's
    // settings, and changes with them.
    m_signals.connect(widget, "style-updated", overStatusStripStyled, this);
    setLayout(m_layout);
}

void GtkSkinnedFrame::setCaption(const std::string& caption)
{
    m_caption = caption;
    atk_object_set_name(gtk_widget_get_accessible(m_titleArea), caption.c_str());
    gtk_widget_queue_draw(m_titleArea);
}

void GtkSkinnedFrame::setLayout(const platform::FrameLayout& layout)
{
    m_layout = layout;
    m_painter.setLayout(layout);
    int border = m_painter.look().borderWidth;
    gtk_widget_set_margin_start(m_root, border);
    gtk_widget_set_margin_end(m_root, border);
    gtk_widget_set_margin_bottom(m_root, border);
    gtk_widget_set_size_request(m_titleArea, -1, layout.titleBarHeight);
    if (GtkWidget* overlay = m_overStatusStrip) {
        gtk_widget_set_margin_start(overlay, layout.checkBoxLeft);
        gtk_widget_set_margin_bottom(overlay, layout.checkBoxBottomGap);
        gtk_widget_set_size_request(overlay, layout.checkBoxWidth, layout.checkBoxHeight);
    }
    fitStatusStrip();
    placeButtons();
}

void GtkSkinnedFrame::fitStatusStrip()
{
    // An overlay is as large as its main child, the strip, whatever lies over
    // it: a Sound box taller than designed (its text grown with the desktop's
    // text scale) would stick out over the page. The strip grows by as much
    // as the box does, so the box keeps its designed gaps inside it.
    int height = m_layout.statusHeight;
    if (m_overStatusStrip) {
        int boxHeight = 0;
        gtk_widget_get_preferred_height(m_overStatusStrip, &boxHeight, nullptr);
        height += std::max(0, boxHeight - m_layout.checkBoxHeight);
    }
    gtk_widget_set_size_request(m_statusOverlay, -1, height);
}

void GtkSkinnedFrame::placeButtons()
{
    int step = m_layout.buttonSize + kButtonGap;
    for (auto& button : m_buttons) {
        gtk_widget_set_size_request(button.widget, m_layout.buttonSize, m_layout.buttonSize);
        gtk_widget_set_valign(button.widget, GTK_ALIGN_START);
        gtk_widget_set_margin_top(button.widget, m_layout.buttonTop);
        int fromRight = -1;
        switch (button.kind) {
        case TitleButton::ControlBox:
            gtk_widget_set_halign(button.widget, GTK_ALIGN_START);
            gtk_widget_set_margin_start(button.widget, kButtonMargin);
            continue;
        case TitleButton::Close:
            fromRight = 0;
            break;
        case TitleButton::Maximize:
            fromRight = 1;
            break;
        case TitleButton::Minimize:
            fromRight = 2;
            break;
        }
        gtk_widget_set_halign(button.widget, GTK_ALIGN_END);
        gtk_widget_set_margin_end(button.widget, kButtonMargin + fromRight * step);
    }
}

void GtkSkinnedFrame::setLook(const platform::FrameLook& look)
{
    m_painter.setLook(look);
    setLayout(m_layout);
    gtk_widget_queue_draw(GTK_WIDGET(m_window));
}

void GtkSkinnedFrame::setStatusLook(const platform::FrameLook& look)
{
    m_statusPainter.setLook(look);
    gtk_widget_queue_draw(m_statusOverlay);
}

int GtkSkinnedFrame::captionStart() const
{
    return kButtonMargin + m_layout.buttonSize + kCaptionGap;
}

int GtkSkinnedFrame::captionEnd() const
{
    int width = gtk_widget_get_allocated_width(m_titleArea);
    return width - kButtonMargin - 3 * (m_layout.buttonSize + kButtonGap) - kCaptionGap;
}

void GtkSkinnedFrame::toggleMaximized()
{
    if (!m_window)
        return;
    if (m_maximized)
        gtk_window_unmaximize(m_window);
    else
        maximize();
}

void GtkSkinnedFrame::maximize()
{
    if (!m_window)
        return;
    holdSize(false);
    gtk_window_maximize(m_window);
}

void GtkSkinnedFrame::holdSize(bool held)
{
    if (!m_window)
        return;
    // Not resizable, GTK gives the window manager the window's size request
    // as its smallest and largest size.
    gtk_window_set_resizable(m_window, !held);
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(m_window));
    if (held || !window)
        return;
    // GTK passes the change on with its next layout, after a maximise asked
    // for now would have reached the window manager and been refused; the
    // smallest size alone goes out at once, as GTK will send it.
    GtkRequisition smallest {};
    gtk_widget_get_preferred_size(GTK_WIDGET(m_window), &smallest, nullptr);
    GdkGeometry geometry {};
    geometry.min_width = smallest.width;
    geometry.min_height = smallest.height;
    gdk_window_set_geometry_hints(window, &geometry, GDK_HINT_MIN_SIZE);
}

void GtkSkinnedFrame::pressButton(TitleButton kind)
{
    if (!m_window)
        return;
    switch (kind) {
    case TitleButton::ControlBox: {
        GdkEventPtr trigger(gtk_get_current_event());
        openWindowMenu(m_buttons[static_cast<size_t>(kind)].widget, trigger.get());
        break;
    }
    case TitleButton::Close:
        requestClose(m_window);
        break;
    case TitleButton::Maximize:
        toggleMaximized();
        break;
    case TitleButton::Minimize:
        gtk_window_iconify(m_window);
        break;
    }
}

void GtkSkinnedFrame::openWindowMenuFromKeyboard()
{
    GdkEventPtr trigger(gtk_get_current_event());
    openWindowMenu(m_buttons[static_cast<size_t>(TitleButton::ControlBox)].widget, trigger.get());
    gtk_menu_shell_select_first(GTK_MENU_SHELL(m_windowMenu), FALSE);
}

void GtkSkinnedFrame::openWindowMenu(GtkWidget* anchor, const GdkEvent* trigger)
{
    // Restore and Maximise are offered only where they would change something.
    GList* items = gtk_container_get_children(GTK_CONTAINER(m_windowMenu));
    for (GList* node = items; node; node = node->next) {
        WindowCommand command = commandOf(node->data);
        bool sensitive = true;
        if (command == WindowCommand::Restore)
            sensitive = m_maximized;
        else if (command == WindowCommand::Maximize || command == WindowCommand::Move)
            sensitive = !m_maximized;
        gtk_widget_set_sensitive(GTK_WIDGET(node->data), sensitive);
    }
    g_list_free(items);
    if (anchor)
        gtk_menu_popup_at_widget(GTK_MENU(m_windowMenu), anchor, GDK_GRAVITY_SOUTH_WEST, GDK_GRAVITY_NORTH_WEST, trigger);
    else
        gtk_menu_popup_at_pointer(GTK_MENU(m_windowMenu), trigger);
}

gboolean GtkSkinnedFrame::drawWindow(GtkWidget* widget, cairo_t* cr, gpointer data)
{
    auto* self = static_cast<GtkSkinnedFrame*>(data);
    // An animated page has GTK redraw the part of the window that changed,
    // once a frame, from the window down: the background first. Within the
    // content slot nothing of it shows, as the slot paints its whole area.
    if (self->withinContentSlot(widget, cr))
        return FALSE;
    self->m_painter.paintBackground(cr, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget));
    return FALSE;
}

gboolean GtkSkinnedFrame::drawTitle(GtkWidget* widget, cairo_t* cr, gpointer data)
{
    auto* self = static_cast<GtkSkinnedFrame*>(data);
    // The scale is known for certain only once the window is on a screen,
    // and it changes when the window moves to another; the painter reads the
    // pictures again only when it does.
    self->m_painter.setScale(gtk_widget_get_scale_factor(widget));
    self->m_painter.paintTitleBar(cr, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget),
        self->m_caption, self->captionStart(), self->captionEnd(), self->m_maximized || self->m_fullscreen);
    return TRUE;
}

gboolean GtkSkinnedFrame::drawButton(GtkWidget* widget, cairo_t* cr, gpointer data)
{
    auto* button = static_cast<Button*>(data);
    GtkStateFlags flags = gtk_widget_get_state_flags(widget);
    ButtonState state = ButtonState::Normal;
    if (flags & GTK_STATE_FLAG_ACTIVE)
        state = ButtonState::Pressed;
    else if (flags & GTK_STATE_FLAG_PRELIGHT)
        state = ButtonState::Hover;
    button->frame->m_painter.setScale(gtk_widget_get_scale_factor(widget));
    button->frame->m_painter.paintButton(cr, button->kind, state, button->frame->m_maximized,
        button->frame->marksShown(), std::min(gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget)));
    // The drawing replaces the GTK theme's button entirely.
    return TRUE;
}

gboolean GtkSkinnedFrame::drawStatus(GtkWidget* widget, cairo_t* cr, gpointer data)
{
    auto* self = static_cast<GtkSkinnedFrame*>(data);
    self->m_statusPainter.paintStatusStrip(cr, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget));
    // The Sound box lies over the strip in a window of its own.
    return FALSE;
}

gboolean GtkSkinnedFrame::drawContentSlot(GtkWidget*, cairo_t* cr, gpointer)
{
    // Until a view fills the slot it shows as an empty white page would.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    return FALSE;
}

bool GtkSkinnedFrame::withinContentSlot(GtkWidget* window, cairo_t* cr) const
{
    int left = 0;
    int top = 0;
    if (!gtk_widget_is_drawable(m_contentSlot)
        || !gtk_widget_translate_coordinates(m_contentSlot, window, 0, 0, &left, &top))
        return false;
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    return x1 >= left && y1 >= top && x2 <= left + gtk_widget_get_allocated_width(m_contentSlot)
        && y2 <= top + gtk_widget_get_allocated_height(m_contentSlot);
}

bool GtkSkinnedFrame::marksShown() const
{
    for (const Button& button : m_buttons) {
        if (button.kind != TitleButton::ControlBox
            && (gtk_widget_get_state_flags(button.widget) & (GTK_STATE_FLAG_PRELIGHT | GTK_STATE_FLAG_ACTIVE)))
            return true;
    }
    return false;
}

void GtkSkinnedFrame::windowMenuActivated(GtkMenuItem* item, gpointer data)
{
    auto* self = static_cast<GtkSkinnedFrame*>(data);
    WindowCommand command = commandOf(item);
    self->m_events.dispatch([self, command] {
        if (!self->m_window)
            return;
        if (command == WindowCommand::Maximize)
            self->maximize();
        else
            runWindowCommand(self->m_window, command);
    });
}

void GtkSkinnedFrame::buttonClicked(GtkButton*, gpointer data)
{
    auto* button = static_cast<Button*>(data);
    button->frame->m_events.dispatch([button] { button->frame->pressButton(button->kind); });
}

void GtkSkinnedFrame::buttonStateChanged(GtkWidget*, GtkStateFlags, gpointer data)
{
    // One button's state can change how the others look (the marks of
    // traffic-light buttons show on all three together).
    for (const Button& button : static_cast<GtkSkinnedFrame*>(data)->m_buttons)
        gtk_widget_queue_draw(button.widget);
}

gboolean GtkSkinnedFrame::titlePressed(GtkWidget*, GdkEventButton* event, gpointer data)
{
    auto* self = static_cast<GtkSkinnedFrame*>(data);
    if (event->button == GDK_BUTTON_PRIMARY && event->type == GDK_2BUTTON_PRESS) {
        self->m_dragPending = false;
        self->m_events.dispatch([self] { self->toggleMaximized(); });
    } else if (event->button == GDK_BUTTON_PRIMARY && event->type == GDK_BUTTON_PRESS) {
        self->m_dragPending = true;
        self->m_pressX = event->x;
        self->m_pressY = event->y;
    } else if (event->button == GDK_BUTTON_SECONDARY && event->type == GDK_BUTTON_PRESS) {
        auto trigger = copyEvent(reinterpret_cast<GdkEvent*>(event));
        self->m_events.dispatch([self, trigger] { self->openWindowMenu(nullptr, trigger.get()); });
    }
    return TRUE;
}

gboolean GtkSkinnedFrame::titleReleased(GtkWidget*, GdkEventButton*, gpointer data)
{
    static_cast<GtkSkinnedFrame*>(data)->m_dragPending = false;
    return TRUE;
}

gboolean GtkSkinnedFrame::titleMoved(GtkWidget* widget, GdkEventMotion* event, gpointer data)
{
    auto* self = static_cast<GtkSkinnedFrame*>(data);
    if (!self->m_dragPending || !(event->state & GDK_BUTTON1_MASK) || !self->m_window)
        return FALSE;
    if (!gtk_drag_check_threshold(widget, static_cast<int>(self->m_pressX), static_cast<int>(self->m_pressY),
            static_cast<int>(event->x), static_cast<int>(event->y)))
        return TRUE;
    self->m_dragPending = false;
    // The window manager moves the window from here on, from where the press was.
    int originX = 0;
    int originY = 0;
    gdk_window_get_origin(gtk_widget_get_window(widget), &originX, &originY);
    gtk_window_begin_move_drag(self->m_window, GDK_BUTTON_PRIMARY, originX + static_cast<int>(self->m_pressX),
        originY + static_cast<int>(self->m_pressY), event->time);
    return TRUE;
}

void GtkSkinnedFrame::overStatusStripStyled(GtkWidget*, gpointer data)
{
    static_cast<GtkSkinnedFrame*>(data)->fitStatusStrip();
}

gboolean GtkSkinnedFrame::windowStateChanged(GtkWidget*, GdkEventWindowState* event, gpointer data)
{
    auto* self = static_cast<GtkSkinnedFrame*>(data);
    bool maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    bool fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    if (maximized != self->m_maximized || fullscreen != self->m_fullscreen) {
        self->m_maximized = maximized;
        self->m_fullscreen = fullscreen;
        // Restored, the window has its own size again, and keeps it.
        self->holdSize(!maximized && !fullscreen);
        gtk_widget_queue_draw(self->m_buttons[static_cast<size_t>(TitleButton::Maximize)].widget);
        gtk_widget_queue_draw(self->m_titleArea);
    }
    return FALSE;
}

namespace {
constexpr const char* kCloseWhenShownKey = "qvz-close-when-shown";
}

void requestClose(GtkWindow* window)
{
    if (!gtk_widget_get_realized(GTK_WIDGET(window))) {
        g_object_set_data(G_OBJECT(window), kCloseWhenShownKey, GINT_TO_POINTER(1));
        return;
    }
    gtk_window_close(window);
}

void closeIfAskedBeforeShown(GtkWindow* window)
{
    if (!g_object_get_data(G_OBJECT(window), kCloseWhenShownKey))
        return;
    g_object_set_data(G_OBJECT(window), kCloseWhenShownKey, nullptr);
    gtk_window_close(window);
}

}
