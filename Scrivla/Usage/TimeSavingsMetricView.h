#pragma once
// The overview's "Time saved" tile and its details popover: the signed-in
// owner's estimated writing time saved on this machine, all time and this
// month, the drafts counted and since when; signed out, an invitation to
// sign in. Every redraw reads the owner's ledger afresh from the source (no
// figures are kept), and the source's `changed()` redraws the tile and an
// open popover. Main thread only.

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;

namespace scrivla {

class AppTypography;
class OverviewMetricButton;
class TimeSavingsSource;

class TimeSavingsMetricView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int detailsWidth = 320;

    // `ownerID` is the signed-in account's owner digest; none signed out.
    TimeSavingsMetricView(TimeSavingsSource& store, std::optional<QString> ownerID, AppTypography& typography,
                          QWidget* parent = nullptr);
    ~TimeSavingsMetricView() override;

    const std::optional<QString>& ownerID() const { return m_ownerID; }
    // The overview hands over the owner it reads at each redraw.
    void setOwnerID(std::optional<QString> ownerID);

    OverviewMetricButton* tile() const { return m_tile; }
    bool showingDetails() const { return m_details != nullptr; }
    // The open popover; null while it is closed.
    QWidget* details() const { return m_details; }
    void showDetails();

    // The figures as the card shows them now.
    struct Figures {
        QString allTime;
        QString thisMonth;
        QString draftsUsed;
        QString trackingDate;
    };
    std::optional<Figures> figures() const;

private:
    void refresh();

    TimeSavingsSource& m_store;
    std::optional<QString> m_ownerID;
    AppTypography& m_typography;
    OverviewMetricButton* m_tile;
    QPointer<QWidget> m_details;
};

} // namespace scrivla
