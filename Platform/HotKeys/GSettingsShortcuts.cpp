// GNOME's keybindings through GIO's GSettings.
#include "DesktopSymbolicHotKeys.h"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include <cstring>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace scrivla::platform {

namespace {

// The media-keys schema is fixed and lists the paths of the custom bindings. The second schema is
// relocatable, so it is opened once for each of those paths.
constexpr char mediaKeysSchema[] = "org.gnome.settings-daemon.plugins.media-keys";
constexpr char customBindingSchema[] = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";

// Left undefined on purpose: an `Owned` of a GLib type without its own release function below does
// not compile, instead of being freed the wrong way.
template <typename T> struct Unref;
template <> struct Unref<GSettingsSchemaSource> {
    void operator()(GSettingsSchemaSource* p) const { g_settings_schema_source_unref(p); }
};
template <> struct Unref<GSettingsSchema> {
    void operator()(GSettingsSchema* p) const { g_settings_schema_unref(p); }
};
template <> struct Unref<GSettingsSchemaKey> {
    void operator()(GSettingsSchemaKey* p) const { g_settings_schema_key_unref(p); }
};
template <> struct Unref<GObject> {
    void operator()(GObject* p) const { g_object_unref(p); }
};
template <> struct Unref<GVariant> {
    void operator()(GVariant* p) const { g_variant_unref(p); }
};
// A unique_ptr skips its deleter when it holds null, so the result of a failed lookup can be
// wrapped first and tested afterwards.
template <typename T> using Owned = std::unique_ptr<T, Unref<T>>;

// Frees a null-terminated array together with its strings, so it fits only arrays whose strings
// belong to the caller.
struct StrvDeleter {
    void operator()(gchar** p) const { g_strfreev(p); }
};

// Reads accelerators out of schemas in one source. It borrows both pointers, so the caller's
// owners must outlive it; a null backend means GLib's default one.
class Reader {
public:
    Reader(GSettingsSchemaSource* source, GSettingsBackend* backend) : m_source(source), m_backend(backend) {}

    // Every accelerator stored under the schema's string and string-list keys
    // (only under `onlyKey` when given).
    void readSchema(const char* id, const char* path, QList<DesktopShortcut>& into, const char* onlyKey = nullptr) const
    {
        Owned<GSettingsSchema> schema(g_settings_schema_source_lookup(m_source, id, FALSE));
        // All of this is settled before the settings object is made, because GLib would end the
        // program on a path that does not fit. A schema that fails simply adds nothing.
        if (!schema || !fitsPath(schema.get(), path) || (onlyKey && !g_settings_schema_has_key(schema.get(), onlyKey)))
            return;
        GSettings* settings = g_settings_new_full(schema.get(), m_backend, path); // no backend: the default
        const Owned<GObject> owner(G_OBJECT(settings));
        const std::unique_ptr<gchar*, StrvDeleter> keys(g_settings_schema_list_keys(schema.get()));
        for (gchar** key = keys.get(); key && *key; ++key) {
            if (onlyKey && g_strcmp0(*key, onlyKey) != 0)
                continue;
            // Gives the stored value, or the schema's default when nothing is stored. Values of
            // other types than the two below are passed over.
            Owned<GVariant> value(g_settings_get_value(settings, *key));
            if (g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING)) {
                add(QString::fromUtf8(g_variant_get_string(value.get(), nullptr)), into);
            } else if (g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING_ARRAY)) {
                gsize count = 0;
                // Only the array is the caller's; the strings still belong to `value`. That is why
                // g_free is used here and not `StrvDeleter`, and why `value` must live until the
                // loop ends.
                const std::unique_ptr<const gchar*, decltype(&g_free)> strings(
                    g_variant_get_strv(value.get(), &count), &g_free);
                for (gsize i = 0; i < count; ++i)
                    add(QString::fromUtf8(strings.get()[i]), into);
            }
        }
    }

    // The user's own bindings, each a relocatable schema at a listed path.
    void readCustomBindings(QList<DesktopShortcut>& into) const
    {
        Owned<GSettingsSchema> schema(g_settings_schema_source_lookup(m_source, mediaKeysSchema, FALSE));
        // The key's presence and type are checked first because GLib also ends the program when a
        // settings object is asked for a key its schema lacks.
        if (!schema || !fitsPath(schema.get(), nullptr)
            || !hasKeyOfType(schema.get(), "custom-keybindings", G_VARIANT_TYPE_STRING_ARRAY))
            return;
        GSettings* settings = g_settings_new_full(schema.get(), m_backend, nullptr);
        const Owned<GObject> owner(G_OBJECT(settings));
        const std::unique_ptr<gchar*, StrvDeleter> paths(g_settings_get_strv(settings, "custom-keybindings"));
        // A listed path that is malformed is turned away by `fitsPath` inside `readSchema`, and
        // the remaining paths are still read.
        for (gchar** path = paths.get(); path && *path; ++path)
            readSchema(customBindingSchema, *path, into, "binding"); // not its command
    }

private:
    // GLib ends the program (g_error) for a settings object whose path does
    // not fit its schema, and the schemas are the user's to write: a
    // relocatable schema needs a valid path, a fixed one takes none (or its
    // own).
    static bool fitsPath(GSettingsSchema* schema, const char* path)
    {
        // Null for a relocatable schema. With such a schema "/a/b/" is accepted, while "a/b/",
        // "/a/b" and "/a//b/" are refused, and so is a null path.
        const char* own = g_settings_schema_get_path(schema);
        if (!path)
            return own != nullptr;
        if (own)
            return g_strcmp0(own, path) == 0;
        return g_str_has_prefix(path, "/") && g_str_has_suffix(path, "/") && !strstr(path, "//");
    }

    static bool hasKeyOfType(GSettingsSchema* schema, const char* name, const GVariantType* type)
    {
        // Has to come before fetching the key, since GLib does not allow asking for a key that is
        // absent.
        if (!g_settings_schema_has_key(schema, name))
            return false;
        const Owned<GSettingsSchemaKey> key(g_settings_schema_get_key(schema, name));
        return g_variant_type_equal(g_settings_schema_key_get_value_type(key.get()), type);
    }

    static void add(const QString& accelerator, QList<DesktopShortcut>& into)
    {
        // Non-accelerator strings (commands, names) do not parse and are left out.
        if (const auto parsed = parseGtkAccelerator(accelerator))
            into.append(*parsed);
    }

    GSettingsSchemaSource* m_source;
    GSettingsBackend* m_backend;
};

} // namespace

std::optional<QList<DesktopShortcut>> readGSettingsShortcuts(const GSettingsShortcutSource& options)
{
    Owned<GSettingsSchemaSource> source;
    if (options.schemaDirectory.isEmpty()) {
        GSettingsSchemaSource* installed = g_settings_schema_source_get_default();
        if (!installed)
            return std::nullopt;
        // The default source belongs to GLib and is only lent, so a reference is taken to balance
        // the one `Owned` gives back.
        source.reset(g_settings_schema_source_ref(installed));
    } else {
        GError* error = nullptr;
        // No parent source is given, so ids are looked up in this folder alone. A folder that
        // cannot be opened leaves `source` null and ends in none.
        source.reset(g_settings_schema_source_new_from_directory(options.schemaDirectory.toLocal8Bit().constData(),
                                                                 nullptr, TRUE, &error));
        if (error)
            g_error_free(error);
        if (!source)
            return std::nullopt;
    }
    Owned<GObject> backend;
    // A memory backend starts out empty, so each read falls back to the schema's default.
    if (options.memoryBackend)
        backend.reset(G_OBJECT(g_memory_settings_backend_new()));

    gchar** fixed = nullptr;
    gchar** relocatable = nullptr;
    g_settings_schema_source_list_schemas(source.get(), TRUE, &fixed, &relocatable);
    // Both arrays are the caller's to free, though only the fixed ids are walked: a relocatable
    // schema cannot be opened without a path.
    const std::unique_ptr<gchar*, StrvDeleter> fixedIds(fixed), relocatableIds(relocatable);

    const Reader reader(source.get(), backend ? G_SETTINGS_BACKEND(backend.get()) : nullptr);
    bool found = false;
    QList<DesktopShortcut> result;
    for (gchar** id = fixed; id && *id; ++id) {
        if (g_str_has_suffix(*id, ".keybindings") || g_strcmp0(*id, mediaKeysSchema) == 0) {
            // Set by the id alone. A desktop whose schemas bind nothing therefore gives an empty
            // list, which differs from none.
            found = true;
            reader.readSchema(*id, nullptr, result);
        }
    }
    if (!found)
        return std::nullopt;
    reader.readCustomBindings(result);
    return result;
}

} // namespace scrivla::platform
