#pragma once
// The model usage card: which cloud models served the signed-in user's
// completed generations in the last 30 days, as a share bar, up to five
// visible rows and a total. It loads its figures itself, keeps them only for
// the account revision they were loaded under, loads again whenever its
// identity (revision, sign-in, used generations) changes while it is shown,
// and offers a refresh. One load runs at a time; a load that was superseded
// or whose revision passed leaves no trace. A failure shows only a fixed
// text. Main thread only.

#include "ScrivlaCore/Service/EngineModelUsage.h"
#include "ScrivlaCore/Support/Task.h"

#include <QColor>
#include <QList>
#include <QUuid>

#include "Scrivla/UI/GlassAppearance.h"

#include <array>
#include <optional>

class QAbstractButton;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace scrivla {

class AccountStore;
class ProgressSpinner;

// The bar of shares: one segment per entry, exactly `count` × width ÷ total
// wide, clipped to a capsule. Hidden from accessibility.
class ModelShareBar final : public QWidget {
    Q_OBJECT

public:
    struct Segment {
        qint64 count = 0;
        QColor color;
    };

    explicit ModelShareBar(QList<Segment> segments, QWidget* parent = nullptr);

    // The segments' rectangles inside `bounds`.
    static QList<QRectF> segmentRects(const QList<Segment>& segments, const QRectF& bounds);

    QSize sizeHint() const override { return {200, 8}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<Segment> m_segments;
};

class ModelsUsedCard final : public VelmGlassCard {
    Q_OBJECT

public:
    struct RefreshIdentity {
        QUuid owner;
        bool signedIn = false;
        // Always none: the account record carries no used-generation count.
        std::optional<qint64> generations;
        bool operator==(const RefreshIdentity&) const = default;
    };

    static inline const QString unavailableMessage = QStringLiteral("Model usage is unavailable. Try refreshing.");

    // Teal, peach, lavender, white at 55 %.
    static const std::array<QColor, 4>& colors();
    // Largest count first; equal counts by id.
    static QList<EngineModelUsage::Entry> orderedEntries(const EngineModelUsage& usage);
    // The drafting model's name for its three ids, else the id.
    static QString displayName(const QString& model);

    explicit ModelsUsedCard(AccountStore& store, QWidget* parent = nullptr);
    ~ModelsUsedCard() override;

    RefreshIdentity refreshIdentity() const;
    // The figures of the current revision while signed in; none otherwise.
    std::optional<EngineModelUsage> currentUsage() const;
    QString statusMessage() const;
    const std::optional<QString>& error() const { return m_error; }
    bool loading() const { return m_request.has_value(); }

    QAbstractButton* refreshButton() const { return m_refresh; }
    // The list rows shown now, in order.
    QList<QWidget*> rows() const;
    QScrollArea* list() const { return m_list; }
    ModelShareBar* bar() const { return m_bar; }
    QLabel* statusLabel() const { return m_status; }
    QLabel* errorLabel() const { return m_errorLine; }
    QLabel* summaryLabel() const { return m_summary; }

    // The refresh control's load.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QCoro::Task<void> keyedRun(CancellationToken token);
    QCoro::Task<void> load(CancellationToken token);
    void finishRequest(const QUuid& id);
    void storeChanged();
    void render();

    AccountStore& m_store;
    std::optional<EngineModelUsage> m_usage;
    std::optional<QUuid> m_usageOwner;
    std::optional<QString> m_error;
    std::optional<QUuid> m_request;
    std::optional<RefreshIdentity> m_identity;
    CancellationToken m_lifetime;
    TaskHandle m_keyed;
    TaskHandle m_refreshTask;

    QAbstractButton* m_refresh;
    ProgressSpinner* m_spinner;
    QVBoxLayout* m_body;
    ModelShareBar* m_bar = nullptr;
    QScrollArea* m_list = nullptr;
    QLabel* m_summary = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_errorLine = nullptr;
};

} // namespace scrivla
