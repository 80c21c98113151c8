#include "sound.h"

#include <QApplication>
#include <canberra.h>
#include <dlfcn.h>
#include <gio/gio.h>

namespace {

void Unsaid(const char* /*file*/, int /*line*/, const char* /*function*/, int /*error*/,
            const char* /*format*/, ...) {}

// libcanberra and GIO, loaded at the first sound: linked in, they and theirs would be loaded and
// bound at every start.
class SoundLibraries {
  public:
    SoundLibraries() {
        void* const canberra = dlopen("libcanberra.so.0", RTLD_LAZY | RTLD_LOCAL);
        void* const gio = dlopen("libgio-2.0.so.0", RTLD_LAZY | RTLD_LOCAL);
        // ALSA, where libcanberra plays through it, reports a machine without a sound device on
        // the terminal; the event rings the bell then, which is nothing to report.
        void* const alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
        int (*setErrorHandler)(decltype(&Unsaid)) = nullptr;
        if (Find(alsa, "snd_lib_error_set_handler", setErrorHandler)) {
            setErrorHandler(Unsaid);
        }
        hasCanberra_ = Find(canberra, "ca_context_create", create) &&
                       Find(canberra, "ca_context_change_props", changeProps) &&
                       Find(canberra, "ca_context_play", play);
        hasSettings_ = Find(gio, "g_settings_schema_source_get_default", defaultSource) &&
                       Find(gio, "g_settings_schema_source_lookup", lookup) &&
                       Find(gio, "g_settings_schema_has_key", hasKey) &&
                       Find(gio, "g_settings_schema_unref", unrefSchema) &&
                       Find(gio, "g_settings_new_full", newSettings) &&
                       Find(gio, "g_settings_get_boolean", getBoolean) &&
                       Find(gio, "g_settings_get_string", getString) && Find(gio, "g_free", free) &&
                       Find(gio, "g_object_unref", unrefObject);
    }

    bool HasCanberra() const { return hasCanberra_; }
    bool HasSettings() const { return hasSettings_; }

    decltype(&ca_context_create) create = nullptr;
    decltype(&ca_context_change_props) changeProps = nullptr;
    decltype(&ca_context_play) play = nullptr;
    decltype(&g_settings_schema_source_get_default) defaultSource = nullptr;
    decltype(&g_settings_schema_source_lookup) lookup = nullptr;
    decltype(&g_settings_schema_has_key) hasKey = nullptr;
    decltype(&g_settings_schema_unref) unrefSchema = nullptr;
    decltype(&g_settings_new_full) newSettings = nullptr;
    decltype(&g_settings_get_boolean) getBoolean = nullptr;
    decltype(&g_settings_get_string) getString = nullptr;
    decltype(&g_free) free = nullptr;
    decltype(&g_object_unref) unrefObject = nullptr;

  private:
    // Whether the library is loaded and has the function. Not looked up without the library:
    // dlsym would search the whole program then.
    template <typename Function> static bool Find(void* library, const char* name, Function& f) {
        f = library != nullptr ? reinterpret_cast<Function>(dlsym(library, name)) : nullptr;
        return f != nullptr;
    }

    bool hasCanberra_ = false;
    bool hasSettings_ = false;
};

// The user's setting for event sounds, where the desktop keeps it (GNOME and the desktops that
// share its settings); elsewhere event sounds are on, in the freedesktop theme.
struct SoundSetting {
    bool enabled = true;
    std::string theme = "freedesktop";
};

SoundSetting ReadSoundSetting(const SoundLibraries& g) {
    SoundSetting setting;
    if (!g.HasSettings()) {
        return setting;
    }
    GSettingsSchemaSource* source = g.defaultSource();
    GSettingsSchema* schema =
        source != nullptr ? g.lookup(source, "org.gnome.desktop.sound", TRUE) : nullptr;
    if (schema == nullptr) {
        return setting;
    }
    if (g.hasKey(schema, "event-sounds") && g.hasKey(schema, "theme-name")) {
        GSettings* settings = g.newSettings(schema, nullptr, nullptr);
        setting.enabled = g.getBoolean(settings, "event-sounds") != FALSE;
        gchar* theme = g.getString(settings, "theme-name");
        if (theme != nullptr && *theme != '\0') {
            setting.theme = theme;
        }
        g.free(theme);
        g.unrefObject(settings);
    }
    g.unrefSchema(schema);
    return setting;
}

// One context for the whole run, made at the first sound.
ca_context* Context(const SoundLibraries& ca) {
    static ca_context* const context = [&ca] {
        ca_context* made = nullptr;
        if (!ca.HasCanberra() || ca.create(&made) != CA_SUCCESS) {
            return static_cast<ca_context*>(nullptr);
        }
        ca.changeProps(made, CA_PROP_APPLICATION_NAME, "Varnel", CA_PROP_APPLICATION_ID, "varnel",
                       CA_PROP_APPLICATION_ICON_NAME, "varnel", nullptr);
        return made;
    }();
    return context;
}

} // namespace

void PlayEventSound(const std::string& eventId) {
    static const SoundLibraries libraries;
    const SoundSetting setting = ReadSoundSetting(libraries);
    ca_context* context = Context(libraries);
    // Switched off, missing from the theme, or without libcanberra or a sound server, the event
    // rings the bell, which the desktop makes heard or seen as its own setting for it says.
    if (context == nullptr || libraries.play(context, 0, CA_PROP_EVENT_ID, eventId.c_str(),
                                             CA_PROP_CANBERRA_XDG_THEME_NAME, setting.theme.c_str(),
                                             CA_PROP_CANBERRA_ENABLE, setting.enabled ? "1" : "0",
                                             nullptr) != CA_SUCCESS) {
        QApplication::beep();
    }
}
