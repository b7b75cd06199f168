// vond_settings_application: the main window's settings side toward its
// widgets. The widgets never read a setting back: this object pushes the
// current record's settings and the three glyph fonts into each widget that
// draws with them, and carries out what a changed setting does to the
// windows (a layout, a re-theme, the scroll bar, the fonts). Owned by the
// window, which it serves as the settings listener. GUI thread only.
#pragma once

#include "client/settings_listener.h"

class vond_mw;

class vond_settings_application : public vond_settings_listener {
  public:
    explicit vond_settings_application(vond_mw &window) : window(window) {}

    // The settings and then the fonts into every widget made so far.
    void push_all();
    // The current record's settings into the widgets: URL clicks and compact
    // mode (text windows), the scroll bar, whether the docked map and group
    // display may show, the group bars and the layout.
    void push_settings();
    // The text font into the text windows and the automap's compass, the UI
    // fonts into the panels and buttons.
    void push_fonts();

    // The text glyph font changed (or compact mode did): every text window
    // and the automap measure it anew, and the record stores it.
    void apply_text_font();
    // The UI fonts changed: the record stores the button font, the buttons
    // rebuild their images and the panels measure again.
    void apply_button_font();

    void setting_changed(const setting_entry &entry, int value) override;
    void settings_report_due() override;
    void sync_all_settings() override;
    void fonts_applied(int changed) override;
    wxMenuBar *menu_bar() override;

  private:
    vond_mw &window;
};
