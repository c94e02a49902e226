#include "platform/gtk/GtkPopupMenu.h"

#include <string>

namespace qvz::gtk {

namespace {

// The style class that confines the CSS to this menu.
constexpr const char* kStyleClass = "qvz-popup-menu";

std::string css(const platform::Colour& colour)
{
    return "rgb(" + std::to_string(colour.red) + "," + std::to_string(colour.green) + ","
        + std::to_string(colour.blue) + ")";
}

platform::Colour halfway(platform::Colour from, platform::Colour to)
{
    auto mix = [](uint8_t a, uint8_t b) { return static_cast<uint8_t>((a + b) / 2); };
    return { mix(from.red, to.red), mix(from.green, to.green), mix(from.blue, to.blue), 255 };
}

std::string px(int value)
{
    return std::to_string(value) + "px";
}

}

GtkPopupMenu::GtkPopupMenu(platform::EventSink& events)
    : m_events(events)
    , m_menu(GTK_WIDGET(g_object_ref_sink(gtk_menu_new())))
    , m_css(gtk_css_provider_new())
{
    styleAlike(m_menu);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(m_css.get()),
        GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

GtkPopupMenu::~GtkPopupMenu()
{
    gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(m_css.get()));
    gtk_widget_destroy(m_menu);
    g_object_unref(m_menu);
}

void GtkPopupMenu::styleAlike(GtkWidget* menu)
{
    // The style sheet applies to every menu of the class.
    gtk_style_context_add_class(gtk_widget_get_style_context(menu), kStyleClass);
}

void GtkPopupMenu::setStyle(const platform::PopupMenuStyle& style)
{
    // The bar down the left is a hard stop in the menu's background; items
    // are transparent over it except when selected. The font is left alone,
    // so the desktop's menu font shows.
    std::string menu = "menu." + std::string(kStyleClass);
    // Items carry a border, drawn only when selected, inside their height.
    int border = 1;
    int separatorLine = 1;
    int separatorMargin = (style.separatorHeight - separatorLine) / 2;
    std::string sheet = menu + " { padding: 0; border: 1px solid " + css(style.border) + "; "
        + "background-color: " + css(style.background) + "; "
        + "background-image: linear-gradient(to right, " + css(style.bar) + " " + px(style.barWidth) + ", "
        + css(style.background) + " " + px(style.barWidth) + "); }\n"
        + menu + " menuitem { min-height: " + px(style.itemHeight - 2 * border) + "; padding: 0 " + px(8) + " 0 "
        + px(style.barWidth + 6) + "; margin: 0; border: " + px(border) + " solid transparent; color: " + css(style.text)
        + "; background: none; }\n"
        + menu + " menuitem:hover { background-color: " + css(style.selected) + "; border-color: "
        + css(style.selected) + "; color: " + css(style.selectedText) + "; }\n"
        + menu + " menuitem:hover label { color: " + css(style.selectedText) + "; }\n"
        + menu + " menuitem label { color: " + css(style.text) + "; }\n"
        // An item that would change nothing (the window menu's Restore of a
        // window that is not maximised) is greyed, halfway to the background.
        + menu + " menuitem:disabled label { color: " + css(halfway(style.text, style.background)) + "; }\n"
        + menu + " separator { min-height: " + px(separatorLine) + "; margin: " + px(separatorMargin) + " 0 "
        + px(style.separatorHeight - separatorLine - separatorMargin) + " " + px(style.barWidth) + "; "
        + "padding: 0; background-color: " + css(style.separator) + "; }\n"
        + menu + " menuitem.separator, " + menu + " separator { border: none; }\n";
    gtk_css_provider_load_from_data(m_css.get(), sheet.c_str(), -1, nullptr);
}

void GtkPopupMenu::setItems(std::vector<platform::MenuItem> items)
{
    GList* old = gtk_container_get_children(GTK_CONTAINER(m_menu));
    for (GList* child = old; child; child = child->next)
        gtk_widget_destroy(GTK_WIDGET(child->data));
    g_list_free(old);
    m_itemSignals.disconnectAll();
    m_actions.clear();

    for (auto& item : items) {
        GtkWidget* widget;
        if (item.caption == "-") {
            widget = gtk_separator_menu_item_new();
        } else {
            widget = gtk_menu_item_new_with_label(item.caption.c_str());
            if (item.onClick) {
                m_actions.push_back(std::make_unique<Action>(Action { this, std::move(item.onClick) }));
                m_itemSignals.connect(widget, "activate", handleActivate, m_actions.back().get());
            }
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(m_menu), widget);
        gtk_widget_show(widget);
    }
}

void GtkPopupMenu::popUp(const GdkEvent* trigger)
{
    gtk_menu_popup_at_pointer(GTK_MENU(m_menu), trigger);
}

void GtkPopupMenu::popUpAt(GtkWidget* anchor, const GdkEvent* trigger)
{
    gtk_menu_popup_at_widget(GTK_MENU(m_menu), anchor, GDK_GRAVITY_SOUTH_WEST, GDK_GRAVITY_NORTH_WEST, trigger);
    // Opened from the keyboard, the first item is selected so the arrows and
    // Return work at once.
    gtk_menu_shell_select_first(GTK_MENU_SHELL(m_menu), FALSE);
}

void GtkPopupMenu::handleActivate(GtkMenuItem*, gpointer data)
{
    auto* action = static_cast<Action*>(data);
    action->menu->m_events.dispatch(action->onClick);
}

}
