// vond_panel_manager: a group of buttons (or panes) that is not a window of
// its own. It owns its buttons, which are children of the parent window,
// remembers the rectangle the parent gave it and lays its buttons out in it.
// The owner deletes a panel before its parent window's children go.
#pragma once

#include <cstdint>

class wxWindow;

class vond_panel_manager {
  public:
    explicit vond_panel_manager(wxWindow *parent) : parent(parent) {}
    virtual ~vond_panel_manager() = default;
    vond_panel_manager(const vond_panel_manager &) = delete;
    vond_panel_manager &operator=(const vond_panel_manager &) = delete;

    virtual void show(bool shown) = 0;
    virtual void layout() = 0;
    // After a theme or font change.
    virtual void rebuild_images() = 0;

    // Stores the rectangle, then lays out.
    void set_geometry(int x, int y, int width, int height);
    // Stores the flag, then shows or hides.
    void set_shown(int shown);
    int is_shown() const { return shown; }

    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 10;
    int32_t height = 10;
    int32_t shown = 1;
    wxWindow *parent;
};
