// What the settings accessors and the configuration ask of the window that
// shows the settings: a changed setting's effect on the windows, the
// settings report, bringing every window in step with a record, the fonts
// after a record's were applied, and the menu bar whose items show the
// settings. The main window sets its listener when it is made and clears it
// when it goes; without one, settings are only stored. GUI thread only.
#pragma once

class wxMenuBar;
struct setting_entry;

class vond_settings_listener {
  public:
    virtual ~vond_settings_listener() = default;

    virtual void setting_changed(const setting_entry &entry, int value) = 0;
    // The next tick sends the "rclstatus" report.
    virtual void settings_report_due() = 0;
    // Every menu item, panel, theme and the palette from the current record.
    virtual void sync_all_settings() = 0;
    // A record's fonts were given to the glyph fonts (changed holds the
    // font_change_* bits): the record keeps the faces they took. Cheap; a
    // login calls it at once.
    virtual void store_applied_fonts(int changed) = 0;
    // The windows take the glyph fonts: the text windows measure again in
    // any case, the buttons are rebuilt for font_change_buttons. A burst of
    // logins calls it once, with the bits of them all.
    virtual void fonts_applied(int changed) = 0;
    virtual wxMenuBar *menu_bar() = 0;
};

// NULL: no window.
void set_settings_listener(vond_settings_listener *listener);
vond_settings_listener *settings_listener();
