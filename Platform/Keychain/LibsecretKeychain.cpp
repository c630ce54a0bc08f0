#include "LibsecretKeychain.h"

#include <QLoggingCategory>

#include <libsecret/secret.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace scrivla::platform {

namespace {

Q_LOGGING_CATEGORY(keychainLog, "scrivla.keychain")

// libsecret promises little about concurrent use; one call at a time also
// makes the check-then-create of `add` atomic within the process.
std::mutex callMutex;

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

struct ValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using HashTablePtr = std::unique_ptr<GHashTable, HashTableUnref>;

class ErrorSlot {
public:
    ErrorSlot() = default;
    ~ErrorSlot() { g_clear_error(&m_error); }
    ErrorSlot(const ErrorSlot&) = delete;
    ErrorSlot& operator=(const ErrorSlot&) = delete;
    GError** out()
    {
        g_clear_error(&m_error);
        return &m_error;
    }
    const GError* get() const { return m_error; }

private:
    GError* m_error = nullptr;
};

// Items are matched by their service and account, like generic passwords.
const SecretSchema& itemSchema()
{
    static const SecretSchema schema = [] {
        SecretSchema value{};
        value.name = "com.corvane.mac.GenericPassword";
        value.flags = SECRET_SCHEMA_NONE;
        value.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        value.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return value;
    }();
    return schema;
}

HashTablePtr attributesOf(const KeychainItemID& item)
{
    GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    g_hash_table_insert(table, g_strdup("service"), g_strdup(item.service.toUtf8().constData()));
    g_hash_table_insert(table, g_strdup("account"), g_strdup(item.account.toUtf8().constData()));
    return HashTablePtr(table);
}

ValuePtr valueOf(const QByteArray& data)
{
    return ValuePtr(secret_value_new(data.constData(), data.size(), "application/octet-stream"));
}

KeychainStatus statusOf(const GError* error)
{
    if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED))
        return KeychainStatus::interactionNotAllowed;
    if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT))
        return KeychainStatus::itemNotFound;
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return KeychainStatus::userCanceled;
    if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_NO_REPLY:
        case G_DBUS_ERROR_NO_SERVER:
        case G_DBUS_ERROR_DISCONNECTED:
        case G_DBUS_ERROR_TIMEOUT:
        case G_DBUS_ERROR_TIMED_OUT:
        case G_DBUS_ERROR_SPAWN_FAILED:
        case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
        case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
        case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
            return KeychainStatus::notAvailable;
        default: break;
        }
    }
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED) || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED))
        return KeychainStatus::notAvailable;
    return KeychainStatus::internalComponent;
}

KeychainStatus failure(const char* step, const GError* error)
{
    const KeychainStatus status = statusOf(error);
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        qCInfo(keychainLog).noquote() << QStringLiteral("Secret Service call let go: step=%1").arg(QLatin1String(step));
        return status;
    }
    qCWarning(keychainLog).noquote() << QStringLiteral("Secret Service call failed: step=%1 status=%2 error=%3")
                                            .arg(QLatin1String(step), QString::number(int(status)),
                                                 QString::fromUtf8(error->message));
    return status;
}

const char* pathOf(gpointer proxy)
{
    return g_dbus_proxy_get_object_path(G_DBUS_PROXY(proxy));
}

// The main context a call's D-Bus objects are made in. Releasing a proxy
// leaves gio's part of its release (the weak references of its signal
// subscriptions) as pending work on the context it was made in. Each call
// makes its objects in a private context and runs that work before it
// returns, so none waits on the caller's thread, where a thread that ends
// first (a quit soon after start-up) would drop it unrun and leak it.
class CallContext {
public:
    CallContext() : m_context(g_main_context_new()) { g_main_context_push_thread_default(m_context); }
    ~CallContext()
    {
        while (g_main_context_iteration(m_context, FALSE)) {
        }
        g_main_context_pop_thread_default(m_context);
        g_main_context_unref(m_context);
    }
    CallContext(const CallContext&) = delete;
    CallContext& operator=(const CallContext&) = delete;

private:
    GMainContext* m_context;
};

// The service's prompts (an unlock, a new collection), let go at once with
// their call. The library's own wait, when its call is cancelled, asks the
// service to dismiss the prompt and then waits for the prompt's end or for
// the answer to that request. The answer is delivered on the thread that
// cancelled, the quit's main thread, which is by then joining the worker in
// the call and never takes it in; and GNOME Keyring 42 aborts on a dismissed
// unlock prompt, to start again with the person's keyring locked. Here the
// call ends as cancelled and nothing is asked of the service: the prompt
// stays with the person, who may still answer or cancel it, as after any
// caller that has gone.
struct PromptWait {
    GTask* task = nullptr;
    SecretPrompt* prompt = nullptr;
    GCancellable* caller = nullptr;
    gulong cancelled = 0;
    std::atomic<bool> returned = false;
};

// Returns the call's result once, whichever end comes first.
bool claimReturn(PromptWait& wait)
{
    return !wait.returned.exchange(true);
}

void promptCallerCancelled(GCancellable*, gpointer data)
{
    // Runs on the thread that lets go; the task returns on its own context.
    auto* wait = static_cast<PromptWait*>(data);
    if (claimReturn(*wait))
        g_task_return_new_error(wait->task, G_IO_ERROR, G_IO_ERROR_CANCELLED, "The prompt was let go");
}

void promptPerformed(GObject*, GAsyncResult* result, gpointer data)
{
    auto* wait = static_cast<PromptWait*>(data);
    GError* error = nullptr;
    GVariant* value = secret_prompt_perform_finish(wait->prompt, result, &error);
    if (wait->caller)
        g_cancellable_disconnect(wait->caller, wait->cancelled);
    if (claimReturn(*wait)) {
        if (error)
            g_task_return_error(wait->task, error);
        else
            g_task_return_pointer(wait->task, value, reinterpret_cast<GDestroyNotify>(g_variant_unref));
    } else {
        g_clear_error(&error);
        if (value)
            g_variant_unref(value);
    }
    g_object_unref(wait->task);
    g_object_unref(wait->prompt);
    g_clear_object(&wait->caller);
    delete wait;
}

void promptAsync(SecretService* service, SecretPrompt* prompt, const GVariantType* returnType,
                 GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data)
{
    GTask* task = g_task_new(service, nullptr, callback, data);
    if (g_cancellable_is_cancelled(cancellable)) {
        g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_CANCELLED, "The prompt was let go");
        g_object_unref(task);
        return;
    }
    auto* wait = new PromptWait{.task = task,
                                .prompt = static_cast<SecretPrompt*>(g_object_ref(prompt)),
                                .caller = cancellable ? static_cast<GCancellable*>(g_object_ref(cancellable)) : nullptr};
    // The library's wait is not handed the caller's cancellable: its end on
    // cancelling is the one this replaces. A wait let go ends with the
    // service's answer, or stays pending on the call's own context.
    secret_prompt_perform(prompt, nullptr, returnType, nullptr, promptPerformed, wait);
    if (cancellable)
        wait->cancelled = g_cancellable_connect(cancellable, G_CALLBACK(promptCallerCancelled), wait, nullptr);
}

GVariant* promptFinish(SecretService*, GAsyncResult* result, GError** error)
{
    return static_cast<GVariant*>(g_task_propagate_pointer(G_TASK(result), error));
}

GVariant* promptSync(SecretService* service, SecretPrompt* prompt, GCancellable* cancellable,
                     const GVariantType* returnType, GError** error)
{
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GAsyncResult* result = nullptr;
    promptAsync(service, prompt, returnType, cancellable,
                [](GObject*, GAsyncResult* done, gpointer slot) {
                    *static_cast<GAsyncResult**>(slot) = static_cast<GAsyncResult*>(g_object_ref(done));
                },
                &result);
    while (!result)
        g_main_context_iteration(context, TRUE);
    GVariant* value = promptFinish(service, result, error);
    g_object_unref(result);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return value;
}

// The library's service with the prompts above; every object a call finds
// through it prompts through it.
GType serviceType()
{
    static const GType type = g_type_register_static_simple(
        SECRET_TYPE_SERVICE, "ScrivlaSecretService", sizeof(SecretServiceClass),
        [](gpointer type, gpointer) {
            auto* service = static_cast<SecretServiceClass*>(type);
            service->prompt_sync = promptSync;
            service->prompt_async = promptAsync;
            service->prompt_finish = promptFinish;
        },
        sizeof(SecretService), nullptr, GTypeFlags(0));
    return type;
}

// One call's connection to the service; nothing is cached between calls, so
// every lock state read is current.
class Session {
public:
    explicit Session(GCancellable* cancellable) : m_cancellable(cancellable)
    {
        ErrorSlot error;
        m_service.reset(secret_service_open_sync(serviceType(), nullptr, SECRET_SERVICE_OPEN_SESSION,
                                                 m_cancellable, error.out()));
        if (!m_service && !g_cancellable_is_cancelled(cancellable)) {
            qCWarning(keychainLog).noquote() << "No Secret Service is reachable:"
                                             << (error.get() ? error.get()->message : "");
        }
    }

    bool isOpen() const { return m_service != nullptr; }
    SecretService* service() const { return m_service.get(); }

    // Matching items, the earliest first, so every reader agrees on which of
    // several duplicates is the item.
    std::expected<std::vector<ObjectPtr<SecretItem>>, KeychainStatus> search(const KeychainItemID& item) const
    {
        ErrorSlot error;
        const HashTablePtr attributes = attributesOf(item);
        GList* found = secret_service_search_sync(m_service.get(), &itemSchema(), attributes.get(), SECRET_SEARCH_ALL,
                                                  m_cancellable, error.out());
        if (error.get())
            return std::unexpected(failure("search", error.get()));
        std::vector<ObjectPtr<SecretItem>> items;
        for (GList* entry = found; entry != nullptr; entry = entry->next)
            items.emplace_back(static_cast<SecretItem*>(entry->data));
        g_list_free(found);
        std::sort(items.begin(), items.end(), [](const auto& left, const auto& right) {
            const guint64 leftCreated = secret_item_get_created(left.get());
            const guint64 rightCreated = secret_item_get_created(right.get());
            if (leftCreated != rightCreated)
                return leftCreated < rightCreated;
            const QByteArray leftPath(pathOf(left.get()));
            const QByteArray rightPath(pathOf(right.get()));
            if (leftPath.size() != rightPath.size())
                return leftPath.size() < rightPath.size();
            return leftPath < rightPath;
        });
        return items;
    }

    // Unlocks an item or collection; this may show the service's prompt.
    KeychainStatus unlock(gpointer object) const
    {
        ErrorSlot error;
        GList* objects = g_list_append(nullptr, object);
        GList* unlocked = nullptr;
        const gint count = secret_service_unlock_sync(m_service.get(), objects, m_cancellable, &unlocked, error.out());
        g_list_free(objects);
        g_list_free_full(unlocked, g_object_unref);
        if (error.get())
            return failure("unlock", error.get());
        return count > 0 ? KeychainStatus::success : KeychainStatus::userCanceled;
    }

    KeychainStatus ensureUnlocked(SecretItem* item, bool allowInteraction) const
    {
        if (!secret_item_get_locked(item))
            return KeychainStatus::success;
        if (!allowInteraction)
            return KeychainStatus::interactionNotAllowed;
        return unlock(item);
    }

    // The collection new items go to, unlocked.
    std::expected<ObjectPtr<SecretCollection>, KeychainStatus> defaultCollection(bool allowInteraction) const
    {
        ErrorSlot error;
        ObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
            m_service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, m_cancellable, error.out()));
        if (error.get())
            return std::unexpected(failure("default collection", error.get()));
        if (!collection) {
            // Making the first collection asks the user for its password.
            if (!allowInteraction)
                return std::unexpected(KeychainStatus::interactionNotAllowed);
            collection.reset(secret_collection_create_sync(m_service.get(), "Login", SECRET_COLLECTION_DEFAULT,
                                                           SECRET_COLLECTION_CREATE_NONE, m_cancellable, error.out()));
            if (error.get())
                return std::unexpected(failure("create collection", error.get()));
            if (!collection)
                return std::unexpected(KeychainStatus::userCanceled);
        }
        if (secret_collection_get_locked(collection.get())) {
            if (!allowInteraction)
                return std::unexpected(KeychainStatus::interactionNotAllowed);
            if (const KeychainStatus status = unlock(collection.get()); status != KeychainStatus::success)
                return std::unexpected(status);
        }
        return collection;
    }

private:
    GCancellable* const m_cancellable;
    ObjectPtr<SecretService> m_service;
};

struct Lookup {
    explicit Lookup(GCancellable* cancellable) : session(cancellable) {}
    Session session;
    std::vector<ObjectPtr<SecretItem>> items; // the earliest first
};

// Opens a session and finds the items named `item`.
std::expected<Lookup, KeychainStatus> lookUp(const KeychainItemID& item, GCancellable* cancellable)
{
    if (g_cancellable_is_cancelled(cancellable))
        return std::unexpected(KeychainStatus::userCanceled);
    Lookup lookup(cancellable);
    if (!lookup.session.isOpen()) {
        return std::unexpected(g_cancellable_is_cancelled(cancellable) ? KeychainStatus::userCanceled
                                                                        : KeychainStatus::notAvailable);
    }
    auto items = lookup.session.search(item);
    if (!items)
        return std::unexpected(items.error());
    lookup.items = std::move(*items);
    return lookup;
}

// As `lookUp`, failing with `itemNotFound` when there is no such item.
std::expected<Lookup, KeychainStatus> lookUpExisting(const KeychainItemID& item, GCancellable* cancellable)
{
    auto lookup = lookUp(item, cancellable);
    if (lookup && lookup->items.empty())
        return std::unexpected(KeychainStatus::itemNotFound);
    return lookup;
}

} // namespace

LibsecretKeychain::LibsecretKeychain() : m_cancellable(g_cancellable_new()) {}

LibsecretKeychain::~LibsecretKeychain()
{
    g_object_unref(m_cancellable);
}

void LibsecretKeychain::letGo()
{
    g_cancellable_cancel(m_cancellable);
}

std::expected<QByteArray, KeychainStatus> LibsecretKeychain::read(const KeychainItemID& item, bool allowInteraction)
{
    std::lock_guard lock(callMutex);
    // Before the call's objects, so that it ends after them.
    const CallContext context;
    const auto lookup = lookUpExisting(item, m_cancellable);
    if (!lookup)
        return std::unexpected(lookup.error());
    SecretItem* found = lookup->items.front().get();
    if (const KeychainStatus status = lookup->session.ensureUnlocked(found, allowInteraction);
        status != KeychainStatus::success)
        return std::unexpected(status);
    ErrorSlot error;
    if (!secret_item_load_secret_sync(found, m_cancellable, error.out()))
        return std::unexpected(failure("load secret", error.get()));
    const ValuePtr value(secret_item_get_secret(found));
    if (!value)
        return std::unexpected(KeychainStatus::internalComponent);
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return QByteArray(bytes, qsizetype(length));
}

KeychainStatus LibsecretKeychain::add(const KeychainItemID& item, const QByteArray& data, const QString& label,
                                      bool allowInteraction)
{
    std::lock_guard lock(callMutex);
    // Before the call's objects, so that it ends after them.
    const CallContext context;
    const auto lookup = lookUp(item, m_cancellable);
    if (!lookup)
        return lookup.error();
    if (!lookup->items.empty())
        return KeychainStatus::duplicateItem;
    const Session& session = lookup->session;
    auto collection = session.defaultCollection(allowInteraction);
    if (!collection)
        return collection.error();

    ErrorSlot error;
    const HashTablePtr attributes = attributesOf(item);
    const ValuePtr value = valueOf(data);
    const ObjectPtr<SecretItem> created(secret_item_create_sync(collection->get(), &itemSchema(), attributes.get(),
                                                                label.toUtf8().constData(), value.get(),
                                                                SECRET_ITEM_CREATE_NONE, m_cancellable, error.out()));
    if (!created)
        return error.get() ? failure("create item", error.get()) : KeychainStatus::internalComponent;

    // The service has no atomic "create unless present": another process may
    // have added the same item meanwhile. The earliest item stays; a later
    // one of ours is taken back and reported as a duplicate.
    const auto after = session.search(item);
    if (after && !after->empty() && qstrcmp(pathOf(after->front().get()), pathOf(created.get())) != 0) {
        if (!secret_item_delete_sync(created.get(), m_cancellable, error.out()))
            failure("delete duplicate", error.get());
        return KeychainStatus::duplicateItem;
    }
    return KeychainStatus::success;
}

KeychainStatus LibsecretKeychain::update(const KeychainItemID& item, const QByteArray& data, const QString& label,
                                         bool allowInteraction)
{
    std::lock_guard lock(callMutex);
    // Before the call's objects, so that it ends after them.
    const CallContext context;
    const auto lookup = lookUpExisting(item, m_cancellable);
    if (!lookup)
        return lookup.error();
    SecretItem* found = lookup->items.front().get();
    if (const KeychainStatus status = lookup->session.ensureUnlocked(found, allowInteraction);
        status != KeychainStatus::success)
        return status;
    // The label first: if the secret then fails, the item keeps its data.
    ErrorSlot error;
    if (!secret_item_set_label_sync(found, label.toUtf8().constData(), m_cancellable, error.out()))
        return failure("set label", error.get());
    const ValuePtr value = valueOf(data);
    if (!secret_item_set_secret_sync(found, value.get(), m_cancellable, error.out()))
        return failure("set secret", error.get());
    return KeychainStatus::success;
}

KeychainStatus LibsecretKeychain::remove(const KeychainItemID& item)
{
    std::lock_guard lock(callMutex);
    // Before the call's objects, so that it ends after them.
    const CallContext context;
    const auto lookup = lookUpExisting(item, m_cancellable);
    if (!lookup)
        return lookup.error();
    for (const auto& found : lookup->items) {
        if (const KeychainStatus status = lookup->session.ensureUnlocked(found.get(), true);
            status != KeychainStatus::success)
            return status;
        ErrorSlot error;
        if (!secret_item_delete_sync(found.get(), m_cancellable, error.out()))
            return failure("delete item", error.get());
    }
    return KeychainStatus::success;
}

} // namespace scrivla::platform
