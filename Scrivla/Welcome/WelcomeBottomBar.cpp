/*
 * Turns a computed navigation and the learning setup into the state of seven child widgets. The
 * constructor builds them and wires their signals once, and present then rewrites what they show
 * on each call. The fix being offered is kept in m_shownFix, which links present to the fix
 * button's click handler: the handler reads it at click time, so it has to match what the button
 * shows. Presses leave as signals and change nothing here; the owner answers them and calls
 * present again for a new state.
 */
#include "WelcomeBottomBar.h"

#include "WelcomeContinueButton.h"
#include "WelcomeLook.h"

#include "Scrivla/UI/SymbolLabel.h"
#include "Scrivla/UI/VelmTheme.h"
#include "Scrivla/UI/LabelText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace scrivla {

namespace {

QPushButton* textButton(const QString& title, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setFlat(true);
    button->setFont(font);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(WelcomeLook::textButtonStyle(color));
    return button;
}

} // namespace

QString WelcomeBottomBar::noticeSymbol(StyleLearningSetup::Status status)
{
    // Every status other than chooseFolders, including one added to the enum later, falls back to
    // the plain information symbol.
    return status == StyleLearningSetup::Status::chooseFolders ? QStringLiteral("exclamationmark.triangle")
                                                               : QStringLiteral("info.circle");
}

// Returns at most one fix. The kind none, which the default-constructed result carries, means that
// the notice has a message but no button.
WelcomeBottomBar::Fix WelcomeBottomBar::fixFor(const StyleLearningSetup& setup)
{
    using Status = StyleLearningSetup::Status;
    // front() needs a non-empty list, so chooseFolders without blocked accounts falls through to
    // no fix. With several blocked, say two, only the first is named and its id carried; the
    // second gets its turn once the first has left the list.
    if (setup.status == Status::chooseFolders && !setup.blockedAccounts.empty()) {
        const AccountLearningPlan& first = setup.blockedAccounts.front();
        return {Fix::Kind::chooseFolder, QStringLiteral("Choose folder for ") + first.name, first.id};
    }
    if (setup.status == Status::locked)
        return {Fix::Kind::unlockProfile, QStringLiteral("Unlock writing profile…"), {}};
    return {};
}

WelcomeBottomBar::WelcomeBottomBar(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    const QColor& warning = VelmTheme::coral();
    // The notice's ground: `cream` at 6.5 %.
    m_notice = new WelcomeBox(VelmTheme::withOpacity(WelcomeLook::cream(), 0.065), 10, this);
    auto* notice = new QVBoxLayout(m_notice);
    notice->setContentsMargins(11, 11, 11, 11);
    notice->setSpacing(8);
    m_noticeMessage = new SymbolLabel(QStringLiteral("info.circle"), QString(), WelcomeLook::font(10), warning, true,
                                      m_notice);
    notice->addWidget(m_noticeMessage);
    m_fix = textButton(QString(), WelcomeLook::font(11, QFont::Medium), WelcomeLook::cream(), m_notice);
    notice->addWidget(m_fix, 0, Qt::AlignLeft);
    layout->addWidget(m_notice);

    auto* row = new QHBoxLayout;
    m_back = textButton(QStringLiteral("Back"), WelcomeLook::font(12), VelmTheme::white(0.6), this);
    // At 50 % its thin 11-point strokes read below 4.5:1 on a screen.
    m_setUpLater = textButton(QStringLiteral("Set up later"), WelcomeLook::font(11), VelmTheme::white(0.6), this);
    m_primary = new WelcomeContinueButton(this);
    row->addWidget(m_back);
    // The stretch keeps "Set up later" and the primary button at the trailing edge, also when Back
    // is hidden and takes no space.
    row->addStretch(1);
    row->addWidget(m_setUpLater);
    row->addSpacing(8);
    row->addWidget(m_primary);
    layout->addLayout(row);

    m_footnote = WelcomeLook::label(QString(), WelcomeLook::font(10), VelmTheme::white(0.6), false, this);
    m_footnote->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(m_footnote);

    connect(m_back, &QPushButton::clicked, this, &WelcomeBottomBar::backPressed);
    connect(m_setUpLater, &QPushButton::clicked, this, &WelcomeBottomBar::setUpLaterPressed);
    connect(m_primary, &QAbstractButton::clicked, this, &WelcomeBottomBar::primaryPressed);
    // The kind decides the signal, and none emits nothing. One connection serves every fix because
    // the member is read on each click and not captured here.
    connect(m_fix, &QPushButton::clicked, this, [this] {
        if (m_shownFix.kind == Fix::Kind::chooseFolder)
            Q_EMIT chooseFolderPressed(m_shownFix.planID);
        else if (m_shownFix.kind == Fix::Kind::unlockProfile)
            Q_EMIT unlockPressed();
    });
}

void WelcomeBottomBar::present(const WelcomeNavigation& navigation, const StyleLearningSetup& setup)
{
    m_notice->setVisible(navigation.showsNotice);
    if (navigation.showsNotice) {
        const QString message = setup.message();
        m_noticeMessage->setSymbol(noticeSymbol(setup.status));
        m_noticeMessage->setText(message);
        // Set before the button is updated, since its visibility, text and accessible name below,
        // and later its click, all come from this one value.
        m_shownFix = fixFor(setup);
        m_fix->setVisible(m_shownFix.kind != Fix::Kind::none);
        // One line, cut at the end when too long.
        m_fix->setText(literalLabel(m_fix->fontMetrics().elidedText(m_shownFix.title, Qt::ElideRight, 520)));
        // The full title, because the visible text may have lost its end to the 520 limit.
        m_fix->setAccessibleName(m_shownFix.title);
        // Read as one element.
        m_notice->setAccessibleName(m_shownFix.kind == Fix::Kind::none ? message
                                                                         : message + QStringLiteral(" ") + m_shownFix.title);
    } else {
        // Drops the old fix together with the notice, so no plan id from an earlier setup stays
        // behind.
        m_shownFix = {};
    }
    m_back->setVisible(navigation.showsBack);
    m_back->setEnabled(navigation.backEnabled);
    m_setUpLater->setVisible(navigation.showsSetUpLater);
    m_primary->setText(literalLabel(navigation.primaryTitle));
    m_primary->setEnabled(navigation.canAdvance);
    m_primary->updateGeometry();
    // Without a footnote the label is hidden and its text emptied, so an earlier footnote can't
    // linger.
    m_footnote->setVisible(navigation.footnote.has_value());
    m_footnote->setText(navigation.footnote.value_or(QString()));
}

} // namespace scrivla
