#include "sound.h"

#include <QApplication>
#include <canberra.h>
#include <gio/gio.h>

namespace {

// The user's setting for event sounds, where the desktop keeps it (GNOME and the desktops that
// share its settings); elsewhere event sounds are on, in the freedesktop theme.
struct SoundSetting {
    bool enabled = true;
    std::string theme = "freedesktop";
};

SoundSetting ReadSoundSetting() {
    SoundSetting setting;
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema =
        source != nullptr ? g_settings_schema_source_lookup(source, "org.gnome.desktop.sound", TRUE)
                          : nullptr;
    if (schema == nullptr) {
        return setting;
    }
    if (g_settings_schema_has_key(schema, "event-sounds") &&
        g_settings_schema_has_key(schema, "theme-name")) {
        GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
        setting.enabled = g_settings_get_boolean(settings, "event-sounds") != FALSE;
        gchar* theme = g_settings_get_string(settings, "theme-name");
        if (theme != nullptr && *theme != '\0') {
            setting.theme = theme;
        }
        g_free(theme);
        g_object_unref(settings);
    }
    g_settings_schema_unref(schema);
    return setting;
}

// One context for the whole run, made at the first sound so that start-up does not pay for it.
ca_context* Context() {
    static ca_context* const context = [] {
        ca_context* made = nullptr;
        if (ca_context_create(&made) != CA_SUCCESS) {
            return static_cast<ca_context*>(nullptr);
        }
        ca_context_change_props(made, CA_PROP_APPLICATION_NAME, "Varnel", CA_PROP_APPLICATION_ID,
                                "varnel", CA_PROP_APPLICATION_ICON_NAME, "varnel", nullptr);
        return made;
    }();
    return context;
}

} // namespace

void PlayEventSound(const std::string& eventId) {
    const SoundSetting setting = ReadSoundSetting();
    ca_context* context = Context();
    // Switched off, missing from the theme or without a sound server, the event rings the bell,
    // which the desktop makes heard or seen as its own setting for it says.
    if (context == nullptr || ca_context_play(context, 0, CA_PROP_EVENT_ID, eventId.c_str(),
                                              CA_PROP_CANBERRA_XDG_THEME_NAME,
                                              setting.theme.c_str(), CA_PROP_CANBERRA_ENABLE,
                                              setting.enabled ? "1" : "0", nullptr) != CA_SUCCESS) {
        QApplication::beep();
    }
}
