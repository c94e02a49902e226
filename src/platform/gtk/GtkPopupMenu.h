#pragma once
// The shortcut menu as a GtkMenu styled by CSS. See platform/PopupMenu.h for
// what it supports. Other menus of the window can be drawn in its style.

#include "platform/EventSink.h"
#include "platform/PopupMenu.h"
#include "platform/gtk/GLibPtr.h"

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <vector>

namespace qvz::gtk {

class GtkPopupMenu final : public platform::PopupMenu {
public:
    explicit GtkPopupMenu(platform::EventSink& events);
    ~GtkPopupMenu() override;

    void setStyle(const platform::PopupMenuStyle& style) override;
    void setItems(std::vector<platform::MenuItem> items) override;

    // Draws `menu` (the window menu) as this menu is drawn, now and after
    // every setStyle().
    void styleAlike(GtkWidget* menu);

    // Pops the menu up under the pointer for the click that asked for it.
    void popUp(const GdkEvent* trigger);
    // Pops the menu up below `anchor`, for a key that asked for it.
    void popUpAt(GtkWidget* anchor, const GdkEvent* trigger);
    GtkWidget* widget() { return m_menu; }

private:
    // What one item does; its address is the item's signal data.
    struct Action {
        GtkPopupMenu* menu;
        std::function<void()> onClick;
    };

    static void handleActivate(GtkMenuItem*, gpointer action);

    platform::EventSink& m_events;
    GtkWidget* m_menu; // one reference of ours
    GObjectPtr<GtkCssProvider> m_css;
    std::vector<std::unique_ptr<Action>> m_actions;
    SignalConnections m_itemSignals;
};

}
