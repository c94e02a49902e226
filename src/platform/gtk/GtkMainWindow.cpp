#include "platform/gtk/GtkMainWindow.h"

#include "platform/gtk/GLibPtr.h"
#include "platform/gtk/GtkSplashWindow.h"
#include "platform/gtk/MainLoop.h"

#include <algorithm>

namespace qvz::gtk {

GdkRectangle desktopBox()
{
    GdkDisplay* display = gdk_display_get_default();
    GdkRectangle box { 0, 0, 0, 0 };
    int count = display ? gdk_display_get_n_monitors(display) : 0;
    for (int i = 0; i < count; ++i) {
        GdkRectangle area;
        gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
        if (i == 0)
            box = area;
        else
            gdk_rectangle_union(&box, &area, &box);
    }
    return box;
}

namespace {

// The theme's check button (a 14-pixel indicator, padding above and below,
// the desktop's 10-point text) stands 22 pixels tall; the Sound box's design
// is 16. A 12-pixel indicator without the padding and 9-point text fit in it
// without clipping.
// The theme's focus ring (a faint dashed line drawn outside the indicator and
// the label) falls outside those 16 pixels and is clipped; keyboard focus is
// shown instead by a solid ring inside the box and an underlined label.
constexpr const char* kSoundBoxStyle = "checkbutton { padding: 0 2px; outline-style: solid; outline-width: 1px; "
                                       "outline-offset: -1px; outline-color: #1c5fc4; }"
                                       "checkbutton check { margin: 0 4px 0 0; min-width: 12px; min-height: 12px; }"
                                       "checkbutton:focus check { box-shadow: 0 0 0 1px #1c5fc4; }"
                                       "checkbutton:focus label { text-decoration-line: underline; }"
                                       "label { font-size: 9pt; }";

void makeCompact(GtkWidget* checkButton)
{
    GObjectPtr<GtkCssProvider> style(gtk_css_provider_new());
    gtk_css_provider_load_from_data(style.get(), kSoundBoxStyle, -1, nullptr);
    // A provider of a widget styles that widget's own nodes only; the label is
    // a widget of its own.
    gtk_style_context_add_provider(gtk_widget_get_style_context(checkButton), GTK_STYLE_PROVIDER(style.get()),
        GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(checkButton)))
        gtk_style_context_add_provider(gtk_widget_get_style_context(label), GTK_STYLE_PROVIDER(style.get()),
            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// The content view's holders (its box, the web view's own accessible) would
// reach assistive technologies as unnamed fillers; they are announced as the
// page they hold. What lies inside the page is the page's own to describe.
void nameUnnamedHolders(GtkWidget* widget, const char* name)
{
    AtkObject* accessible = gtk_widget_get_accessible(widget);
    AtkRole role = atk_object_get_role(accessible);
    const char* current = atk_object_get_name(accessible);
    if ((role == ATK_ROLE_FILLER || role == ATK_ROLE_PANEL) && (!current || !*current)) {
        atk_object_set_role(accessible, ATK_ROLE_PANEL);
        atk_object_set_name(accessible, name);
    }
    if (!GTK_IS_CONTAINER(widget))
        return;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child; child = child->next)
        nameUnnamedHolders(GTK_WIDGET(child->data), name);
    g_list_free(children);
}

// GTK's own event handler, as GTK installs it.
void passToGtk(GdkEvent* event, gpointer)
{
    gtk_main_do_event(event);
}

// Moves `child` from one container to another; it is kept alive between.
void moveChild(GtkWidget* child, GtkWidget* from, GtkWidget* to)
{
    g_object_ref(child);
    gtk_container_remove(GTK_CONTAINER(from), child);
    gtk_container_add(GTK_CONTAINER(to), child);
    g_object_unref(child);
}

}

GtkCheckBox::GtkCheckBox(platform::EventSink& events)
    : m_events(events)
    , m_widget(GTK_WIDGET(g_object_ref_sink(gtk_check_button_new_with_label(""))))
{
    gtk_widget_set_no_show_all(m_widget, TRUE);
    g_signal_connect(m_widget, "toggled", G_CALLBACK(handleToggled), this);
}

GtkCheckBox::~GtkCheckBox()
{
    g_signal_handlers_disconnect_by_data(m_widget, this);
    g_object_unref(m_widget);
}

void GtkCheckBox::setCaption(const std::string& caption)
{
    // The label widget is kept rather than replaced, as gtk_button_set_label()
    // would: it carries the compact style.
    if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(m_widget)))
        gtk_label_set_text(GTK_LABEL(label), caption.c_str());
}

void GtkCheckBox::setVisible(bool visible)
{
    gtk_widget_set_visible(m_widget, visible);
}

bool GtkCheckBox::checked() const
{
    return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(m_widget));
}

void GtkCheckBox::setChecked(bool checked)
{
    // "toggled" is the click handler's signal; a change of ours is no click.
    g_signal_handlers_block_by_func(m_widget, reinterpret_cast<gpointer>(handleToggled), this);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m_widget), checked);
    g_signal_handlers_unblock_by_func(m_widget, reinterpret_cast<gpointer>(handleToggled), this);
}

void GtkCheckBox::setEnabled(bool enabled)
{
    gtk_widget_set_sensitive(m_widget, enabled);
}

void GtkCheckBox::handleToggled(GtkToggleButton*, gpointer data)
{
    auto* self = static_cast<GtkCheckBox*>(data);
    if (self->m_clickHandler)
        self->m_events.dispatch(self->m_clickHandler);
}

GtkMainWindow::GtkMainWindow(platform::EventSink& events)
    : m_events(events)
    , m_window(gtk_window_new(GTK_WINDOW_TOPLEVEL))
    , m_soundBox(events)
    , m_mediaPlayer(events)
    , m_contentView(events)
    , m_popupMenu(events)
{
    // The frame keeps the window's size fixed, but for maximising.
    m_frame = std::make_unique<GtkSkinnedFrame>(GTK_WINDOW(m_window), events);
    gtk_container_add(GTK_CONTAINER(m_window), m_frame->root());
    makeCompact(m_soundBox.widget());
    m_frame->placeOverStatusStrip(m_soundBox.widget());
    g_signal_connect(m_window, "destroy", G_CALLBACK(handleDestroy), this);
    g_signal_connect(m_window, "map-event", G_CALLBACK(handleMapped), this);
    // The view between the caption and the status strip; right clicks that
    // reach the window itself (the status strip, the frame) bring up the
    // shortcut menu.
    gtk_box_pack_start(GTK_BOX(m_frame->contentSlot()), m_contentView.widget(), TRUE, TRUE, 0);
    gtk_widget_add_events(m_window, GDK_BUTTON_PRESS_MASK);
    g_signal_connect(m_window, "button-press-event", G_CALLBACK(handleButtonPress), this);
    // Connected before the window's own handler, which hands keys to the
    // focused widget: the menu keys are seen here first.
    g_signal_connect(m_window, "key-press-event", G_CALLBACK(handleKeyPress), this);
    gtk_menu_attach_to_widget(GTK_MENU(m_popupMenu.widget()), m_window, nullptr);
    m_popupMenu.styleAlike(m_frame->windowMenu());
    gdk_event_handler_set(filterEvent, this, nullptr);
}

GtkMainWindow::~GtkMainWindow()
{
    // GTK's own handler takes the events back.
    gdk_event_handler_set(passToGtk, nullptr, nullptr);
    GList* windows = gtk_window_list_toplevels();
    for (GList* node = windows; node; node = node->next)
        g_signal_handlers_disconnect_by_func(node->data, reinterpret_cast<gpointer>(handleModalHidden), this);
    g_list_free(windows);
    if (m_window) {
        g_signal_handlers_disconnect_by_data(m_window, this);
        gtk_widget_destroy(m_window);
    }
}

void GtkMainWindow::setTitle(const std::string& title)
{
    gtk_window_set_title(GTK_WINDOW(m_window), title.c_str());
    m_frame->setCaption(title);
}

void GtkMainWindow::setClientSize(int width, int height)
{
    m_clientWidth = std::max(width, 1);
    m_clientHeight = std::max(height, 1);
    gtk_widget_set_size_request(m_window, m_clientWidth, m_clientHeight);
    gtk_window_resize(GTK_WINDOW(m_window), m_clientWidth, m_clientHeight);
}

void GtkMainWindow::setOuterSize(int width, int height)
{
    // Without the window manager's decorations the client area is the whole
    // window.
    setClientSize(width, height);
}

void GtkMainWindow::close()
{
    // GTK sends the close request from an idle callback, so a menu item can
    // close the window from its own handler.
    if (m_window)
        requestClose(GTK_WINDOW(m_window));
}

void GtkMainWindow::filterEvent(GdkEvent* event, gpointer data)
{
    auto* self = static_cast<GtkMainWindow*>(data);
    if (self->m_window && self->closesWindow(event) && self->answerModalDialogues())
        self->m_closeAfterDialogues = true;
    gtk_main_do_event(event);
}

bool GtkMainWindow::closesWindow(const GdkEvent* event) const
{
    GdkWindow* window = gtk_widget_get_window(m_window);
    if (!window || !event->any.window || gdk_window_get_toplevel(event->any.window) != window)
        return false;
    switch (event->type) {
    case GDK_DELETE:
        return true;
    case GDK_KEY_PRESS: {
        auto modifiers = static_cast<GdkModifierType>(event->key.state & gtk_accelerator_get_default_mod_mask());
        return event->key.keyval == GDK_KEY_F4 && modifiers == GDK_MOD1_MASK;
    }
    case GDK_BUTTON_PRESS: {
        // The frame's title buttons are its only buttons named Close.
        gpointer owner = nullptr;
        gdk_window_get_user_data(event->any.window, &owner);
        if (event->button.button != GDK_BUTTON_PRIMARY || !owner || !GTK_IS_BUTTON(owner))
            return false;
        const char* name = atk_object_get_name(gtk_widget_get_accessible(GTK_WIDGET(owner)));
        return name && g_strcmp0(name, "Close") == 0;
    }
    default:
        return false;
    }
}

bool GtkMainWindow::answerModalDialogues()
{
    // WebKit's Print dialogue runs in a loop of its own and destroys the
    // dialogue itself once answered, so it is answered rather than destroyed;
    // the grab goes as it hides.
    bool answered = false;
    GList* windows = gtk_window_list_toplevels();
    for (GList* node = windows; node; node = node->next) {
        GtkWindow* window = GTK_WINDOW(node->data);
        if (GTK_WIDGET(window) == m_window || !GTK_IS_DIALOG(window) || !gtk_window_get_modal(window)
            || !gtk_widget_get_visible(GTK_WIDGET(window)))
            continue;
        g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(handleModalHidden), this);
        g_signal_connect(window, "hide", G_CALLBACK(handleModalHidden), this);
        gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_DELETE_EVENT);
        answered = true;
    }
    g_list_free(windows);
    return answered;
}

bool GtkMainWindow::modalDialogueOpen() const
{
    bool open = false;
    GList* windows = gtk_window_list_toplevels();
    for (GList* node = windows; node && !open; node = node->next) {
        GtkWindow* window = GTK_WINDOW(node->data);
        open = GTK_WIDGET(window) != m_window && GTK_IS_DIALOG(window) && gtk_window_get_modal(window)
            && gtk_widget_get_visible(GTK_WIDGET(window));
    }
    g_list_free(windows);
    return open;
}

void GtkMainWindow::handleModalHidden(GtkWidget* dialogue, gpointer data)
{
    // GTK has taken the dialogue's grab away before this handler runs.
    auto* self = static_cast<GtkMainWindow*>(data);
    g_signal_handlers_disconnect_by_func(dialogue, reinterpret_cast<gpointer>(handleModalHidden), self);
    if (self->m_closeAfterDialogues && self->m_window && !self->modalDialogueOpen()) {
        self->m_closeAfterDialogues = false;
        requestClose(GTK_WINDOW(self->m_window));
    }
}

gboolean GtkMainWindow::handleButtonPress(GtkWidget*, GdkEventButton* event, gpointer data)
{
    auto* self = static_cast<GtkMainWindow*>(data);
    if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_SECONDARY)
        return FALSE;
    self->m_popupMenu.popUp(reinterpret_cast<GdkEvent*>(event));
    return TRUE;
}

bool GtkMainWindow::focusIsInPage() const
{
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(m_window));
    GtkWidget* page = const_cast<GtkContentView&>(m_contentView).widget();
    return focus && (focus == page || gtk_widget_is_ancestor(focus, page));
}

gboolean GtkMainWindow::handleKeyPress(GtkWidget*, GdkEventKey* event, gpointer data)
{
    auto* self = static_cast<GtkMainWindow*>(data);
    GdkModifierType modifiers = static_cast<GdkModifierType>(event->state & gtk_accelerator_get_default_mod_mask());
    bool shortcutMenu = (event->keyval == GDK_KEY_Menu && modifiers == 0)
        || (event->keyval == GDK_KEY_F10 && modifiers == GDK_SHIFT_MASK);
    bool windowMenu = event->keyval == GDK_KEY_space && modifiers == GDK_MOD1_MASK;
    bool closeWindow = event->keyval == GDK_KEY_F4 && modifiers == GDK_MOD1_MASK;
    if (shortcutMenu) {
        // Inside the page the keys stay filtered, as right clicks there are:
        // the page gets neither its own menu nor ours.
        if (self->focusIsInPage())
            return FALSE;
        auto trigger = copyEvent(reinterpret_cast<GdkEvent*>(event));
        self->m_events.dispatch([self, trigger] {
            GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(self->m_window));
            self->m_popupMenu.popUpAt(focus ? focus : self->m_window, trigger.get());
        });
        return TRUE;
    }
    if (windowMenu) {
        // Where the window manager does not take Alt+Space for itself, the
        // frame's window menu answers it, as its control box does.
        self->m_events.dispatch([self] { self->m_frame->openWindowMenuFromKeyboard(); });
        return TRUE;
    }
    bool tab = (event->keyval == GDK_KEY_Tab || event->keyval == GDK_KEY_ISO_Left_Tab)
        && (modifiers & ~GDK_SHIFT_MASK) == 0;
    if (tab)
        return self->handleTab(event, (modifiers & GDK_SHIFT_MASK) ? GTK_DIR_TAB_BACKWARD : GTK_DIR_TAB_FORWARD);
    if (closeWindow) {
        self->m_events.dispatch([self] { self->close(); });
        return TRUE;
    }
    return FALSE;
}

bool GtkMainWindow::handleTab(const GdkEventKey* event, GtkDirectionType direction)
{
    // Inside the page the web view moves the focus from link to link. A key
    // the page has no use for comes back from the view as a copy of the same
    // event, after WebKit has marked the view to pass its next key on rather
    // than give it to the page: the copy goes to the view, or the key after it
    // would be passed on in its place. When the page's focus ran off its end,
    // WebKit has already handed the window's focus to the next widget, and
    // the copy must not move it a second time; a copy that comes back while
    // the view still has the focus found nothing to take it in the page.
    bool returned = m_tabTarget && event->time == m_tabIntoPage;
    if (returned) {
        gtk_widget_event(m_tabTarget, reinterpret_cast<GdkEvent*>(const_cast<GdkEventKey*>(event)));
        if (m_tabHandedIn || !focusIsInPage())
            return TRUE;
    } else if (focusIsInPage()) {
        m_tabIntoPage = event->time;
        m_tabTarget = gtk_window_get_focus(GTK_WINDOW(m_window));
        m_tabHandedIn = false;
        return FALSE;
    }
    auto key = copyEvent(reinterpret_cast<const GdkEvent*>(event));
    m_events.dispatch([this, key, direction] { moveFocusByTab(*key, direction); });
    return TRUE;
}

void GtkMainWindow::moveFocusByTab(const GdkEvent& key, GtkDirectionType direction)
{
    GtkWindow* window = GTK_WINDOW(m_window);
    gtk_window_set_focus_visible(window, TRUE);
    // GTK lets the focus fall on nothing at the end of the Tab chain before
    // it wraps round; the chain wraps straight to its other end instead.
    if (!gtk_widget_child_focus(m_window, direction)) {
        gtk_window_set_focus(window, nullptr);
        gtk_widget_child_focus(m_window, direction);
    }
    if (!focusIsInPage())
        return;
    // The web view takes the focus as a whole, with nothing in the page
    // focused: a stop that shows nothing and reads as nothing. The same key
    // handed to the page moves its focus to its first link (its last, going
    // back), or on past the page when it has none.
    m_tabIntoPage = key.key.time;
    m_tabTarget = gtk_window_get_focus(window);
    m_tabHandedIn = true;
    GdkEventPtr copy(gdk_event_copy(&key));
    gtk_widget_event(m_tabTarget, copy.get());
}

void GtkMainWindow::prepare()
{
    // What is drawn already (the splash) reaches the screen before the slow
    // part begins.
    if (GdkDisplay* display = gdk_display_get_default())
        gdk_display_flush(display);
    m_contentView.warmUp();
    // The frame and the web view are laid out and realised off screen at the
    // window's own size, so the page can be drawn before the window appears.
    m_stage = gtk_offscreen_window_new();
    // Assistive technologies list it meanwhile; it is the window to come.
    if (const gchar* title = gtk_window_get_title(GTK_WINDOW(m_window)))
        gtk_window_set_title(GTK_WINDOW(m_stage), title);
    gtk_widget_set_size_request(m_stage, m_clientWidth, m_clientHeight);
    moveChild(m_frame->root(), m_window, m_stage);
    gtk_widget_show_all(m_stage);
}

void GtkMainWindow::show()
{
    GdkRectangle box = desktopBox();
    gtk_window_move(GTK_WINDOW(m_window), box.x + (box.width - m_clientWidth) / 2,
        box.y + (box.height - m_clientHeight) / 2);
    // The page is asked for first, as the window is about to show, and the
    // window appears once the page has been drawn off screen.
    if (m_shownHandler)
        m_events.dispatch(m_shownHandler);
    if (m_stage) {
        waitForFirstPaint();
        if (m_window)
            moveChild(m_frame->root(), m_stage, m_window);
        gtk_widget_destroy(m_stage);
        m_stage = nullptr;
    }
    if (!m_window)
        return;
    gtk_widget_show_all(m_window);
    nameUnnamedHolders(m_contentView.widget(), "Page");
    closeIfAskedBeforeShown(GTK_WINDOW(m_window));
}

void GtkMainWindow::waitForFirstPaint()
{
    // A slow page must not hold the window back: past this bound the window
    // shows whatever the view has, as it would have without the wait. While
    // a hidden splash still covers the screen (GtkSplashWindow) nothing bare
    // shows meanwhile, so the page is given longer to draw its first frame
    // there; without a splash the window comes as soon as ever.
    constexpr std::chrono::milliseconds kLongestWait { 100 };
    constexpr std::chrono::milliseconds kLongestWaitBehindSplash { 5000 };
    turnMainLoopUntil([this] { return !m_window || !m_contentView.awaitingFirstPaint(); },
        GtkSplashWindow::awaitingCover() ? kLongestWaitBehindSplash : kLongestWait);
}

void GtkMainWindow::handleDestroy(GtkWidget*, gpointer data)
{
    auto* self = static_cast<GtkMainWindow*>(data);
    self->m_window = nullptr;
    if (self->m_destroyedHandler)
        self->m_events.dispatch(self->m_destroyedHandler);
    quitMainLoop();
}

gboolean GtkMainWindow::handleMapped(GtkWidget*, GdkEvent*, gpointer data)
{
    auto* self = static_cast<GtkMainWindow*>(data);
    if (!self->m_mappedOnce) {
        self->m_mappedOnce = true;
        if (self->m_maximizeWhenShown)
            self->m_frame->maximize();
    }
    return FALSE;
}

}
