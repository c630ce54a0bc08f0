/*
 * Lays the card out once in the constructor; from then on refresh() sets the counter, list, drop
 * zone, reading row and drop line from the view's two models. Clicks and drops travel the other
 * way, as calls on the models or the view, and change no widget here directly, so a change in a
 * model has to be followed by refresh() to be seen. The rows are a separate step, rebuildRows(),
 * which replaces them when the documents differ from those last shown.
 */
#include "ComposerDocumentsSection.h"

#include "ComposerStyle.h"
#include "NewEmailComposerView.h"

#include "Scrivla/Drafting/NewEmailComposerModel.h"
#include "Scrivla/Library/DocumentFileDropTarget.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/NativePreferencePicker.h"
#include "Scrivla/UI/ProgressSpinner.h"
#include "Scrivla/UI/SymbolImage.h"
#include "Scrivla/UI/SymbolLabel.h"
#include "Scrivla/UI/VelmEnvironment.h"
#include "Scrivla/UI/VelmTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace scrivla {

using namespace composer;

namespace {

// Sizes a row's symbol to its two lines of text.
const QFont& symbolFont()
{
    // Built on the first call rather than at program start, because a QFont needs the application
    // object to exist.
    static const QFont font = AppTypography::systemFont(19);
    return font;
}

} // namespace

// Allows 48 pixels a row, the fixed height Row gives itself, up to three rows. Two documents give
// 96 and three give 144; four would need 192 but stay at 144, so the list scrolls. No documents
// give 0.
int ComposerDocumentsSection::listHeight(qsizetype count)
{
    return int(std::min<qsizetype>(48 * count, 144));
}

ComposerDocumentsSection::Row::Row(NewEmailComposerView& view, const ReferenceDocument& document, bool last)
    : m_document(document)
{
    setObjectName(document.id.toString(QUuid::WithoutBraces));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(10);
    m_symbol = new SymbolLabel(document.usedOCR ? QStringLiteral("doc.viewfinder") : QStringLiteral("doc.text"),
                               QString(), symbolFont(), accentColor(), false);
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_name = new ElidedLabel(document.name, rowFont(), VelmTheme::primaryText());
    m_name->setToolTip(plainToolTip(document.name));
    texts->addWidget(m_name);
    m_kind = makeLabel(document.usedOCR ? scanKind : documentKind, smallFont(), VelmTheme::secondaryText());
    texts->addWidget(m_kind);
    row->addLayout(texts, 1);
    m_review = new PlainSymbolButton(QStringLiteral("eye"), reviewToolTip, QStringLiteral("Review ") + document.name);
    m_remove =
        new PlainSymbolButton(QStringLiteral("xmark"), removeToolTip, QStringLiteral("Remove ") + document.name);
    row->addWidget(m_review);
    row->addWidget(m_remove);
    column->addLayout(row);
    if (!last) {
        m_divider = new Divider(0.4);
        column->addWidget(m_divider);
    }
    // listHeight() counts on exactly this height, divider included, and on the rows' layout having
    // no spacing.
    setFixedHeight(48);

    // The view is watched through a QPointer, so a click after its destruction does nothing. The
    // document is copied because the parameter refers into a list that can change while the row
    // lives.
    const QPointer<NewEmailComposerView> owner(&view);
    const ReferenceDocument shown = document;
    connect(m_review, &QAbstractButton::clicked, this, [owner, shown] {
        if (owner)
            owner->setInspectedDocument(shown);
    });
    const QUuid id = document.id;
    connect(m_remove, &QAbstractButton::clicked, this, [owner, id] {
        if (owner)
            owner->model().removeTemporaryDocument(id);
    });
}

ComposerDocumentsSection::ComposerDocumentsSection(NewEmailComposerView& view) : m_view(view)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QVBoxLayout;
    content->setSpacing(8);
    m_card = makeCard(12, content);
    m_card->setAccessibleDescription(cardDescription);
    outer->addWidget(m_card);

    // 1. The title row.
    auto* title = new QHBoxLayout;
    title->addWidget(makeLabel(heading, headingFont(), VelmTheme::primaryText()));
    m_counter = makeLabel(QString(), smallFont(), VelmTheme::secondaryText());
    title->addWidget(m_counter);
    title->addStretch(1);
    m_add = new VelmButton(addTitle, VelmButton::Style::quiet);
    m_add->setSymbol(QStringLiteral("plus"));
    VelmControlSize::set(m_add, ControlSize::small);
    title->addWidget(m_add);
    content->addLayout(title);

    // 2. The list, or the drop zone.
    m_list = new QScrollArea;
    m_list->setWidgetResizable(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->viewport()->setAutoFillBackground(false);
    auto* rows = new QWidget;
    m_rowsLayout = new QVBoxLayout(rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    // Rows are inserted in front of this stretch, which keeps a short list at the top of the
    // scroll area.
    m_rowsLayout->addStretch(1);
    m_list->setWidget(rows);
    // Has to follow setWidget(), which switches the widget's background filling on; set earlier,
    // it would be lost and the card would be painted over.
    rows->setAutoFillBackground(false);
    content->addWidget(m_list);

    // Just shows that dropping is possible; the card as a whole takes the files, also while the
    // list stands here instead.
    m_dropZone = new QWidget;
    auto* zone = new QHBoxLayout(m_dropZone);
    zone->setContentsMargins(0, 2, 0, 2);
    zone->setSpacing(10);
    zone->addWidget(makeSymbolLabel(QStringLiteral("doc.viewfinder"), 19, accentColor()), 0, Qt::AlignVCenter);
    auto* zoneTexts = new QVBoxLayout;
    zoneTexts->setSpacing(3);
    zoneTexts->addWidget(makeLabel(dropTitle, rowFont(), VelmTheme::primaryText()));
    zoneTexts->addWidget(makeLabel(dropDetail, smallFont(), mutedColor()));
    zone->addLayout(zoneTexts, 1);
    content->addWidget(m_dropZone);

    // 3. The reading row.
    m_reading = new QWidget;
    auto* reading = new QHBoxLayout(m_reading);
    reading->setContentsMargins(0, 0, 0, 0);
    reading->setSpacing(8);
    reading->addWidget(new ProgressSpinner);
    reading->addWidget(makeLabel(readingText, smallFont(), VelmTheme::primaryText()));
    reading->addStretch(1);
    m_cancel = new VelmButton(QStringLiteral("Cancel"));
    VelmControlSize::set(m_cancel, ControlSize::small);
    reading->addWidget(m_cancel);
    content->addWidget(m_reading);

    // 4. The drop line.
    m_status = new SymbolLabel(QStringLiteral("info.circle"), QString(), smallFont(), accentColor(), true);
    content->addWidget(m_status);
    m_hint = makeLabel(dropHint, smallFont(), mutedColor());
    m_hint->setWordWrap(true);
    content->addWidget(m_hint);

    NewEmailComposerModel& composition = view.composition();
    // The handler's answer goes back to the drop target. The composition is held by reference and
    // must therefore outlive the target.
    m_dropTarget = new DocumentFileDropTarget(m_card, 16, [&composition](const QList<QUrl>& files) {
        return composition.acceptDroppedFiles(files);
    });
    connect(m_add, &QAbstractButton::clicked, this, [this] { m_view.model().chooseDocuments(); });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { m_view.composition().cancel(); });
}

VelmButton* ComposerDocumentsSection::addButton() const
{
    return m_add;
}

// An unchanged list returns early and keeps its rows, so repeated refreshes do not disturb
// scrolling or focus. Any difference replaces all rows, since a row holds a copy of its document
// and its divider depends on whether it is last.
void ComposerDocumentsSection::rebuildRows(const QList<ReferenceDocument>& documents)
{
    if (documents == m_shown)
        return;
    m_shown = documents;
    // Deleting a row also takes it out of the layout, so the stretch is alone again before the new
    // rows go in.
    for (Row* row : std::as_const(m_rows))
        delete row;
    m_rows.clear();
    for (qsizetype index = 0; index < documents.size(); ++index) {
        // A row has a divider unless it is the list's last document.
        auto* row = new Row(m_view, documents[index], documents.last().id == documents[index].id);
        m_rowsLayout->insertWidget(int(index), row);
        m_rows.append(row);
    }
}

void ComposerDocumentsSection::refresh()
{
    const NewEmailComposerModel& composition = m_view.composition();
    const DraftComposerModel& model = m_view.model();
    const QList<ReferenceDocument>& documents = model.temporaryDocuments();
    const bool busy = composition.isBusy();

    // The 4 is fixed text, while the button's limit below comes from documentLimit; the two have
    // to change together.
    m_counter->setText(QString::number(documents.size()) + QStringLiteral(" / 4"));
    m_add->setEnabled(!busy && documents.size() < DraftComposerModel::documentLimit);
    m_dropTarget->setEnabled(!busy);

    rebuildRows(documents);
    // Runs after the rebuild because new rows start with their buttons enabled. Reviewing a
    // document stays possible while busy.
    for (Row* row : std::as_const(m_rows))
        row->removeButton()->setEnabled(!busy);
    m_list->setVisible(!documents.isEmpty());
    m_list->setFixedHeight(listHeight(documents.size()));
    m_dropZone->setVisible(documents.isEmpty());

    m_reading->setVisible(model.isImporting());

    const std::optional<QString>& status = composition.dropStatus();
    m_status->setVisible(status.has_value());
    if (status)
        m_status->setText(*status);
    m_hint->setVisible(!status && !busy);
}

} // namespace scrivla
